// The client connection: calls by reference, server errors, time limits, faulty replies
// and threads, over the in-process endpoint and over TCP alike.
#include "RawPeer.h"
#include "RemoteTestSupport.h"

#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteServer.h"
#include "tests/support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using namespace zafiro::remote::test;
using core::Variant;

namespace {

// A class of its own for each test, so that the process-wide registry is never shared.
class TTestClass {
public:
    // Id128 gives the UUID as 32 hex digits without braces or hyphens, so the name can also stand
    // as a section header in Clases.ini, as two of the tests below use it.
    TTestClass()
        : FProgId(QStringLiteral("Prueba.") + QUuid::createUuid().toString(QUuid::Id128))
    {
    }
    ~TTestClass() { TClassRegistry::Instance().Unregister(FProgId); }
    const QString& ProgId() const { return FProgId; }

    // Registers the factory under this object's ProgId, by default the fake session's. A test may
    // call it after another kind of registration of the same name, and the later one then decides
    // what Open does.
    void InProcess(TSessionFactory pFactory = FakeFactory()) const
    {
        TClassRegistry::Instance().RegisterInProcess(FProgId, std::move(pFactory));
    }
    // Points the class at a loopback port. Tests call it again to move the same connection object
    // to another server: the address is looked up when the connection opens, so a new port takes
    // effect on the next open after a close or a failure.
    void At(quint16 pPort) const
    {
        TClassRegistry::Instance().SetEndpointOverride(FProgId, QStringLiteral("tcp://127.0.0.1:%1").arg(pPort));
    }

private:
    QString FProgId;
};

// Runs pFn and returns the text of the ERemoteError it throws, or a marker text that equals no
// expected message. Other exception types pass through: in a test body GoogleTest reports them,
// but inside a std::thread they would end the process.
QString Message(const std::function<void()>& pFn)
{
    try {
        pFn();
    } catch (const ERemoteError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// The two transports that the parameterised tests run over, with the same expectations for both.
enum class TWay { InProcess, Tcp };

// Members are destroyed in reverse order, so the connection goes first, then the server, then the
// class registration, and the settings folder last. Keep FConnection below the others, or it would
// outlive what it talks to.
class RemoteConnectionCalls : public ::testing::TestWithParam<TWay> {
protected:
    // Sets up the class for the chosen transport and gives the connection its name, but opens
    // nothing: the first Open or Call of the test does that.
    void SetUp() override
    {
        if (GetParam() == TWay::InProcess) {
            FClass.InProcess();
        } else {
            // Listen comes before At because the port is known only from its return value.
            FServer = std::make_unique<TRemoteServer>(FakeFactory(), TRemoteServerOptions{});
            FClass.At(FServer->Listen());
        }
        FConnection.ServerName = FClass.ProgId();
    }

    zafiro::test::ScopedSettingsHome FHome;
    TTestClass FClass;
    std::unique_ptr<TRemoteServer> FServer;
    TRemoteConnection FConnection;
};

TEST_P(RemoteConnectionCalls, ArgumentsComeBackByReference)
{
    Variant datos(QStringLiteral("lote ñandú 1"));
    Variant salida = Variant::Array();
    Variant mensaje(QString{});
    // The three variables are passed as they are and the call writes the server's values back into
    // them, so the checks below read the same variables that were sent.
    const Variant result = FConnection.AppServer().Call(QStringLiteral("Procesar"), datos, salida, mensaje);

    EXPECT_TRUE(result.Identical(Variant(int32_t(2))));
    EXPECT_TRUE(datos.Identical(Variant(QStringLiteral("LOTE ÑANDÚ 1"))));
    EXPECT_TRUE(salida.Identical(Variant::ArrayOf({Variant(QStringLiteral("00:00:01")), Variant(int32_t(3))})));
    EXPECT_TRUE(mensaje.Identical(Variant(QStringLiteral("Lote procesado"))));
    EXPECT_TRUE(FConnection.Connected());
    EXPECT_EQ(FConnection.Endpoint(), GetParam() == TWay::InProcess ? QStringLiteral("inproc")
                                                                    : QStringLiteral("tcp://127.0.0.1:%1").arg(FServer->Port()));

    // Every kind of value comes back exactly as it went.
    TVariantGenerator gen(42);
    std::vector<Variant> args;
    for (int i = 0; i < 40; ++i)
        args.push_back(gen.Random(3));
    // The copy has to be taken before the call, because Call overwrites args with what the server
    // returns. Comparing args with itself afterwards would prove nothing.
    const std::vector<Variant> sent = args;
    const Variant echoed = FConnection.Call(QStringLiteral("Echo"), args);
    // Echo returns its first argument as the result, and the loop then compares the by-reference
    // copies one by one.
    EXPECT_TRUE(echoed.Identical(sent[0]));
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(args[i].Identical(sent[i])) << i;
}

TEST_P(RemoteConnectionCalls, ServerErrorsArriveVerbatimAndTheConnectionStays)
{
    // Line break, accents, quotes, %1 and %s are there to show that the text is neither
    // reformatted nor used as a format string on its way.
    const QString text = QStringLiteral("Error en el Proceso: la compañía 7 no existe.\nLínea 2: «ñ» \"comillas\" %1 %s");
    std::vector<Variant> args{Variant(text)};
    EXPECT_EQ(Message([&] { FConnection.Call(QStringLiteral("Fail"), args); }), text);
    EXPECT_TRUE(args[0].Identical(Variant(text))); // left as they were
    EXPECT_TRUE(FConnection.Connected());

    std::vector<Variant> none;
    EXPECT_EQ(Message([&] { FConnection.Call(QStringLiteral("Boom"), none); }), QStringLiteral("Error interno del servidor."));
    // Fail, Boom and this unknown method make three calls on the session. Calls counts itself too,
    // hence the 4 below; a connection that had been reopened in between would answer less.
    EXPECT_EQ(Message([&] { FConnection.Call(QStringLiteral("NoExiste"), none); }),
              QStringLiteral("Método desconocido: NoExiste"));

    // Same session throughout: the failed calls were counted by it.
    EXPECT_EQ(FConnection.Call(QStringLiteral("Calls"), none).ToInt(), 4);
}

TEST_P(RemoteConnectionCalls, CloseEndsTheSessionAndACallReopens)
{
    // Live counts the fake sessions of the whole process, so the test compares with the value at
    // its start instead of with zero.
    const int before = TFakeSession::Live.load();
    FConnection.Open();
    FConnection.Open(); // already open: same session
    std::vector<Variant> none;
    EXPECT_EQ(FConnection.Call(QStringLiteral("Calls"), none).ToInt(), 1);
    FConnection.Close();
    // Closing a closed connection must do no harm and raise no error.
    FConnection.Close();
    EXPECT_FALSE(FConnection.Connected());
    EXPECT_EQ(FConnection.Endpoint(), QString());
    // In process the session is gone as soon as Close returns. Over TCP it lives at the server's
    // end of the socket, and nothing here waits for that end to notice the close, so the count is
    // not checked.
    if (GetParam() == TWay::InProcess) {
        EXPECT_EQ(TFakeSession::Live.load(), before);
    }
    EXPECT_EQ(FConnection.Call(QStringLiteral("Calls"), none).ToInt(), 1); // a new session
    EXPECT_TRUE(FConnection.Connected());
}

TEST_P(RemoteConnectionCalls, AConnectionBelongsToItsThread)
{
    // Opening here ties the connection to the main thread before the other thread tries to use it.
    FConnection.Open();
    QString message;
    std::thread other([&] {
        std::vector<Variant> none;
        message = Message([&] { FConnection.Call(QStringLiteral("Echo"), none); });
    });
    // The join also makes the write to message visible here; reading it earlier would be a data
    // race.
    other.join();
    EXPECT_EQ(message, QStringLiteral("La conexión remota pertenece a otro hilo; cada hilo debe abrir la suya."));
    std::vector<Variant> none;
    EXPECT_EQ(FConnection.Call(QStringLiteral("Calls"), none).ToInt(), 1); // the foreign call never ran
}

TEST_P(RemoteConnectionCalls, TwentyWorkerThreadsEachWithItsOwnConnection)
{
    constexpr int kThreads = 20, kCalls = 25;
    std::vector<std::thread> threads;
    // Both vectors get their full size before any thread starts, and each thread writes only the
    // element at its own index, so no lock is needed. Growing them while threads run would move
    // the elements.
    std::vector<QString> failures(kThreads);
    std::vector<int> sessionCalls(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run; the
        // rest is shared by reference and outlives the threads thanks to the joins.
        threads.emplace_back([&, t] {
            // An exception that leaves a thread function ends the process, so errors are kept as
            // text and checked after the joins.
            try {
                TRemoteConnection c;
                c.ServerName = FClass.ProgId();
                for (int i = 0; i < kCalls; ++i) {
                    Variant datos(QStringLiteral("hilo %1 llamada %2").arg(t).arg(i));
                    Variant salida = Variant::Array(), mensaje;
                    const Variant r = c.AppServer().Call(QStringLiteral("Procesar"), datos, salida, mensaje);
                    // The text names thread and call, so a reply delivered to the wrong caller is
                    // noticed: thread 3 in call 7 must get back HILO 3 LLAMADA 7.
                    if (r.ToInt() != 2 || datos.ToString() != QStringLiteral("HILO %1 LLAMADA %2").arg(t).arg(i))
                        throw core::Exception(QStringLiteral("respuesta ajena: ") + datos.ToString());
                }
                std::vector<Variant> none;
                // Taken after the loop: 25 Procesar calls plus this one make 26. A session shared
                // between threads would show a higher count.
                sessionCalls[t] = c.Call(QStringLiteral("Calls"), none).ToInt();
            } catch (const core::Exception& e) {
                failures[t] = e.Message();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], QString()) << t;
        EXPECT_EQ(sessionCalls[t], kCalls + 1) << t; // a session of its own
    }
}

// The lambda supplies the last part of each test name, so a failure shows its transport instead of
// an index. GoogleTest requires these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Ways, RemoteConnectionCalls, ::testing::Values(TWay::InProcess, TWay::Tcp),
                         [](const auto& pInfo) { return pInfo.param == TWay::InProcess ? "InProcess" : "Tcp"; });

// Starts no server and registers nothing: each test brings the faulty peer or the registration it
// needs and then opens the connection.
class RemoteConnectionFaults : public ::testing::Test {
protected:
    void SetUp() override { FConnection.ServerName = FClass.ProgId(); }

    zafiro::test::ScopedSettingsHome FHome;
    TTestClass FClass;
    TRemoteConnection FConnection;
};

// Opening succeeds because the TCP handshake needs no help from the server program. The time limit
// therefore strikes in the call, while it waits for a reply, and the argument must keep its value.
TEST_F(RemoteConnectionFaults, ASilentServerRunsIntoTheCallTimeLimit)
{
    TSilentServer silent;
    FClass.At(silent.Port());
    FConnection.SetCallTimeoutMs(200);
    FConnection.Open(); // the kernel accepts for it
    std::vector<Variant> args{Variant(int32_t(5))};
    EXPECT_EQ(Message([&] { FConnection.Call(QStringLiteral("Procesar"), args); }),
              QStringLiteral("Tiempo de espera agotado: el servidor remoto no respondió a Procesar en 200 ms."));
    EXPECT_FALSE(FConnection.Connected()); // the stream is out of step: closed
    EXPECT_TRUE(args[0].Identical(Variant(int32_t(5))));
}

TEST_F(RemoteConnectionFaults, TheCallTimeLimitComesFromTheSettings)
{
    TSilentServer silent;
    FClass.At(silent.Port());
    // The general file gives 150 ms for every class. No setter is used in this test, as the limit
    // has to come from the files.
    FHome.WriteFile(QStringLiteral("zafiro.ini"), "[Remoto]\nCallTimeoutMs=150\n");
    std::vector<Variant> none;
    EXPECT_TRUE(Message([&] { FConnection.Call(QStringLiteral("Echo"), none); }).contains(QStringLiteral("en 150 ms")));
    // The section named after the class overrides the general value, so 120 wins over 150. The
    // first timeout closed the connection, so the next call opens it again and picks up the new
    // file.
    FHome.WriteFile(QStringLiteral("Clases.ini"), "[" + FClass.ProgId().toUtf8() + "]\nCallTimeoutMs=120\n");
    EXPECT_TRUE(Message([&] { FConnection.Call(QStringLiteral("Echo"), none); }).contains(QStringLiteral("en 120 ms")));
    EXPECT_EQ(FConnection.Settings().CallTimeoutMs, 120);
}

TEST_F(RemoteConnectionFaults, ConnectTimeLimitAndRefusal)
{
    // A TLS handshake that nobody answers runs into the connect time limit.
    TSilentServer silent;
    FClass.At(silent.Port());
    // With TLS forced, opening has to wait for the peer's side of the handshake, which never
    // comes. Without it Open would succeed against this silent server, as in the call time limit
    // test.
    FConnection.SetTlsMode(TTlsMode::Always);
    FConnection.SetConnectTimeoutMs(200);
    EXPECT_EQ(Message([&] { FConnection.Open(); }),
              QStringLiteral("No se pudo conectar con el servidor remoto 127.0.0.1:%1 (tiempo de espera agotado).").arg(silent.Port()));
    EXPECT_FALSE(FConnection.Connected());

    // The port was released again, so the system refuses at once and the message must give that
    // reason rather than a timeout.
    const quint16 nobody = UnusedPort();
    FClass.At(nobody);
    FConnection.SetTlsMode(TTlsMode::Auto);
    EXPECT_EQ(Message([&] { FConnection.Open(); }),
              QStringLiteral("No se pudo conectar con el servidor remoto 127.0.0.1:%1 (conexión rechazada).").arg(nobody));
    EXPECT_FALSE(FConnection.Connected());
}

TEST_F(RemoteConnectionFaults, BadSettingsAreRefusedBeforeConnecting)
{
    // The class has a working in-process server, so the settings are the only thing that can make
    // Open fail. The second file replaces the first, which is why its error names the other key.
    FClass.InProcess();
    FHome.WriteFile(QStringLiteral("zafiro.ini"), "[Remoto]\nTls=siempre\n");
    EXPECT_TRUE(Message([&] { FConnection.Open(); }).contains(QStringLiteral("Valor no válido para Tls")));
    FHome.WriteFile(QStringLiteral("zafiro.ini"), "[Remoto]\nCallTimeoutMs=-5\n");
    EXPECT_TRUE(Message([&] { FConnection.Open(); }).contains(QStringLiteral("Valor no válido para CallTimeoutMs")));
    EXPECT_FALSE(FConnection.Connected());
}

// One scripted answer and the part of the error text it must cause.
struct TBadReply {
    const char* Name;
    QByteArray Bytes;
    // False keeps the server's end open after the answer, so a closed connection afterwards is the
    // client's own doing.
    bool CloseAfter;
    const char* ErrorPart;
};

TEST_F(RemoteConnectionFaults, FaultyRepliesAreRefusedAndCloseTheConnection)
{
    // A valid reply to a call with one argument. The cases below are cut or altered from it, so
    // they fail for the one reason they name.
    const QByteArray reply = TRemoteFrame::MakeReply(Variant(int32_t(1)), {Variant()}).EncodeFrame(kDefaultMaxFrameBytes);
    QByteArray wrongVersion = reply;
    // Bytes 0 to 3 hold the length, so index 4 is the version byte. The copy detaches on this
    // write and reply stays valid.
    wrongVersion[4] = char(9);
    // The case above the length limit sends the prefix alone: the client has to refuse it from the
    // header, without waiting for a body. In the hand-made bodies 01 is the version and 02 the
    // reply kind, so the next byte, 7f or 99, is read as the tag of the result value.
    const std::vector<TBadReply> cases = {
        {"dropped before replying", QByteArray(), true, "cerró la conexión durante la llamada a Echo"},
        {"dropped in the middle of a reply", reply.left(reply.size() - 2), true, "cerró la conexión durante la llamada a Echo"},
        {"length above the limit", LengthPrefix(quint32(kDefaultMaxFrameBytes + 1)), false, "demasiado grande"},
        {"wrong version byte", wrongVersion, false, "Versión de protocolo remoto no soportada: 9"},
        {"unknown value tag", FrameOf(QByteArray::fromHex("0102" "7f" "00000001" "00")), false, "tipo de valor desconocido"},
        {"a call instead of a reply", CallFrame(QStringLiteral("X"), {Variant()}), false, "se esperaba una respuesta"},
        {"argument count changed", TRemoteFrame::MakeReply(Variant(), {}).EncodeFrame(1024), false,
         "0 argumentos en lugar de 1"},
        {"garbage", FrameOf(QByteArray::fromHex("01029999")), false, "tipo de valor desconocido (0x99)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server(c.Bytes, c.CloseAfter);
        // The same connection object serves all cases, so each round also shows that it can open
        // again after the previous fault closed it.
        FClass.At(server.Port());
        // Made anew in each round, to check that a refused reply leaves the caller's arguments
        // alone, even where part of it could be decoded.
        std::vector<Variant> args{Variant(QStringLiteral("original"))};
        const QString message = Message([&] { FConnection.Call(QStringLiteral("Echo"), args); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.ErrorPart))) << message.toStdString();
        EXPECT_FALSE(FConnection.Connected());
        EXPECT_TRUE(args[0].Identical(Variant(QStringLiteral("original"))));
    }
}

TEST_F(RemoteConnectionFaults, AFrameAboveTheLimitIsNotSentAndTheConnectionStays)
{
    TRemoteServer server(FakeFactory(), {});
    FClass.At(server.Listen());
    // This lowers the client's limit only; the server keeps its default, so the refusal has to
    // come from the sending side.
    FHome.WriteFile(QStringLiteral("Clases.ini"), "[" + FClass.ProgId().toUtf8() + "]\nMaxFrameBytes=1024\n");
    // 600 characters at two bytes each take 1200 bytes, already above 1024 before the method name
    // and counts are added.
    std::vector<Variant> big{Variant(QString(600, QLatin1Char('x')))};
    // The first 34 characters reach up to the first digit of the size, so the check does not
    // depend on the exact number of bytes.
    EXPECT_EQ(Message([&] { FConnection.Call(QStringLiteral("Echo"), big); }).left(34),
              QStringLiteral("Mensaje remoto demasiado grande: 1"));
    EXPECT_TRUE(FConnection.Connected());
    std::vector<Variant> none;
    // The answer 1 shows that the oversized call never reached the session.
    EXPECT_EQ(FConnection.Call(QStringLiteral("Calls"), none).ToInt(), 1);
}

TEST_F(RemoteConnectionFaults, InProcessClassWithoutServerOrSession)
{
    // The class is now known by name but has no factory, which must be told apart from a factory
    // that declines, tried next.
    TClassRegistry::Instance().RegisterClass(FClass.ProgId(), QString());
    EXPECT_EQ(Message([&] { FConnection.Open(); }),
              QStringLiteral("La clase %1 no tiene un servidor en este proceso.").arg(FClass.ProgId()));
    // Replaces the registration with a factory that returns no session. Open must turn the null
    // into an error instead of keeping an unusable connection.
    FClass.InProcess([](const TPeerInfo&) -> std::unique_ptr<IServerSession> { return nullptr; });
    EXPECT_EQ(Message([&] { FConnection.Open(); }),
              QStringLiteral("El servidor de la clase %1 rechazó la sesión.").arg(FClass.ProgId()));
    EXPECT_FALSE(FConnection.Connected());
}

TEST_F(RemoteConnectionFaults, InProcessPeerIsReportedAsSuch)
{
    FClass.InProcess();
    std::vector<Variant> none;
    // No Open is needed before this: the first call opens the connection and creates the session
    // that answers.
    const Variant peer = FConnection.Call(QStringLiteral("Peer"), none);
    EXPECT_TRUE(peer.Identical(Variant::ArrayOf({Variant(QStringLiteral("inproc")), Variant(true), Variant(false)})));
    EXPECT_FALSE(FConnection.Encrypted());
}

} // namespace
