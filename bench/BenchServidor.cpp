#include "bench/BenchServidor.h"

#include "bench/BenchDatos.h"
#include "platform/core/Exceptions.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"

#include <QStringList>
#include <algorithm>
#include <memory>

namespace zafiro::bench {

namespace {

using core::Variant;

const QString kPrograma = QStringLiteral("ZNmCtpli");

std::unique_ptr<remote::TRemoteConnection> Conectar(const QString& pStClase)
{
    auto c = std::make_unique<remote::TRemoteConnection>();
    // ServerName holds a registered class name, not an address, so RegisterClass has to run before
    // the first Conectar.
    c->ServerName = pStClase;
    c->SetCallTimeoutMs(0); // a batch takes as long as it takes
    c->Open();
    return c;
}

Variant Lote(const QString& pStSentencia, int32_t pInSesion, int pInLote, double pDoCantidad, bool pBoCalendario)
{
    // Procesar receives its arguments by position, so the order here is part of the call. The
    // batch number travels as 16 bits and must stay at or below 32767.
    return Variant::ArrayOf({Variant(pStSentencia), Variant(pInSesion), Variant(FechaInicio()), Variant(FechaFin()),
                             Variant(FechaPago()), Variant(pBoCalendario), Variant(true), Variant(kPrograma),
                             Variant(int16_t(pInLote)), Variant(true), Variant(pDoCantidad)});
}

} // namespace

TServidor::TServidor(const QString& pStBinario, const QString& pStUbicacion)
{
    FProceso.setProcessChannelMode(QProcess::SeparateChannels);
    // The server's log, for finding where a run's time goes (docs/BENCHMARKS-escala.md).
    if (const QString log = qEnvironmentVariable("ZAFIRO_BENCH_SERVER_LOG"); !log.isEmpty())
        FProceso.setStandardErrorFile(log, QIODevice::Append);
    FProceso.start(pStBinario, {QStringLiteral("serve"), QStringLiteral("--db"), pStUbicacion, QStringLiteral("--listen"),
                                QStringLiteral("127.0.0.1:0")});
    if (!FProceso.waitForStarted(30000))
        throw core::Exception(QStringLiteral("No se pudo iniciar %1: %2").arg(pStBinario, FProceso.errorString()));
    QByteArray salida;
    while (!salida.contains('\n')) {
        if (!FProceso.waitForReadyRead(60000))
            throw core::Exception(QStringLiteral("El servidor no quedó escuchando: %1")
                                      .arg(QString::fromUtf8(FProceso.readAllStandardError()).trimmed()));
        salida += FProceso.readAllStandardOutput();
    }
    const QString linea = QString::fromUtf8(salida.left(salida.indexOf('\n'))).trimmed();
    FStEndpoint = QStringLiteral("tcp://127.0.0.1:%1").arg(linea.mid(linea.lastIndexOf(QLatin1Char(':')) + 1));
}

TServidor::~TServidor()
{
    FProceso.terminate();
    if (!FProceso.waitForFinished(30000)) {
        FProceso.kill();
        FProceso.waitForFinished(30000);
    }
}

int TServidor::Puerto() const
{
    return FStEndpoint.mid(FStEndpoint.lastIndexOf(QLatin1Char(':')) + 1).toInt();
}

TMedicionCorrida CorrerPorServidor(const TOpcionesServidor& o, int32_t& pInSesion)
{
    // The client's part, not timed: the batch statements.
    const std::vector<QString> sentencias = SentenciasDeLotes(o.Corrida);
    // Several servers are one class whose endpoint lists them all, as a workstation's
    // Clases.ini does: every connection takes the next in turn.
    std::vector<std::unique_ptr<TServidor>> servidores;
    QStringList direcciones;
    for (int i = 0; i < std::max(1, o.InServidores); ++i) {
        servidores.push_back(std::make_unique<TServidor>(o.StBinario, o.Corrida.StUbicacion));
        direcciones << servidores.back()->Endpoint();
    }
    const QString endpoint = direcciones.join(QStringLiteral(", "));
    const QString clase = QStringLiteral("ZafiroBench.Servidor/") + endpoint;
    remote::TClassRegistry::Instance().RegisterClass(clase, QString(), endpoint);

    // The window's session: its number and ticket go into every batch's login.
    std::unique_ptr<remote::TRemoteConnection> principal = Conectar(clase);
    std::vector<Variant> inicio{Variant::ArrayOf({Variant(o.StUsuario), Variant(o.StClave), Variant(kPrograma), Variant(int32_t(kEmpresa))}),
                                Variant::Array(), Variant(QString())};
    if (principal->Call(QStringLiteral("IniciarSesion"), inicio).ToInt() != 0)
        throw core::Exception(QStringLiteral("Sesión rechazada: %1").arg(inicio[2].ToString()));
    const QString ticket = inicio[1][1].ToString();
    const int32_t sesion = int32_t(inicio[1][5].ToInt());
    pInSesion = sesion;
    const Variant arregloSesion = Variant::ArrayOf(
        {Variant(QStringLiteral("bench")), Variant(o.StUsuario), Variant(ticket), Variant(inicio[1][2].ToString()),
         Variant(int32_t(kEmpresa)), Variant(kPrograma), Variant(QStringLiteral("127.0.0.1")), Variant(QStringLiteral("DCOM")),
         Variant(QStringLiteral("N"))});

    const auto preparar = [&](size_t i) -> TLoteListo {
        // Shared only because a batch must be copyable; it stays on this thread.
        std::shared_ptr<remote::TRemoteConnection> c = Conectar(clase);
        std::vector<Variant> login{arregloSesion, Variant::Array(), Variant(QString())};
        if (c->Call(QStringLiteral("ProgramLogin"), login).ToInt() != 0)
            throw core::Exception(QStringLiteral("ProgramLogin: ") + login[2].ToString());
        return [&, i, c] {
            // The window counts the batch's employees; the statement names each once.
            const double cantidad = double(sentencias[i].count(QStringLiteral("A.COD_EMPL = ")));
            std::vector<Variant> a{Lote(sentencias[i], sesion, int(i) + 1, cantidad, o.Corrida.BoActCalendario),
                                   Variant::Array(), Variant(QString())};
            TSalidaLote s;
            s.InResultado = int32_t(c->Call(QStringLiteral("Procesar"), a).ToInt());
            s.StMensaje = a[2].ToString();
            s.InEmpleados = a[1].IsArray() && a[1].ArrayLength() > 0 ? int(a[1][0].ToInt()) : 0;
            return s;
        };
    };
    TMedicionCorrida m = MedirLotes(sentencias.size(), preparar, servidores.front()->Pid());
    for (const auto& servidor : servidores)
        m.InPicoMemoriaKb = std::max(m.InPicoMemoriaKb, PicoMemoriaKb(servidor->Pid()));
    return m;
}

} // namespace zafiro::bench
