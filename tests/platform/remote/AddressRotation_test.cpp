// Several servers of one office behind one endpoint: the text of the list, the turn of
// new connections, and a server that is down passed over for a while.
#include "RemoteTestSupport.h"

#include "platform/remote/AddressRotation.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteEndpoint.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteServer.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>
#include <QUuid>
#include <gtest/gtest.h>
#include <set>

using namespace zafiro;
using namespace zafiro::remote;
using namespace zafiro::remote::test;

namespace {

struct TListCase {
    const char* Text;
    const char* Computer;
    const char* Expected; // ToString, or nullptr when refused
};

class EndpointListTest : public ::testing::TestWithParam<TListCase> {};

TEST_P(EndpointListTest, ParsesOrRefuses)
{
    const TListCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    if (!c.Expected) {
        EXPECT_THROW(TRemoteEndpoint::Parse(text, QString::fromUtf8(c.Computer)), ERemoteError) << c.Text;
        return;
    }
    const TRemoteEndpoint e = TRemoteEndpoint::Parse(text, QString::fromUtf8(c.Computer));
    EXPECT_EQ(e.ToString(), QString::fromUtf8(c.Expected));
    ASSERT_FALSE(e.Addresses.empty());
    EXPECT_EQ(e.Host, e.Addresses.front().Host);
    EXPECT_EQ(e.Port, e.Addresses.front().Port);
    // What ToString writes reads back as the same list.
    EXPECT_EQ(TRemoteEndpoint::Parse(e.ToString(), QString()).Addresses, e.Addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Textos, EndpointListTest,
    ::testing::Values(TListCase{"tcp://a:7411", "", "tcp://a:7411"},
                      TListCase{"tcp://a:7411, tcp://b:7412", "", "tcp://a:7411, tcp://b:7412"},
                      TListCase{" tcp://a:1 ;tcp://b:2;tcp://c:3 ", "", "tcp://a:1, tcp://b:2, tcp://c:3"},
                      TListCase{"tcp://a:1, tcp://A:1, tcp://a:1", "", "tcp://a:1"}, // one server, one turn
                      TListCase{"tcp://{computer}:7411, tcp://{computer}:7412", "equipo1",
                                "tcp://equipo1:7411, tcp://equipo1:7412"},
                      TListCase{"tcp://:7411,tcp://[::1]:7412", "", "tcp://127.0.0.1:7411, tcp://[::1]:7412"},
                      TListCase{"tcp://a:1, inproc", "", nullptr}, TListCase{"inproc, tcp://a:1", "", nullptr},
                      TListCase{"tcp://a:1,", "", nullptr}, TListCase{"tcp://a:1, b:2", "", nullptr},
                      TListCase{"tcp://a:1, tcp://b", "", nullptr}));

TEST(AddressRotationTest, EachNewConnectionStartsAtTheNextServer)
{
    TAddressRotation& r = TAddressRotation::Instance();
    r.Reset();
    const std::vector<TTcpAddress> lista{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}};
    QStringList primeros;
    for (int i = 0; i < 6; ++i)
        primeros << r.Order(lista, 0).front().Host;
    EXPECT_EQ(primeros.join(QString()), QStringLiteral("abcabc"));
    // A list of one takes no turn.
    EXPECT_EQ(r.Order({lista[1]}, 0).size(), 1u);
}

TEST(AddressRotationTest, ARefusedServerIsPassedOverForThirtySeconds)
{
    TAddressRotation& r = TAddressRotation::Instance();
    r.Reset();
    const std::vector<TTcpAddress> lista{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    r.MarkRefused(lista[0], 1000);
    auto hosts = [&](qint64 pInAhora) {
        QString s;
        for (const TTcpAddress& a : r.Order(lista, pInAhora))
            s += a.Host;
        return s;
    };
    // Left for last, not left out: when b is down too, a is still tried.
    EXPECT_EQ(hosts(1000), QStringLiteral("ba"));
    EXPECT_EQ(hosts(1000 + TAddressRotation::kSkipMs - 1), QStringLiteral("ba"));
    EXPECT_EQ(hosts(1000 + TAddressRotation::kSkipMs), QStringLiteral("ab")); // the turn of a again
    r.MarkRefused(lista[0], 5000);
    r.MarkAccepted(lista[0]);
    EXPECT_EQ(hosts(5000), QStringLiteral("ba")); // b's turn: a is back in it
    EXPECT_EQ(hosts(5000), QStringLiteral("ab"));
}

// A loopback port where nothing listens: connections to it are refused.
quint16 PuertoCerrado()
{
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

class AddressRotationConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { TAddressRotation::Instance().Reset(); }
    void TearDown() override { TClassRegistry::Instance().Unregister(FProgId); }

    QString Abrir(const QString& pStEndpoint)
    {
        TClassRegistry::Instance().SetEndpointOverride(FProgId, pStEndpoint);
        TRemoteConnection c;
        c.ServerName = FProgId;
        c.SetConnectTimeoutMs(2000);
        c.Open();
        core::Variant saludo(QStringLiteral("hola"));
        EXPECT_EQ(c.AppServer().Call("Echo", saludo).ToString(), QStringLiteral("hola"));
        return c.Endpoint();
    }

    zafiro::test::ScopedSettingsHome FHome;
    QString FProgId = QStringLiteral("Prueba.") + QUuid::createUuid().toString(QUuid::Id128);
};

TEST_F(AddressRotationConnectionTest, ConnectionsTakeTheServersInTurnAndPassOverOneThatIsDown)
{
    TRemoteServer uno(FakeFactory(), TRemoteServerOptions{}), dos(FakeFactory(), TRemoteServerOptions{});
    const QString a = QStringLiteral("tcp://127.0.0.1:%1").arg(uno.Listen());
    const QString b = QStringLiteral("tcp://127.0.0.1:%1").arg(dos.Listen());
    const QString caido = QStringLiteral("tcp://127.0.0.1:%1").arg(PuertoCerrado());
    const QString lista = QStringList{a, caido, b}.join(QStringLiteral(", "));

    std::multiset<QString> usados;
    for (int i = 0; i < 6; ++i)
        usados.insert(Abrir(lista));
    // The server that is down never takes a connection; after its refusal its turns go
    // to the next server, so the other two share the connections.
    EXPECT_EQ(usados.count(caido), 0u);
    EXPECT_GE(usados.count(a), 2u);
    EXPECT_GE(usados.count(b), 2u);
    EXPECT_EQ(usados.size(), 6u);
}

TEST_F(AddressRotationConnectionTest, NoServerReachableNamesEveryOne)
{
    const QString x = QStringLiteral("tcp://127.0.0.1:%1").arg(PuertoCerrado());
    const QString y = QStringLiteral("tcp://127.0.0.1:%1").arg(PuertoCerrado());
    TClassRegistry::Instance().SetEndpointOverride(FProgId, x + QStringLiteral(", ") + y);
    TRemoteConnection c;
    c.ServerName = FProgId;
    try {
        c.Open();
        FAIL() << "connected";
    } catch (const ERemoteError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se pudo conectar con ninguno de los servidores remotos:"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(x.mid(6) + QStringLiteral(" (conexión rechazada)"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(y.mid(6) + QStringLiteral(" (conexión rechazada)"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(c.Connected());
}

} // namespace
