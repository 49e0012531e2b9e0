#pragma once
// The server's settings: the file servidor.ini in the settings folder
// (core::SettingsFile), overridden by command-line options. A missing file gives the
// defaults below. See docs/SERVER.md for the keys.
#include "platform/dac/DacResultReader.h"
#include "server/LimitadorIngresos.h"
#include "server/Liquidacion.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zafiro::server {

struct TServerSettings {
    QString StBaseDatos;                                  // [Servidor] BaseDatos: SQLite file or postgresql:// URL
    QString StBaseDatosConsultas;                         // [Servidor] BaseDatosConsultas: PostgreSQL URL of the client statements' role
    QString StEscuchar = QStringLiteral("127.0.0.1:7411"); // [Servidor] Escuchar
    QString StCertificado;                                 // [Servidor] Certificado (PEM)
    QString StClave;                                       // [Servidor] Clave (PEM private key)
    bool BoPermitirRemotoSinCifrar = false;                // [Servidor] PermitirRemotoSinCifrar
    int InLimiteSentenciaMs = 30000;                       // [Servidor] LimiteSentenciaMs: time limit of each client statement
    double DoMinutosTicket = 480;                          // [Servidor] MinutosTicket: lifetime of a ticket since its session's last call
    int InSegundosRevisionSesion = 30;                     // [Servidor] SegundosRevisionSesion: how long a check of user, company and ticket holds
    int InSegundosPrimeraTrama = 10;                       // [Servidor] SegundosPrimeraTrama: time a new connection has for its first call
    double DoMinutosRegistroHuerfano = 10;                 // [Servidor] MinutosRegistroHuerfano: a progress row of another session of the user left this long unchanged is an interrupted run's
    double DoMinutosInactividad = 240;                     // [Servidor] MinutosInactividad: time a connection may stay without calls
    int InConexionesPorEquipo = 200;                       // [Servidor] ConexionesPorEquipo: connections at once from one address
    int InConexionesMaximas = 1000;                        // [Servidor] ConexionesMaximas: connections at once in all
    TAjustesIngreso Ingreso;                               // [Servidor] IntentosIngreso, SegundosBloqueoIngreso, MsRetardoIngreso
    int InMensajeSinSesionBytes = 64 * 1024;              // [Servidor] MensajeSinSesionBytes: largest message before login
    int InComprobacionesClave = 1;                        // [Servidor] ComprobacionesClave: password checks at once
    int InColaClavesPorEquipo = 32;                       // [Servidor] ColaClavesPorEquipo: password checks waiting from one address
    int InMensajesEnCursoBytes = 64 * 1024 * 1024;        // [Servidor] MensajesEnCursoBytes: all incoming messages being read at once
    bool BoTicketDesdeOtraDireccion = false;              // [Servidor] TicketDesdeOtraDireccion: a ticket is taken from any address
    int InMemoriaSqliteBytes = 24 * 1024 * 1024;          // [Servidor] MemoriaSqliteBytes: SQLite's page caches of all connections together
    qint64 InLimiteResultadoBytes = dac::kDefaultMaxResultBytes; // [Servidor] LimiteResultadoBytes: largest result of one statement
    qint64 InResultadosEnCursoBytes = 64LL * 1024 * 1024;  // [Servidor] ResultadosEnCursoBytes: all results being read at once
    // The budget behind InResultadosEnCursoBytes, shared by every session (and copy) of these settings.
    std::shared_ptr<dac::TDacSharedBudget> Resultados = std::make_shared<dac::TDacSharedBudget>(InResultadosEnCursoBytes);
    QString StNivelLog = QStringLiteral("info");           // [Servidor] NivelLog
    QString StEscucharPuente = QStringLiteral("127.0.0.1:7412"); // [Puente] Escuchar
    QStringList SlServidoresPuente;                        // [Puente] Servidores: the endpoints the bridge forwards to
    TOpcionesLiquidacion Liquidacion;                      // [Liquidacion] NocheInicio, NocheFin (HH:MM), HorasTurno
    // [Pruebas] PausaProcesarMs: fault injection for the tests of a stalled server; Procesar
    // waits this long before it works. 0 (absent) in production.
    int InPausaProcesarMs = 0;
};

// Reads pStFile (default: core::SettingsFile("servidor.ini")). Throws core::Exception
// with the key's name when a value cannot be read (a number that is not one, a limit
// below 1, a time that is not HH:MM, an endpoint that is not host:port).
TServerSettings LoadServerSettings(const QString& pStFile = QString());

// A database location fit for messages: the file path, or a URL without its password.
QString DescribeDatabase(const QString& pStLocation);

// Splits "host:port". Throws core::Exception for a missing or bad port.
void SplitHostPort(const QString& pStText, QString& pStHost, quint16& pWoPort);

} // namespace zafiro::server
