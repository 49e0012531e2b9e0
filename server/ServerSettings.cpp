#include "server/ServerSettings.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Settings.h"
#include "platform/remote/RemoteEndpoint.h"

#include <QTime>
#include <QUrl>

namespace zafiro::server {

namespace {

// The default is returned unchecked, so it may be 0 where a written value may not: PausaProcesarMs
// is 0 when absent, yet "0" in the file throws. Text that is not a whole number or does not fit an
// int fails through ok.
int ReadPositive(const core::TIniFile& ini, const char* pChSection, const char* pChKey, int pInDefault)
{
    const QString section = QString::fromLatin1(pChSection), key = QString::fromLatin1(pChKey);
    if (!ini.ValueExists(section, key))
        return pInDefault;
    bool ok = false;
    const int v = ini.ReadString(section, key, QString()).toInt(&ok);
    if (!ok || v < 1)
        throw core::Exception(QStringLiteral("Valor no válido para [%1] %2 en %3: se espera un número entero mayor que 0.")
                                  .arg(section, key, ini.FileName()));
    return v;
}

// A number above 0 of [Servidor], decimals allowed ("0.05" minutes are 3 seconds).
double ReadPositiveNumber(const core::TIniFile& ini, const char* pChKey, double pDoDefault)
{
    const QString section = QStringLiteral("Servidor"), key = QString::fromLatin1(pChKey);
    if (!ini.ValueExists(section, key))
        return pDoDefault;
    bool ok = false;
    const double v = ini.ReadString(section, key, QString()).toDouble(&ok);
    if (!ok || !(v > 0))
        throw core::Exception(QStringLiteral("Valor no válido para [%1] %2 en %3: se espera un número mayor que 0.")
                                  .arg(section, key, ini.FileName()));
    return v;
}

// Turns a clock time into minutes since midnight: "22:30" gives 22 * 60 + 30 = 1350. The result
// lies between 0 and 1439, since QTime refuses "24:00".
int ReadMinutes(const core::TIniFile& ini, const char* pChKey, int pInDefault)
{
    const QString section = QStringLiteral("Liquidacion"), key = QString::fromLatin1(pChKey);
    if (!ini.ValueExists(section, key))
        return pInDefault;
    const QTime t = QTime::fromString(ini.ReadString(section, key, QString()), QStringLiteral("H:mm"));
    if (!t.isValid())
        throw core::Exception(QStringLiteral("Valor no válido para [%1] %2 en %3: se espera una hora HH:MM.")
                                  .arg(section, key, ini.FileName()));
    return t.hour() * 60 + t.minute();
}

// A number of hours above 0 and up to pInMax.
double ReadHours(const core::TIniFile& ini, const char* pChKey, int pInMax, double pDoDefault)
{
    const QString section = QStringLiteral("Liquidacion"), key = QString::fromLatin1(pChKey);
    if (!ini.ValueExists(section, key))
        return pDoDefault;
    bool ok = false;
    const double h = ini.ReadString(section, key, QString()).toDouble(&ok);
    // The upper bound is inclusive: with pInMax 24, "24" passes and "24.5" throws. The negated
    // comparison also catches NaN.
    if (!ok || !(h > 0) || h > pInMax)
        throw core::Exception(QStringLiteral("Valor no válido para [%1] %2 en %3: se espera un número de horas mayor que 0 y no mayor que %4.")
                                  .arg(section, key, ini.FileName())
                                  .arg(pInMax));
    return h;
}

} // namespace

TServerSettings LoadServerSettings(const QString& pStFile)
{
    const core::TIniFile ini(pStFile.isEmpty() ? core::SettingsFile(QStringLiteral("servidor.ini")) : pStFile);
    TServerSettings s;
    const QString srv = QStringLiteral("Servidor");
    s.StBaseDatos = ini.ReadString(srv, QStringLiteral("BaseDatos"), s.StBaseDatos);
    s.StBaseDatosConsultas = ini.ReadString(srv, QStringLiteral("BaseDatosConsultas"), s.StBaseDatosConsultas);
    s.StEscuchar = ini.ReadString(srv, QStringLiteral("Escuchar"), s.StEscuchar);
    s.StCertificado = ini.ReadString(srv, QStringLiteral("Certificado"), s.StCertificado);
    s.StClave = ini.ReadString(srv, QStringLiteral("Clave"), s.StClave);
    s.BoPermitirRemotoSinCifrar = ini.ReadBool(srv, QStringLiteral("PermitirRemotoSinCifrar"), false);
    s.InLimiteSentenciaMs = ReadPositive(ini, "Servidor", "LimiteSentenciaMs", s.InLimiteSentenciaMs);
    s.DoMinutosTicket = ReadPositiveNumber(ini, "MinutosTicket", s.DoMinutosTicket);
    s.InSegundosRevisionSesion = ReadPositive(ini, "Servidor", "SegundosRevisionSesion", s.InSegundosRevisionSesion);
    s.InSegundosPrimeraTrama = ReadPositive(ini, "Servidor", "SegundosPrimeraTrama", s.InSegundosPrimeraTrama);
    s.DoMinutosInactividad = ReadPositiveNumber(ini, "MinutosInactividad", s.DoMinutosInactividad);
    s.DoMinutosRegistroHuerfano = ReadPositiveNumber(ini, "MinutosRegistroHuerfano", s.DoMinutosRegistroHuerfano);
    s.InConexionesPorEquipo = ReadPositive(ini, "Servidor", "ConexionesPorEquipo", s.InConexionesPorEquipo);
    s.InConexionesMaximas = ReadPositive(ini, "Servidor", "ConexionesMaximas", s.InConexionesMaximas);
    s.Ingreso.InIntentos = ReadPositive(ini, "Servidor", "IntentosIngreso", s.Ingreso.InIntentos);
    s.Ingreso.InSegundosBloqueo = ReadPositive(ini, "Servidor", "SegundosBloqueoIngreso", s.Ingreso.InSegundosBloqueo);
    s.Ingreso.InMsRetardo = ReadPositive(ini, "Servidor", "MsRetardoIngreso", s.Ingreso.InMsRetardo);
    s.InMensajeSinSesionBytes = ReadPositive(ini, "Servidor", "MensajeSinSesionBytes", s.InMensajeSinSesionBytes);
    s.InComprobacionesClave = ReadPositive(ini, "Servidor", "ComprobacionesClave", s.InComprobacionesClave);
    s.InColaClavesPorEquipo = ReadPositive(ini, "Servidor", "ColaClavesPorEquipo", s.InColaClavesPorEquipo);
    s.InMensajesEnCursoBytes = ReadPositive(ini, "Servidor", "MensajesEnCursoBytes", s.InMensajesEnCursoBytes);
    s.BoTicketDesdeOtraDireccion = ini.ReadBool(srv, QStringLiteral("TicketDesdeOtraDireccion"), false);
    s.InMemoriaSqliteBytes = ReadPositive(ini, "Servidor", "MemoriaSqliteBytes", s.InMemoriaSqliteBytes);
    s.InLimiteResultadoBytes = ReadPositive(ini, "Servidor", "LimiteResultadoBytes", int(s.InLimiteResultadoBytes));
    s.InResultadosEnCursoBytes = ReadPositive(ini, "Servidor", "ResultadosEnCursoBytes", int(s.InResultadosEnCursoBytes));
    s.Resultados = std::make_shared<dac::TDacSharedBudget>(s.InResultadosEnCursoBytes);
    s.StNivelLog = ini.ReadString(srv, QStringLiteral("NivelLog"), s.StNivelLog);
    s.StEscucharPuente = ini.ReadString(QStringLiteral("Puente"), QStringLiteral("Escuchar"), s.StEscucharPuente);
    for (const QString& e : ini.ReadString(QStringLiteral("Puente"), QStringLiteral("Servidores"), QString()).split(QLatin1Char(','))) {
        const QString texto = e.trimmed();
        if (texto.isEmpty())
            continue;
        try {
            const remote::TRemoteEndpoint destino =
                remote::TRemoteEndpoint::Parse(texto.contains(QStringLiteral("://")) ? texto : QStringLiteral("tcp://") + texto, QString());
            if (destino.Kind != remote::TRemoteEndpoint::TKind::Tcp)
                throw core::Exception(QString());
        } catch (const core::Exception&) {
            throw core::Exception(QStringLiteral("Valor no válido para [Puente] Servidores en %1: \"%2\" no es equipo:puerto.")
                                      .arg(ini.FileName(), texto));
        }
        s.SlServidoresPuente << texto;
    }
    s.Liquidacion.InNocheInicioMin = ReadMinutes(ini, "NocheInicio", s.Liquidacion.InNocheInicioMin);
    s.Liquidacion.InNocheFinMin = ReadMinutes(ini, "NocheFin", s.Liquidacion.InNocheFinMin);
    s.Liquidacion.DoHorasTurnoDefecto = ReadHours(ini, "HorasTurno", 24, s.Liquidacion.DoHorasTurnoDefecto);
    s.Liquidacion.DoHorasMaximasMarca = ReadHours(ini, "HorasMaximasMarca", 168, s.Liquidacion.DoHorasMaximasMarca);
    s.InPausaProcesarMs = ReadPositive(ini, "Pruebas", "PausaProcesarMs", s.InPausaProcesarMs);
    return s;
}

QString DescribeDatabase(const QString& pStLocation)
{
    if (!pStLocation.startsWith(QStringLiteral("postgres")))
        return pStLocation;
    QUrl url(pStLocation);
    url.setPassword(QString());
    url.setQuery(QString());
    return url.toString();
}

void SplitHostPort(const QString& pStText, QString& pStHost, quint16& pWoPort)
{
    // The last colon separates the port, so a bracketed IPv6 address keeps its own colons:
    // "[::1]:7411" gives host "::1" and port 7411.
    const int colon = pStText.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon > 0 ? pStText.mid(colon + 1).toUInt(&ok) : 0;
    // A colon at position 0 means there is no host, so ":7411" is refused. Port 0 passes. Both
    // output parameters are still untouched when this throws.
    if (colon <= 0 || !ok || port > 65535)
        throw core::Exception(QStringLiteral("Dirección no válida: \"%1\" (se espera equipo:puerto, por ejemplo 127.0.0.1:7411).").arg(pStText));
    pStHost = pStText.left(colon);
    if (pStHost.startsWith(QLatin1Char('[')) && pStHost.endsWith(QLatin1Char(']')))
        pStHost = pStHost.mid(1, pStHost.size() - 2);
    pWoPort = quint16(port);
}

} // namespace zafiro::server
