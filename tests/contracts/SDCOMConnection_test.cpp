// The suite connection: which identifiers resolve, the public-key token, the computer
// name, and calls through the server object.
#include "contracts/SDCOMConnection.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteServer.h"
#include "tests/platform/remote/RemoteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::suite;
using core::Variant;
using remote::TClassRegistry;

namespace {

// A session that says which class served it.
class TNamedSession : public remote::IServerSession {
public:
    // The class name is fixed at construction, and Invoke returns it whatever method is called, so
    // a call's result identifies the class that served it.
    explicit TNamedSession(QString pStClass) : FStClass(std::move(pStClass)) {}
    Variant Invoke(const QString&, std::vector<Variant>&) override { return Variant(FStClass); }

private:
    QString FStClass;
};

// Registers three in-process classes, each under a name and a class identifier, so a test can give
// every identifier property a different class and see which one wins.
class SDCOMConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            // The registry is reached through Instance() and outlives the fixture, so a random
            // suffix keeps these names apart from any other test's.
            FClasses[i] = QStringLiteral("Suite%1.").arg(i) + QUuid::createUuid().toString(QUuid::Id128);
            // This form has braces around the 36 characters of the identifier, 38 in all; one test
            // cuts them off again.
            FGuids[i] = QUuid::createUuid().toString();
            TClassRegistry::Instance().RegisterClass(FClasses[i], FGuids[i]);
            // The lambda captures this local copy by value, so the factory held by the registry
            // doesn't depend on the fixture.
            const QString name = FClasses[i];
            TClassRegistry::Instance().RegisterInProcess(
                name, [name](const remote::TPeerInfo&) { return std::make_unique<TNamedSession>(name); });
        }
    }
    void TearDown() override
    {
        // Without this the three classes would stay registered for the tests that follow.
        for (const QString& c : FClasses)
            TClassRegistry::Instance().Unregister(c);
    }
    // No Open comes first: on a closed connection AppServer() has to open it, which is how the
    // tests see newly set identifiers take effect. The method name is irrelevant, as the session
    // ignores it.
    QString Served(SDCOMConnection& c)
    {
        std::vector<Variant> none;
        return c.AppServer().Call(QStringLiteral("Quien"), none).ToString();
    }

    zafiro::test::ScopedSettingsHome FHome;
    QString FClasses[3];
    QString FGuids[3];
};

TEST_F(SDCOMConnectionTest, SuiteIdentifiersTakeThePlaceOfThePlatformOnes)
{
    SDCOMConnection c;
    c.ServerName = FClasses[0];
    EXPECT_EQ(Served(c), FClasses[0]);

    // Set while open: in force from the next Open.
    c.SetServerName(FClasses[1]);
    EXPECT_EQ(c.SuiteServerName(), FClasses[1]);
    // The session opened for class 0 goes on serving until Close().
    EXPECT_EQ(Served(c), FClasses[0]);
    c.Close();
    EXPECT_EQ(Served(c), FClasses[1]);

    // A class identifier beats a programmatic one; the suite's beats the platform's.
    c.Close();
    c.ServerGUID = FGuids[0];
    // The suite name still points to class 1, so an answer from class 0 shows that the platform's
    // class identifier beats even the suite's programmatic one.
    EXPECT_EQ(Served(c), FClasses[0]);
    c.Close();
    // mid(1, 36) drops the braces, so the class must be found by the bare identifier although it
    // was registered with them.
    c.SetServerGUID(FGuids[2].toLower().mid(1, 36));
    EXPECT_EQ(Served(c), FClasses[2]);

    // Cleared: the platform values are in force again.
    c.Close();
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    EXPECT_EQ(Served(c), FClasses[0]);
}

TEST_F(SDCOMConnectionTest, AnUnknownClassIsRefusedWithItsNames)
{
    SDCOMConnection c;
    c.SetServerName(QStringLiteral("No.Registrada"));
    try {
        c.Open();
        ADD_FAILURE() << "opened";
    } catch (const remote::ERemoteError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Clase no registrada: No.Registrada."));
    }
    // A failed Open leaves the connection closed.
    EXPECT_FALSE(c.Connected());
}

TEST(SDCOMConnection, PublicKeyTokenIsSixteenHexadecimalCharacters)
{
    struct TCase {
        const char* Given;
        const char* Kept; // nullptr: refused
    };
    // Empty clears the token, capitals become lower case and outer blanks are trimmed. The refused
    // ones have 15 and 17 characters, then 16 with a "g", a hyphen or an "ñ". The last is 17 bytes
    // in UTF-8 but 16 characters, so a length check alone would let it through.
    const TCase cases[] = {
        {"", ""},
        {"0123456789abcdef", "0123456789abcdef"},
        {"B77A5C561934E089", "b77a5c561934e089"},
        {"  b77a5c561934e089 ", "b77a5c561934e089"},
        {"b77a5c561934e08", nullptr},
        {"b77a5c561934e0890", nullptr},
        {"b77a5c561934e08g", nullptr},
        {"b77a5c56-934e089", nullptr},
        {"b77a5c561934e08\xc3\xb1", nullptr},
    };
    SDCOMConnection c;
    // Starting from a filled token makes the first case prove that an empty string really clears
    // it.
    c.SetPublicKeyToken(QStringLiteral("aaaaaaaaaaaaaaaa"));
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Given);
        const QString before = c.PublicKeyToken();
        if (t.Kept) {
            c.SetPublicKeyToken(QString::fromUtf8(t.Given));
            EXPECT_EQ(c.PublicKeyToken(), QString::fromUtf8(t.Kept));
        } else {
            EXPECT_THROW(c.SetPublicKeyToken(QString::fromUtf8(t.Given)), core::EConvertError);
            // A refused value leaves the earlier token in place.
            EXPECT_EQ(c.PublicKeyToken(), before);
        }
    }
}

TEST(SDCOMConnection, ComputerNameReachesARealServerAndArgumentsComeBack)
{
    zafiro::test::ScopedSettingsHome home;
    remote::TRemoteServer server(remote::test::FakeFactory(), {});
    const quint16 port = server.Listen();
    const QString progId = QStringLiteral("Suite.Tcp.") + QUuid::createUuid().toString(QUuid::Id128);
    home.WriteFile(QStringLiteral("Clases.ini"),
                   QStringLiteral("[%1]\nEndpoint=tcp://{computer}:%2\n").arg(progId).arg(port).toUtf8());

    // Declared after the server, so it is destroyed first and takes the connection with it while
    // the server still exists.
    QObject owner;
    auto* c = new SDCOMConnection(&owner); // owned by its parent
    c->ComputerName = QStringLiteral("127.0.0.1");
    c->SetServerName(progId);
    c->SetConnected(true);
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->Endpoint(), QStringLiteral("tcp://127.0.0.1:%1").arg(port));

    // These are plain variables because the call writes its results back into them: "lote" returns
    // as "LOTE", and the array and the empty value come back filled.
    Variant datos(QStringLiteral("lote")), salida = Variant::Array(), mensaje;
    EXPECT_EQ(c->AppServer().Call(QStringLiteral("Procesar"), datos, salida, mensaje).ToInt(), 2);
    EXPECT_EQ(datos.ToString(), QStringLiteral("LOTE"));
    EXPECT_EQ(salida[0].ToString(), QStringLiteral("00:00:01"));
    EXPECT_EQ(mensaje.ToString(), QStringLiteral("Lote procesado"));

    Variant texto(QStringLiteral("El empleado 12 no tiene contrato."));
    try {
        c->AppServer().Call(QStringLiteral("Fail"), texto);
        ADD_FAILURE() << "no error";
    } catch (const remote::ERemoteError& e) {
        EXPECT_EQ(e.Message(), texto.ToString());
    }
    // An error raised by the remote method reaches the caller as an exception but doesn't drop the
    // connection.
    EXPECT_TRUE(c->Connected());
    c->Close();
    EXPECT_FALSE(c->Connected());
}

} // namespace
