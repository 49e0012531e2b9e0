// Hostile connections against a real zafiro-appserver, on SQLite and on PostgreSQL, each
// with a legitimate client measured alongside: strangers that hold slots or send slowly,
// frames of millions of tiny values, floods of failed logins, tickets from another
// address, and a refusal that a TLS client must be able to read.
#include "tests/platform/remote/RawPeer.h"
#include "tests/platform/remote/RemoteTestSupport.h"
#include "tests/server/MemoriaProceso.h"
#include "tests/server/ServidorPrueba.h"

#include "platform/remote/RemoteError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QtEndian>
#include <chrono>
#include <mutex>
#include <thread>

namespace zafiro::test {
namespace {

using remote::test::CallFrame;
using remote::test::TRawClient;

// Another workstation, as the server sees it: any address of 127.0.0.0/8 is this machine.
const QString kOtroEquipo = QStringLiteral("127.0.0.2");

struct TRespuesta {
    bool BoError = true; // an error frame, or no answer at all
    int InResultado = -1;
    QString StMensaje;   // the error's, or the call's out text (argument 2)
};

TRespuesta LlamarCrudo(TRawClient& c, const QString& pStMetodo, std::vector<Variant> pArgs)
{
    TRespuesta r;
    if (!c.Send(CallFrame(pStMetodo, std::move(pArgs))))
        return r;
    const auto f = c.ReadReply();
    if (!f)
        return r;
    r.BoError = f->Kind == remote::TFrameKind::Error;
    r.StMensaje = r.BoError ? f->Message : (f->Args.size() > 2 ? f->Args[2].ToString() : QString());
    if (!r.BoError)
        r.InResultado = f->Result.ToInt();
    return r;
}

TRespuesta IniciarCrudo(TRawClient& c, const QString& pStUsuario, const QString& pStClave)
{
    return LlamarCrudo(c, QStringLiteral("IniciarSesion"),
                       {Variant::ArrayOf({Variant(pStUsuario), Variant(pStClave), Variant(kProg), Variant(int32_t(0))}), Variant::Array(),
                        Variant(QString())});
}

TRespuesta ProgramLoginCrudo(TRawClient& c, const QString& pStTicket)
{
    return LlamarCrudo(c, QStringLiteral("ProgramLogin"), {ArregloSesion(QStringLiteral("ANA"), pStTicket, 1), Variant::Array(), Variant(QString())});
}

// A call of BuscarFechaServidor with pInCount Empty arguments, built as bytes.
QByteArray TramaDeValoresDiminutos(quint32 pInCount)
{
    QByteArray cuerpo = remote::TRemoteFrame::MakeCall(QStringLiteral("BuscarFechaServidor"), {}).EncodeBody();
    cuerpo.chop(4); // its count of no arguments
    char n[4];
    qToBigEndian(pInCount, n);
    cuerpo.append(n, 4).append(QByteArray(qsizetype(pInCount), char(remote::TWireTag::Empty)));
    return remote::test::FrameOf(cuerpo);
}

class ConexionesHostilesTest : public TServidorEnCadaBase {
protected:
    void Prepare() override { FBase->Sembrar(); }

    // Starts the server with short first-frame and login delays, plus pStMas.
    void Arrancar(const QString& pStMas = QString())
    {
        QFile ini(FBase->Carpeta() + QStringLiteral("/servidor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[Servidor]\nSegundosPrimeraTrama=2\nMsRetardoIngreso=10\n" + pStMas).toUtf8());
        ini.close();
        QStringList args = FBase->ArgumentosServir();
        args.last() = ini.fileName();
        ASSERT_NO_FATAL_FAILURE(Servir(args));
    }

    // A legitimate client that logs in and calls until Parar(); counts what it was served.
    class TLegitimo {
    public:
        explicit TLegitimo(const QString& pStEndpoint)
        {
            FHilo = std::thread([this, pStEndpoint] {
                try {
                    auto c = Conectar(pStEndpoint);
                    IniciarSesion(*c);
                    while (!FFin) {
                        const Variant p = Proveedor(*c, QStringLiteral("DtsPNmCtrre"), QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"));
                        if (p[1].ArrayLength() == 3)
                            ++FServidas;
                        else
                            Falla(QStringLiteral("%1 filas").arg(p[1].ArrayLength()));
                    }
                } catch (const core::Exception& e) {
                    Falla(e.Message());
                }
                FBoTermino = true;
            });
            EsperarOtraServida(0);
        }
        // Stops it, after one more call served, and checks that it was served throughout.
        void Parar()
        {
            EsperarOtraServida(FServidas.load());
            FFin = true;
            FHilo.join();
            EXPECT_EQ(FStFallas, QString()) << FStFallas.toStdString();
            EXPECT_GT(FServidas.load(), 0);
        }

    private:
        void EsperarOtraServida(int pInServidas)
        {
            const QDeadlineTimer plazo(60000);
            while (FServidas.load() <= pInServidas && !FBoTermino && !plazo.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        void Falla(const QString& pSt)
        {
            std::lock_guard lock(FMutex);
            FStFallas += pSt + QStringLiteral(" | ");
        }
        std::thread FHilo;
        std::atomic<bool> FFin{false};
        std::atomic<bool> FBoTermino{false};
        std::atomic<int> FServidas{0};
        std::mutex FMutex;
        QString FStFallas;
    };
};

TEST_P(ConexionesHostilesTest, UnDesconocidoNoRetieneLasConexiones)
{
    ASSERT_NO_FATAL_FAILURE(Arrancar(QStringLiteral("ConexionesMaximas=12\nConexionesPorEquipo=12\n")));
    // Every slot held by another address with a call that needs no session.
    std::vector<std::unique_ptr<TRawClient>> extranos;
    for (int i = 0; i < 12; ++i) {
        extranos.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(extranos.back()->Connect(FServidor->Puerto(), QStringLiteral("127.0.0.1"), kOtroEquipo));
        const TRespuesta r = LlamarCrudo(*extranos.back(), QStringLiteral("Set_Appserver"), {Variant(QStringLiteral("DCOM")), Variant(QStringLiteral("x"))});
        ASSERT_FALSE(r.BoError) << r.StMensaje.toStdString();
    }
    // A legitimate client is served all the same.
    auto c = Conectar(FServidor->Endpoint());
    IniciarSesion(*c);
    std::vector<Variant> ninguno;
    EXPECT_GT(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno).ToDouble(), 0);
    // And the strangers do not stay: one gave its slot, the others are cut at the
    // first-frame time, not after the idle limit of a session.
    for (auto& e : extranos)
        EXPECT_TRUE(e->WaitClosedByPeer());
    EXPECT_GT(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno).ToDouble(), 0);
}

TEST_P(ConexionesHostilesTest, LosRemitentesLentosSeCortanALaPrimeraTrama)
{
    ASSERT_NO_FATAL_FAILURE(Arrancar());
    TLegitimo legitimo(FServidor->Endpoint());
    const QByteArray valida = CallFrame(QStringLiteral("IniciarSesion"),
                                        {Variant::ArrayOf({Variant(QStringLiteral("ANA")), Variant(kClaveAna), Variant(kProg), Variant(int32_t(0))}),
                                         Variant::Array(), Variant(QString())});
    struct TCaso {
        const char* Nombre;
        bool BoByteASegundo; // the valid frame, one byte every 250 ms; else a header and two bytes
    };
    for (const TCaso& caso : {TCaso{"una cabecera y dos bytes", false}, TCaso{"una trama válida byte a byte", true}}) {
        SCOPED_TRACE(caso.Nombre);
        TRawClient lento;
        ASSERT_TRUE(lento.Connect(FServidor->Puerto()));
        QElapsedTimer t;
        t.start();
        if (caso.BoByteASegundo) {
            for (qsizetype i = 0; i < valida.size() && lento.Socket().bytesAvailable() == 0
                                  && lento.Socket().state() == QAbstractSocket::ConnectedState;
                 ++i) {
                lento.Send(valida.mid(i, 1));
                lento.Socket().waitForReadyRead(250);
            }
        } else {
            ASSERT_TRUE(lento.Send(remote::test::LengthPrefix(200) + QByteArray(2, '\1')));
        }
        const TRespuesta r = [&] {
            TRespuesta x;
            if (const auto f = lento.ReadReply()) {
                x.BoError = f->Kind == remote::TFrameKind::Error;
                x.StMensaje = f->Message;
            }
            return x;
        }();
        EXPECT_TRUE(r.StMensaje.startsWith(QStringLiteral("No llegó ninguna llamada en 2 segundos"))) << r.StMensaje.toStdString();
        EXPECT_TRUE(lento.WaitClosedByPeer());
        // Cut at the first-frame time, far below the 120 s that a session's message has.
        EXPECT_LT(t.elapsed(), 15000);
        RecordProperty(caso.BoByteASegundo ? "MsHastaCortarByteAByte" : "MsHastaCortarCabecera", int(t.elapsed()));
    }
    legitimo.Parar();
}

TEST_P(ConexionesHostilesTest, TramasDeMuchosValoresNoAgotanLaMemoria)
{
    ASSERT_NO_FATAL_FAILURE(Arrancar());
    const qint64 pid = FServidor->Proceso().processId();
    std::atomic<bool> fin{false};
    std::atomic<qint64> maximoKb{0};
    std::thread muestreo([&] {
        while (!fin) {
            maximoKb = std::max(maximoKb.load(), MemoriaKb(pid, "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto principal = Conectar(FServidor->Endpoint());
    const QString ticket = IniciarSesion(*principal)[1].ToString();
    TLegitimo legitimo(FServidor->Endpoint());

    // 40 logged-in connections, each sending twice a frame of 4 million empty values.
    const QByteArray trama = TramaDeValoresDiminutos(4000000);
    std::atomic<int> rechazos{0}, servidas{0};
    std::mutex mutex;
    QStringList inesperados;
    std::vector<std::thread> hostiles;
    for (int i = 0; i < 40; ++i)
        hostiles.emplace_back([&] {
            const auto inesperado = [&](const QString& pSt) {
                std::lock_guard lock(mutex);
                inesperados << pSt;
            };
            TRawClient c;
            if (!c.Connect(FServidor->Puerto()))
                return inesperado(QStringLiteral("sin conexión"));
            const TRespuesta ingreso = ProgramLoginCrudo(c, ticket);
            if (ingreso.BoError || ingreso.InResultado != 0)
                return inesperado(QStringLiteral("ingreso: ") + ingreso.StMensaje);
            for (int k = 0; k < 2; ++k) {
                if (!c.Send(trama))
                    return inesperado(QStringLiteral("envío"));
                const auto f = c.ReadReply();
                if (f && f->Kind == remote::TFrameKind::Error
                    && (f->Message.startsWith(QStringLiteral("El mensaje remoto ocuparía más de"))
                        || f->Message.startsWith(QStringLiteral("El servidor está ocupado leyendo otros mensajes grandes"))))
                    ++rechazos;
                else
                    inesperado(f ? QStringLiteral("respuesta: ") + f->Message : QStringLiteral("sin respuesta"));
            }
            // The connection goes on.
            const TRespuesta fecha = LlamarCrudo(c, QStringLiteral("BuscarFechaServidor"), {});
            if (fecha.BoError)
                return inesperado(QStringLiteral("después: ") + fecha.StMensaje);
            ++servidas;
        });
    for (std::thread& t : hostiles)
        t.join();
    legitimo.Parar();
    fin = true;
    muestreo.join();

    const qint64 picoKb = MemoriaKb(pid, "VmHWM:");
    RecordProperty("ResidentePicoMiB", int(picoKb / 1024));
    std::printf("server resident memory: sampled peak %lld MiB, VmHWM %lld MiB (bound: under 300 MB)\n", maximoKb.load() / 1024,
                picoKb / 1024);
    EXPECT_TRUE(inesperados.isEmpty()) << inesperados.mid(0, 5).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(rechazos.load(), 80);
    EXPECT_EQ(servidas.load(), 40);
    EXPECT_GT(picoKb, 0);
    if (MemoriaAcotable()) {
        EXPECT_LT(picoKb * 1024, 300LL * 1000 * 1000);
    }
}

TEST_P(ConexionesHostilesTest, LosIngresosFallidosSeCuentanPorEquipoYSeAtiendenPorTurnos)
{
    ASSERT_NO_FATAL_FAILURE(Arrancar(QStringLiteral("IntentosIngreso=3\nSegundosBloqueoIngreso=60\nColaClavesPorEquipo=2\n")));
    // Wrong passwords of ANA from another address lock ANA there, and only there.
    TRawClient otro;
    ASSERT_TRUE(otro.Connect(FServidor->Puerto(), QStringLiteral("127.0.0.1"), kOtroEquipo));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(IniciarCrudo(otro, QStringLiteral("ANA"), QStringLiteral("no es la clave")).StMensaje, QStringLiteral("Usuario o clave no válidos."));
    EXPECT_TRUE(IniciarCrudo(otro, QStringLiteral("ANA"), kClaveAna).StMensaje.startsWith(QStringLiteral("Demasiados intentos")));
    auto ana = Conectar(FServidor->Endpoint());
    IniciarSesion(*ana);

    // A burst of wrong logins from a third address: a few wait their turn, the rest are
    // refused at once, and a login from here is answered meanwhile.
    std::atomic<int> ocupado{0}, otros{0};
    std::atomic<bool> salida{false};
    std::mutex mutex;
    QStringList inesperados;
    std::vector<std::thread> rafaga;
    for (int i = 0; i < 40; ++i)
        rafaga.emplace_back([&, i] {
            TRawClient c;
            if (!c.Connect(FServidor->Puerto(), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3")))
                return;
            while (!salida)
                std::this_thread::yield();
            const TRespuesta r = IniciarCrudo(c, QStringLiteral("INTRUSO%1").arg(i), QStringLiteral("no es la clave"));
            if (r.StMensaje.startsWith(QStringLiteral("El servidor está ocupado comprobando otras claves de este equipo")))
                ++ocupado;
            else if (r.StMensaje == u"Usuario o clave no válidos." || r.StMensaje.startsWith(QStringLiteral("Demasiados intentos")))
                ++otros;
            else {
                std::lock_guard lock(mutex);
                inesperados << r.StMensaje;
            }
        });
    salida = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QElapsedTimer t;
    t.start();
    auto beto = Conectar(FServidor->Endpoint());
    IniciarSesion(*beto, QStringLiteral("BETO"), kClaveBeto);
    const qint64 msBeto = t.elapsed();
    for (std::thread& h : rafaga)
        h.join();
    RecordProperty("MsIngresoDuranteLaRafaga", int(msBeto));
    EXPECT_TRUE(inesperados.isEmpty()) << inesperados.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(ocupado.load(), 0);
    EXPECT_EQ(ocupado.load() + otros.load(), 40);
    EXPECT_LT(msBeto, 10000);
}

TEST_P(ConexionesHostilesTest, ElTicketSoloValeDesdeLaDireccionDeSuIngreso)
{
    ASSERT_NO_FATAL_FAILURE(Arrancar());
    auto c = Conectar(FServidor->Endpoint());
    const QString ticket = IniciarSesion(*c)[1].ToString();
    {
        TRawClient lejos;
        ASSERT_TRUE(lejos.Connect(FServidor->Puerto(), QStringLiteral("127.0.0.1"), kOtroEquipo));
        const TRespuesta r = ProgramLoginCrudo(lejos, ticket);
        EXPECT_EQ(r.InResultado, 1);
        EXPECT_EQ(r.StMensaje, QStringLiteral("Usuario o clave no válidos."));
        TRawClient aqui;
        ASSERT_TRUE(aqui.Connect(FServidor->Puerto()));
        EXPECT_EQ(ProgramLoginCrudo(aqui, ticket).InResultado, 0);
    }
    FServidor->Detener();
    const QString log = QString::fromUtf8(FServidor->Proceso().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("refused from 127.0.0.2"))) << log.toStdString();
    EXPECT_FALSE(log.contains(ticket));

    // Offices behind address translation may allow any address.
    ASSERT_NO_FATAL_FAILURE(Arrancar(QStringLiteral("TicketDesdeOtraDireccion=true\n")));
    TRawClient lejos;
    ASSERT_TRUE(lejos.Connect(FServidor->Puerto(), QStringLiteral("127.0.0.1"), kOtroEquipo));
    EXPECT_EQ(ProgramLoginCrudo(lejos, ticket).InResultado, 0);
}

TEST_P(ConexionesHostilesTest, UnRechazoSeLeeEnTlsCuandoElClienteHablaTls)
{
    remote::test::TThrowawayCertificate certificado({QStringLiteral("127.0.0.1")});
    if (!QSslSocket::supportsSsl() || !certificado.Ok())
        GTEST_SKIP() << "no TLS backend or no openssl";
    ASSERT_NO_FATAL_FAILURE(Arrancar(QStringLiteral("ConexionesPorEquipo=1\nCertificado=%1\nClave=%2\n")
                                         .arg(certificado.CertificateFile(), certificado.KeyFile())));
    const QString clase = QStringLiteral("Prueba.Tls/") + FServidor->Endpoint();
    remote::TClassRegistry::Instance().RegisterClass(clase, QString(), FServidor->Endpoint());
    const auto conectarTls = [&] {
        auto c = std::make_unique<remote::TRemoteConnection>();
        c->ServerName = clase;
        c->SetTlsMode(remote::TTlsMode::Always);
        c->SetPinnedCertificateFile(certificado.CertificateFile());
        return c;
    };
    auto primera = conectarTls();
    IniciarSesion(*primera);
    EXPECT_TRUE(primera->Encrypted());
    auto segunda = conectarTls();
    try {
        segunda->Open();
        IniciarSesion(*segunda);
        ADD_FAILURE() << "served over the cap";
    } catch (const remote::ERemoteError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("El servidor atiende ya 1 conexiones desde 127.0.0.1: cierre alguna antes de abrir otra."));
    }
    std::vector<Variant> ninguno;
    EXPECT_GT(primera->Call(QStringLiteral("BuscarFechaServidor"), ninguno).ToDouble(), 0);
}

ZAFIRO_ON_EVERY_BACKEND(ConexionesHostilesTest);

} // namespace
} // namespace zafiro::test
