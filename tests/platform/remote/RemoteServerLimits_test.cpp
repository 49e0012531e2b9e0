// The server's limits on connections that have not logged in and on what reading a frame
// may cost, against raw clients.
#include "RawPeer.h"
#include "RemoteTestSupport.h"

#include "platform/remote/DecodeBudget.h"
#include "platform/remote/RemoteServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using namespace zafiro::remote::test;
using core::Variant;

namespace {

TSessionFactory ConIngreso()
{
    return [](const TPeerInfo&) { return std::make_unique<TSesionConIngreso>(); };
}

// pClient gets its Echo back.
void ExpectEcho(TRawClient& pClient)
{
    ASSERT_TRUE(pClient.Send(CallFrame(QStringLiteral("Echo"), {Variant(QStringLiteral("hola"))})));
    const auto reply = pClient.ReadReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->Kind, TFrameKind::Reply) << reply->Message.toStdString();
    EXPECT_EQ(reply->Result.ToString(), QStringLiteral("hola"));
}

void ExpectLogin(TRawClient& pClient)
{
    ASSERT_TRUE(pClient.Send(CallFrame(QStringLiteral("Login"), {})));
    const auto reply = pClient.ReadReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->Kind, TFrameKind::Reply) << reply->Message.toStdString();
}

// The next frame is an error whose message holds pStPart.
void ExpectError(TRawClient& pClient, const QString& pStPart)
{
    const auto reply = pClient.ReadReply();
    ASSERT_TRUE(reply) << "no answer";
    ASSERT_EQ(reply->Kind, TFrameKind::Error);
    EXPECT_TRUE(reply->Message.contains(pStPart)) << reply->Message.toStdString();
}

TEST(RemoteServerLimits, BeforeLoginEveryCallComesWholeWithinTheFirstFrameTime)
{
    TRemoteServerOptions o;
    o.FirstFrameTimeoutMs = 1000;
    o.IdleTimeoutMs = 60000;
    o.BodyTimeoutMs = 60000;
    TRemoteServer server(ConIngreso(), o);
    const quint16 port = server.Listen();
    const QByteArray llamada = CallFrame(QStringLiteral("Echo"), {Variant(QString(40, QLatin1Char('x')))});

    struct TCase {
        const char* Name;
        std::function<void(TRawClient&)> Send;
    };
    const TCase cases[] = {
        {"a call that needs no login, then silence", [](TRawClient& c) { ExpectEcho(c); }},
        {"a header and two bytes", [](TRawClient& c) { ASSERT_TRUE(c.Send(LengthPrefix(100) + QByteArray(2, '\1'))); }},
        {"a valid call at one byte every 100 ms",
         [&](TRawClient& c) {
             for (char b : llamada) {
                 if (c.Socket().state() != QAbstractSocket::ConnectedState || c.Socket().bytesAvailable() > 0)
                     return;
                 c.Send(QByteArray(1, b));
                 c.Socket().waitForReadyRead(100);
             }
             ADD_FAILURE() << "the whole slow call was taken";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawClient stranger;
        ASSERT_TRUE(stranger.Connect(port));
        QElapsedTimer t;
        t.start();
        c.Send(stranger);
        ExpectError(stranger, QStringLiteral("No llegó ninguna llamada en 1 segundos"));
        EXPECT_TRUE(stranger.WaitClosedByPeer());
        // Cut at the first-frame time, not after the body's or the idle limit of a session.
        EXPECT_LT(t.elapsed(), 10000);
    }

    // Logged in, the idle limit holds between calls.
    TRawClient session;
    ASSERT_TRUE(session.Connect(port));
    ExpectLogin(session);
    QThread::msleep(1500);
    ExpectEcho(session);
}

TEST(RemoteServerLimits, AFullServerGivesTheSlotOfAConnectionThatHasNotLoggedIn)
{
    TRemoteServerOptions o;
    o.MaxConnections = 3;
    o.FirstFrameTimeoutMs = 60000;
    TRemoteServer server(ConIngreso(), o);
    const quint16 port = server.Listen();

    // A stranger holds every slot with calls that need no login.
    std::vector<std::unique_ptr<TRawClient>> strangers;
    for (int i = 0; i < 3; ++i) {
        strangers.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(strangers.back()->Connect(port, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")));
        ExpectEcho(*strangers.back());
    }
    // Each client that comes takes a stranger's slot, the oldest first, and is served.
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        clients.push_back(std::make_unique<TRawClient>());
        ASSERT_TRUE(clients.back()->Connect(port));
        ExpectLogin(*clients.back());
        ExpectEcho(*clients.back());
        ExpectError(*strangers[size_t(i)], QStringLiteral("El servidor está lleno y cerró esta conexión"));
        EXPECT_TRUE(strangers[size_t(i)]->WaitClosedByPeer());
    }
    // Logged-in sessions keep their room: with only them, a newcomer is refused.
    TRawClient late;
    ASSERT_TRUE(late.Connect(port));
    ASSERT_TRUE(late.Send(CallFrame(QStringLiteral("Login"), {})));
    ExpectError(late, QStringLiteral("El servidor atiende ya el máximo de 3 conexiones"));
    for (auto& c : clients)
        ExpectEcho(*c);
}

// A call frame of pInCount Empty arguments, built as bytes (the values are never made here).
QByteArray TinyValuesFrame(quint32 pInCount)
{
    QByteArray body = QByteArray::fromHex("0101" "00000004" "004500630068006f");
    char n[4];
    qToBigEndian(pInCount, n);
    body.append(n, 4).append(QByteArray(qsizetype(pInCount), char(TWireTag::Empty)));
    return FrameOf(body);
}

TEST(RemoteServerLimits, FramesOfManyTinyValuesAreRefusedBeforeTheirMemoryIsSpent)
{
    TRemoteServerOptions o;
    o.MaxFrameBytes = 1024 * 1024; // reading one may take 4 MiB, and no more than its 64 KiB and the shared 2 MiB
    o.DecodeBudgetBytes = 2 * 1024 * 1024;
    TRemoteServer server(FakeFactory(), o);
    const quint16 port = server.Listen();
    TRawClient client;
    ASSERT_TRUE(client.Connect(port));

    struct TCase {
        const char* Name;
        quint32 Values;
        const char* Refusal; // nullptr: served
    };
    const TCase cases[] = {
        {"above what one frame may take", 200000, "El mensaje remoto ocuparía más de 2112 KiB al leerse en el servidor"},
        {"within both", 50000, nullptr},
        {"within both, again: what the last one took was given back", 50000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(client.Send(TinyValuesFrame(c.Values)));
        if (c.Refusal) {
            ExpectError(client, QString::fromUtf8(c.Refusal));
        } else {
            const auto reply = client.ReadReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->Kind, TFrameKind::Reply) << reply->Message.toStdString();
        }
        ExpectEcho(client); // the connection goes on
    }
}

TEST(RemoteServerLimits, TheSharedBudgetHeldByOneFrameRefusesAnotherForNow)
{
    TDecodeBudget shared(1000);
    TDecodeAllowance first(10000, 100, &shared);
    first.Charge(900); // 800 drawn
    EXPECT_EQ(shared.Left(), 200);
    {
        TDecodeAllowance second(10000, 100, &shared);
        second.Charge(100); // its own first bytes
        try {
            second.Charge(300);
            ADD_FAILURE() << "charged beyond the shared budget";
        } catch (const ERemoteLimit& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("ocupado leyendo otros mensajes"))) << e.Message().toStdString();
        }
        second.Charge(200);
        EXPECT_EQ(shared.Left(), 0);
    }
    EXPECT_EQ(shared.Left(), 200);
    EXPECT_THROW(first.Charge(10000), ERemoteLimit);
}

} // namespace
