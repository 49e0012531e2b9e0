// The server against raw clients: every faulty frame ends only its own connection.
#include "RawPeer.h"
#include "RemoteTestSupport.h"

#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteServer.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using namespace zafiro::remote::test;
using core::Variant;

namespace {

// Small enough that frames just above and exactly at the limit are cheap to build.
constexpr qint64 kLimit = 4096;

// Adjacent string literals join before the conversion, so callers can split the digits by field.
QByteArray Hex(const char* pChHex)
{
    return QByteArray::fromHex(pChHex);
}

// Version, Call kind, method "Echo" as UTF-16BE.
QByteArray EchoCallPrefix()
{
    // The name length counts UTF-16 units, not bytes: 4 here, followed by 8 bytes. The whole
    // prefix is 14 bytes, and callers append the argument count.
    return Hex("0101" "00000004" "004500630068006f");
}

// Keeps one steady client connected through the whole test, next to the clients that misbehave, to
// show that a fault stays within its connection.
class RemoteServerFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRemoteServerOptions o;
        o.MaxFrameBytes = kLimit;
        o.BodyTimeoutMs = 300; // a stalled body is given up quickly
        FServer = std::make_unique<TRemoteServer>(FakeFactory(), o);
        FPort = FServer->Listen();
        ASSERT_TRUE(FSteady.Connect(FPort));
        // Leaves two calls on the steady session, Echo and Calls.
        ExpectServed(FSteady, 0);
    }

    // pClient gets an answer to Echo, on the session that had run pInCallsBefore calls.
    void ExpectServed(TRawClient& pClient, int pInCallsBefore)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes
        // on and may report further failures.
        ASSERT_TRUE(pClient.Send(CallFrame(QStringLiteral("Echo"), {Variant(QStringLiteral("hola"))})));
        auto reply = pClient.ReadReply();
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->Kind, TFrameKind::Reply);
        EXPECT_TRUE(reply->Result.Identical(Variant(QStringLiteral("hola"))));
        ASSERT_TRUE(pClient.Send(CallFrame(QStringLiteral("Calls"), {})));
        reply = pClient.ReadReply();
        ASSERT_TRUE(reply);
        // Echo is one call and Calls counts itself, so a session with 0 calls before answers 2. A
        // lost or replaced session would give another number.
        EXPECT_EQ(reply->Result.ToInt(), pInCallsBefore + 2);
    }

    // A client that was there before the fault and one that comes after are both served.
    void ExpectOthersServed()
    {
        // The addition happens before the call, so the value passed is the count so far. SetUp
        // made 2 calls: the first time 2 is passed and 4 expected, the second time 4 and 6.
        ExpectServed(FSteady, FSteadyCalls += 2);
        TRawClient fresh;
        ASSERT_TRUE(fresh.Connect(FPort));
        ExpectServed(fresh, 0);
    }

    std::unique_ptr<TRemoteServer> FServer;
    quint16 FPort = 0;
    TRawClient FSteady;
    // Must stay in step with the steady session, so other code should not send calls through
    // FSteady without adding them here.
    int FSteadyCalls = 0;
};

// One faulty input and the reaction expected from the server.
struct TBadFrame {
    const char* Name;
    QByteArray Bytes;
    const char* ErrorPart; // expected in the error reply; nullptr: no reply expected
    bool HalfClose;        // the client ends its side after sending
};

TEST_F(RemoteServerFrames, FaultyFramesCloseOnlyTheirConnection)
{
    // Valid up to the argument count, so cases built on it get past the checks of version, kind
    // and method and fail in the arguments.
    const QByteArray echo = EchoCallPrefix();
    const QByteArray okCall = CallFrame(QStringLiteral("Echo"), {Variant(int16_t(1))});
    QByteArray wrongVersion = okCall;
    wrongVersion[4] = char(2);
    QByteArray replyInsteadOfCall = TRemoteFrame::MakeReply(Variant(), {}).EncodeFrame(kLimit);

    // In the text case, tag 20 declares 0x1000 units but only one follows. The count case declares
    // 65535 arguments and has one byte left. The cases that are cut short declare 100 bytes and
    // send 14, or send half a header: no whole message exists to answer, so the server just
    // closes.
    const std::vector<TBadFrame> cases = {
        {"length above the limit", LengthPrefix(kLimit + 1), "demasiado grande: 4097 bytes (máximo 4096)", false},
        {"length near 4 GiB", LengthPrefix(0xFFFFFFF0u) + QByteArray(64, 'x'), "demasiado grande", false},
        {"zero length", LengthPrefix(0), "longitud 0", false},
        {"wrong version byte", wrongVersion, "Versión de protocolo remoto no soportada: 2 (se esperaba 1)", false},
        {"unknown message kind", FrameOf(Hex("0109")), "clase de mensaje desconocida (9)", false},
        {"a reply sent to the server", replyInsteadOfCall, "se esperaba una llamada", false},
        {"unknown value tag", FrameOf(echo + Hex("00000001") + Hex("7f")), "tipo de valor desconocido (0x7f)", false},
        {"text longer than the frame", FrameOf(echo + Hex("00000001") + Hex("2000001000") + Hex("0041")), "truncado", false},
        {"argument count above the frame", FrameOf(echo + Hex("0000ffff") + Hex("00")), "el arreglo declara 65535", false},
        {"bytes after the content", FrameOf(echo + Hex("00000000") + Hex("00")), "sobran 1 bytes", false},
        {"garbage body", FrameOf(Hex("9c0e77e3a15b0042ff")), "Versión de protocolo remoto no soportada", false},
        {"body cut short, then end of stream", LengthPrefix(100) + echo, nullptr, true},
        {"header cut short, then end of stream", Hex("0000"), nullptr, true},
        {"body cut short, then silence", LengthPrefix(100) + echo, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawClient bad;
        ASSERT_TRUE(bad.Connect(FPort));
        ASSERT_TRUE(bad.Send(c.Bytes));
        // Lets the server see the end of the stream while this side can still read. Without it the
        // server sees silence, which is the last case and ends through BodyTimeoutMs.
        if (c.HalfClose)
            bad.ShutdownWrite();
        if (c.ErrorPart) {
            // The error reply has to be read before the wait for the close below, which throws
            // away whatever arrives.
            const auto reply = bad.ReadReply();
            ASSERT_TRUE(reply) << "no error reply";
            ASSERT_EQ(reply->Kind, TFrameKind::Error);
            EXPECT_TRUE(reply->Message.contains(QString::fromUtf8(c.ErrorPart))) << reply->Message.toStdString();
        }
        EXPECT_TRUE(bad.WaitClosedByPeer());
        // Runs after each case, so a failure points to the frame that did the damage.
        ExpectOthersServed();
    }
}

TEST_F(RemoteServerFrames, AFrameAtTheLimitIsServed)
{
    // Grow a binary argument until the call body is exactly the limit.
    const QByteArray empty = TRemoteFrame::MakeCall(QStringLiteral("Echo"), {Variant::Bytes({})}).EncodeBody();
    // The fields around the data have a fixed size, so each added byte makes the body one byte
    // longer, and filling up the difference lands exactly on the limit.
    const QByteArray frame = CallFrame(QStringLiteral("Echo"), {Variant::Bytes(QByteArray(kLimit - empty.size(), 'n'))});
    ASSERT_EQ(frame.size(), kFrameHeaderBytes + kLimit);
    TRawClient client;
    ASSERT_TRUE(client.Connect(FPort));
    ASSERT_TRUE(client.Send(frame));
    const auto body = client.ReadFrame();
    ASSERT_TRUE(body);
    // The reply carries the argument back too, so it is above the limit: the server says so.
    const TRemoteFrame reply = TRemoteFrame::DecodeBody(*body, TVariantCodec::kDefaultMaxValues);
    ASSERT_EQ(reply.Kind, TFrameKind::Error);
    EXPECT_TRUE(reply.Message.contains(QStringLiteral("demasiado grande"))) << reply.Message.toStdString();
    // The argument 1 is the Echo above: it ran in the session even though its reply was replaced
    // by an error.
    ExpectServed(client, 1); // a reply that cannot travel does not end the connection
}

TEST_F(RemoteServerFrames, SessionErrorsAreRepliesNotFaults)
{
    TRawClient client;
    ASSERT_TRUE(client.Connect(FPort));
    ASSERT_TRUE(client.Send(CallFrame(QStringLiteral("Fail"), {Variant(QStringLiteral("No existe la compañía 7."))})));
    auto reply = client.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Kind, TFrameKind::Error);
    EXPECT_EQ(reply->Message, QStringLiteral("No existe la compañía 7."));

    // Capturing starts after the Fail call, so the log checked below is that of Boom.
    TLogCapture log;
    ASSERT_TRUE(client.Send(CallFrame(QStringLiteral("Boom"), {Variant(QStringLiteral("secreto"))})));
    reply = client.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Message, QStringLiteral("Error interno del servidor."));
    EXPECT_TRUE(log.Contains(QStringLiteral("Boom")));
    EXPECT_FALSE(log.Contains(QStringLiteral("secreto"))); // argument values are never logged
    // Fail and Boom both count as calls, and the connection has survived them.
    ExpectServed(client, 2);
}

// Random and mutated frames, each on its own connection: every one ends in a reply, an
// error reply or the connection closed, and the server goes on serving throughout.
TEST_F(RemoteServerFrames, FuzzedFramesNeverStopTheServer)
{
    // The fixed seed makes every run produce the same frames, so a failure can be repeated.
    TVariantGenerator gen(0xF4A3E);
    auto& rnd = gen.Engine();
    int replies = 0, errors = 0;
    for (int i = 0; i < 150; ++i) {
        QByteArray body;
        // One frame in three is pure noise of 0 to 64 bytes. About half of those with room for it
        // get a valid version and a kind from 1 to 3, so that they reach the decoding behind the
        // first checks.
        if (i % 3 == 0) {
            body = QByteArray(gen.Int(0, 64), Qt::Uninitialized);
            for (char& ch : body)
                ch = char(rnd());
            if (body.size() >= 2 && gen.Int(0, 1)) {
                body[0] = char(kProtocolVersion);
                body[1] = char(gen.Int(1, 3));
            }
        } else {
            body = TRemoteFrame::MakeCall(QStringLiteral("Echo"), {gen.Random(3), gen.Random(2)}).EncodeBody();
            const int edits = gen.Int(1, 3);
            // Edits start at index 2, so version and kind stay valid and the damage falls in the
            // content. The size test keeps the range below from being empty: after a cut at 2 only
            // those two bytes are left and the loop ends.
            for (int k = 0; k < edits && body.size() > 2; ++k) {
                const int at = gen.Int(2, int(body.size()) - 1);
                switch (gen.Int(0, 3)) {
                case 0: body[at] = char(rnd()); break;
                case 1: body.truncate(at); break;
                // Shifts the rest by four bytes, and where it lands on a length or count, that
                // field reads as 4294967295.
                case 2: body.insert(at, QByteArray::fromHex("ffffffff")); break;
                default: body[at] = char(body[at] ^ (1 << gen.Int(0, 7))); break;
                }
            }
        }
        // Sometimes the length prefix lies as well.
        QByteArray frame = FrameOf(body);
        // One frame in ten, on average, gets a random length that need not match its body.
        if (gen.Int(0, 9) == 0)
            frame.replace(0, 4, LengthPrefix(quint32(rnd())));

        TRawClient client;
        ASSERT_TRUE(client.Connect(FPort));
        ASSERT_TRUE(client.Send(frame)); // a lying length: the server gives the body up after its time limit
        // No frame means that the server closed the connection, which is a valid outcome and is
        // not counted.
        if (const auto reply = client.ReadFrame()) {
            const TRemoteFrame f = TRemoteFrame::DecodeBody(*reply, TVariantCodec::kDefaultMaxValues);
            ASSERT_NE(f.Kind, TFrameKind::Call);
            (f.Kind == TFrameKind::Reply ? replies : errors)++;
        }
        if (i % 25 == 0)
            ExpectOthersServed();
    }
    // Both outcomes must occur, otherwise the generated frames would be exercising only one side
    // of the server.
    EXPECT_GT(errors, 0);
    EXPECT_GT(replies, 0);
    ExpectOthersServed();
}

TEST(RemoteServer, OnlySmallFramesAreReadBeforeTheSessionIsAuthenticated)
{
    TRemoteServerOptions o;
    // Two limits apply in turn: 4096 bytes until the session says it is authenticated, then 1 MiB.
    // The 8000-byte argument below lies between them.
    o.MaxFrameBytes = 1024 * 1024;
    o.MaxFrameBytesBeforeLogin = 4096;
    TRemoteServer server([](const TPeerInfo&) { return std::make_unique<TSesionConIngreso>(); }, o);
    const quint16 port = server.Listen();
    const QByteArray grande = CallFrame(QStringLiteral("Echo"), {Variant::Bytes(QByteArray(8000, 'x'))});

    TRawClient antes;
    ASSERT_TRUE(antes.Connect(port));
    // A small call is served without a login, so the error that follows is due to the size alone.
    ASSERT_TRUE(antes.Send(CallFrame(QStringLiteral("Echo"), {Variant(QStringLiteral("corto"))})));
    auto reply = antes.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Kind, TFrameKind::Reply);
    ASSERT_TRUE(antes.Send(grande));
    reply = antes.ReadReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->Kind, TFrameKind::Error);
    EXPECT_TRUE(reply->Message.contains(QStringLiteral("(máximo 4096)"))) << reply->Message.toStdString();
    EXPECT_TRUE(antes.WaitClosedByPeer());

    TRawClient despues;
    ASSERT_TRUE(despues.Connect(port));
    ASSERT_TRUE(despues.Send(CallFrame(QStringLiteral("Login"), {})));
    // Waiting for this reply makes sure that Login has run before the big frame arrives; sent
    // right behind it, the frame could be judged by the lower limit.
    ASSERT_TRUE(despues.ReadReply());
    ASSERT_TRUE(despues.Send(grande));
    reply = despues.ReadReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->Kind, TFrameKind::Reply);
    EXPECT_EQ(reply->Result.RawBytes().size(), 8000);
}

TEST(RemoteServer, ListenRefusesABusyPortAndASecondListen)
{
    TRemoteServer first(FakeFactory(), {});
    const quint16 port = first.Listen();
    // A server that already listens must refuse a second Listen rather than move to another port.
    EXPECT_THROW(first.Listen(), core::Exception);

    TRemoteServerOptions o;
    o.Port = port;
    TRemoteServer second(FakeFactory(), o);
    try {
        // Reaching the next line means that nothing was thrown. The explicit try is used instead
        // of EXPECT_THROW so that the message can be checked as well.
        second.Listen();
        ADD_FAILURE() << "listened on a busy port";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No se pudo abrir el servidor remoto"))) << e.Message().toStdString();
    }
}

TEST(RemoteServer, CloseEndsConnectionsAndDestroysTheirSessions)
{
    const int before = TFakeSession::Live.load();
    auto server = std::make_unique<TRemoteServer>(FakeFactory(), TRemoteServerOptions{});
    const quint16 port = server->Listen();
    TRawClient a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    // A connect can succeed before the server has accepted it. A full round trip per client
    // guarantees that both sessions exist before they are counted.
    for (TRawClient* c : {&a, &b}) {
        ASSERT_TRUE(c->Send(CallFrame(QStringLiteral("Echo"), {})));
        ASSERT_TRUE(c->ReadReply());
    }
    EXPECT_EQ(server->ConnectionCount(), 2);
    EXPECT_EQ(TFakeSession::Live.load(), before + 2);
    // Close has to finish its work before it returns: port, connection count and live sessions are
    // compared right after it, without waiting.
    server->Close();
    EXPECT_EQ(server->Port(), 0);
    EXPECT_EQ(server->ConnectionCount(), 0);
    EXPECT_EQ(TFakeSession::Live.load(), before);
    EXPECT_TRUE(a.WaitClosedByPeer());
    EXPECT_TRUE(b.WaitClosedByPeer());
}

TEST(RemoteServer, AFactoryThatRefusesIsReportedToTheClient)
{
    TRemoteServer server([](const TPeerInfo&) -> std::unique_ptr<IServerSession> { return nullptr; }, {});
    TRawClient client;
    // Connecting still succeeds, because the refusal is not a TCP matter: the client learns of it
    // from an error frame, followed by the close.
    ASSERT_TRUE(client.Connect(server.Listen()));
    ASSERT_TRUE(client.Send(CallFrame(QStringLiteral("Echo"), {})));
    const auto reply = client.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Kind, TFrameKind::Error);
    EXPECT_EQ(reply->Message, QStringLiteral("El servidor rechazó la sesión."));
    EXPECT_TRUE(client.WaitClosedByPeer());
}

} // namespace
