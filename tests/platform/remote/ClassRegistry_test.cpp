// Resolution of server classes to endpoints: identifiers, the settings file, overrides.
#include "RemoteTestSupport.h"

#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;

namespace {

// Two classes as a server would register them; the registry knows none of its own.
const QString kDmr = QStringLiteral("ZNmCtpli.ZNmCtpliDmr");
const QString kDmrGuid = QStringLiteral("{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}");
const QString kBridge = QStringLiteral("ZNmCtpliBD.ZNmCtpli");
const QString kBridgeGuid = QStringLiteral("{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}");

// Returns the endpoint, or "error: " with the message, as one text so that a table can hold either
// outcome. Other kinds of exception pass through and fail the test.
QString Resolved(const QString& pStComputer, const QString& pStGuid, const QString& pStProgId)
{
    try {
        return TClassRegistry::Instance().Resolve(pStComputer, pStGuid, pStProgId).ToString();
    } catch (const ERemoteError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TClassRegistry::Instance().RegisterClass(kDmr, kDmrGuid);
        TClassRegistry::Instance().RegisterClass(kBridge, kBridgeGuid);
    }
    void TearDown() override
    {
        for (const QString& c : {kDmr, kBridge, QStringLiteral("Propia.Clase")})
            TClassRegistry::Instance().Unregister(c);
    }
    zafiro::test::ScopedSettingsHome FHome;
};

// One lookup. Either identifier may be empty, and an empty Computer means the local machine.
struct TCase {
    const char* Computer;
    const char* Guid;
    const char* ProgId;
    const char* Expected; // endpoint, or "error: " and the message
};

TEST_F(ClassRegistryTest, ResolvesByIdentifierThroughTheSettingsFile)
{
    // The sections differ in their host: the computer asked for, no host at all, a fixed address
    // that ignores the caller, and a scheme that is not supported. Section and key names are
    // matched without regard to case.
    FHome.WriteFile(QStringLiteral("Clases.ini"),
                    "[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:7411\n"
                    "[znmctplibd.znmctpli]\nendpoint=tcp://:7412\n"
                    "[Otra.Clase]\nEndpoint=tcp://10.1.1.5:7500\n"
                    "[Mala.Clase]\nEndpoint=ftp://servidor\n");
    const TCase cases[] = {
        {"srv01", "{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}", "", "tcp://srv01:7411"},
        {"srv01", "f1cb9178-fa70-44b4-a74c-d09d5d1535c1", "", "tcp://srv01:7411"},
        {"srv01", " {f1cb9178-FA70-44b4-a74c-D09D5D1535C1} ", "", "tcp://srv01:7411"},
        {"", "{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}", "", "tcp://127.0.0.1:7411"},
        {"::1", "{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}", "", "tcp://[::1]:7411"},
        {"srv01", "", "znmctpli.znmctplidmr", "tcp://srv01:7411"},
        {"srv01", "{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}", "", "tcp://srv01:7412"},
        // A known class identifier beats the programmatic identifier; an unknown one does not.
        {"srv01", "{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}", "ZNmCtpli.ZNmCtpliDmr", "tcp://srv01:7412"},
        {"srv01", "{00000000-0000-0000-0000-000000000000}", "ZNmCtpli.ZNmCtpliDmr", "tcp://srv01:7411"},
        {"srv01", "", "Otra.Clase", "tcp://10.1.1.5:7500"},
        {"srv01", "", "Mala.Clase",
         "error: Dirección de servidor remoto no válida: \"ftp://servidor\" (se espera inproc o tcp://servidor:puerto)."},
        {"srv01", "{11111111-2222-3333-4444-555555555555}", "No.Existe",
         "error: Clase no registrada: No.Existe {11111111-2222-3333-4444-555555555555}."},
        {"srv01", "", "No.Existe", "error: Clase no registrada: No.Existe."},
        {"srv01", "", "", "error: No se indicó la clase del servidor remoto."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Guid) + " / " + c.ProgId);
        EXPECT_EQ(Resolved(QString::fromUtf8(c.Computer), QString::fromUtf8(c.Guid), QString::fromUtf8(c.ProgId)),
                  QString::fromUtf8(c.Expected));
    }
}

TEST_F(ClassRegistryTest, RegisteredClassesAreInProcessUntilTheSettingsSayOtherwise)
{
    auto& registry = TClassRegistry::Instance();
    EXPECT_EQ(Resolved(QString(), kDmrGuid, QString()),
              QStringLiteral("error: La clase ZNmCtpli.ZNmCtpliDmr no tiene un servidor en este proceso."));

    registry.RegisterInProcess(kDmr, zafiro::remote::test::FakeFactory());
    const TRemoteEndpoint e = registry.Resolve(QStringLiteral("srv01"), kDmrGuid, QString());
    EXPECT_EQ(e.Kind, TRemoteEndpoint::TKind::InProcess);
    EXPECT_EQ(e.ProgId, kDmr);
    ASSERT_TRUE(e.Factory);
    EXPECT_TRUE(e.Factory(TPeerInfo{}));

    // The settings file beats the registered default; an override beats the settings file.
    FHome.WriteFile(QStringLiteral("Clases.ini"), "[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:7411\n");
    EXPECT_EQ(Resolved(QStringLiteral("srv01"), QString(), kDmr), QStringLiteral("tcp://srv01:7411"));
    registry.SetEndpointOverride(kDmr, QStringLiteral("TCP://otro:9000"));
    EXPECT_EQ(Resolved(QStringLiteral("srv01"), QString(), kDmr), QStringLiteral("tcp://otro:9000"));
    registry.SetEndpointOverride(kDmr, QString());
    EXPECT_EQ(Resolved(QStringLiteral("srv01"), QString(), kDmr), QStringLiteral("tcp://srv01:7411"));
    FHome.WriteFile(QStringLiteral("Clases.ini"), "[ZNmCtpli.ZNmCtpliDmr]\nEndpoint= inproc \n");
    EXPECT_EQ(Resolved(QStringLiteral("srv01"), QString(), kDmr), QStringLiteral("inproc"));

    // Unregister forgets the class and its in-process server; the settings file still
    // names it, so its programmatic identifier resolves there, to no server.
    registry.Unregister(kDmr);
    EXPECT_EQ(Resolved(QString(), kDmrGuid, QString()),
              QStringLiteral("error: Clase no registrada: {F1CB9178-FA70-44B4-A74C-D09D5D1535C1}."));
    EXPECT_EQ(Resolved(QString(), QString(), kDmr),
              QStringLiteral("error: La clase ZNmCtpli.ZNmCtpliDmr no tiene un servidor en este proceso."));
}

TEST_F(ClassRegistryTest, ClassesRegisteredByCode)
{
    auto& registry = TClassRegistry::Instance();
    // Registered in lower case without braces and looked up in capitals with them, so both
    // spellings must reduce to the same identifier.
    registry.RegisterClass(QStringLiteral("Propia.Clase"), QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789"),
                           QStringLiteral("tcp://{computer}:7600"));
    EXPECT_EQ(Resolved(QStringLiteral("srv02"), QStringLiteral("{ABCDEF01-2345-6789-ABCD-EF0123456789}"), QString()),
              QStringLiteral("tcp://srv02:7600"));
    EXPECT_EQ(Resolved(QStringLiteral("srv02"), QString(), QStringLiteral("PROPIA.CLASE")), QStringLiteral("tcp://srv02:7600"));

    EXPECT_THROW(registry.RegisterClass(QStringLiteral("Otra"), QString(), QStringLiteral("udp://x:1")), ERemoteError);
    EXPECT_THROW(registry.SetEndpointOverride(QStringLiteral("Propia.Clase"), QStringLiteral("tcp://x")), ERemoteError);
    EXPECT_EQ(Resolved(QStringLiteral("srv02"), QString(), QStringLiteral("Propia.Clase")), QStringLiteral("tcp://srv02:7600"));

    // A class that exists only through registration is forgotten completely, so the error differs
    // from that of a built-in class without a server.
    registry.Unregister(QStringLiteral("Propia.Clase"));
    EXPECT_EQ(Resolved(QStringLiteral("srv02"), QString(), QStringLiteral("Propia.Clase")),
              QStringLiteral("error: Clase no registrada: Propia.Clase."));
}

TEST(RemoteEndpoint, ParsesTheTextForms)
{
    // One address text, the computer it is parsed for, and the normalised form expected back.
    struct TForm {
        const char* Text;
        const char* Computer;
        const char* Expected; // "" when refused
    };
    // Computer is used when the host is empty or is the {computer} mark in any case; a host
    // written out wins over it. Ports run from 1 to 65535, so 0 and 70000 are refused, as are a
    // user part, a path or a query. The computer name becomes the host, so "srv/../x" must fail as
    // well.
    const TForm forms[] = {
        {"inproc", "srv", "inproc"},
        {"  InProc ", "srv", "inproc"},
        {"tcp://host:1", "srv", "tcp://host:1"},
        {"TCP://10.0.0.7:65535", "srv", "tcp://10.0.0.7:65535"},
        {"tcp://[fe80::1]:7411", "srv", "tcp://[fe80::1]:7411"},
        {"tcp://{computer}:7411", "", "tcp://127.0.0.1:7411"},
        {"tcp://{COMPUTER}:7411", "srv", "tcp://srv:7411"},
        {"tcp://:7411", "fe80::2", "tcp://[fe80::2]:7411"},
        {"tcp://host", "srv", ""},
        {"tcp://host:0", "srv", ""},
        {"tcp://host:70000", "srv", ""},
        {"tcp://host:1/ruta", "srv", ""},
        {"tcp://usuario@host:1", "srv", ""},
        {"tcp://host:1?x=1", "srv", ""},
        {"tcp://:7411", "srv/../x", ""},
        {"http://host:1", "srv", ""},
        {"", "srv", ""},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.Text);
        // Stays empty when Parse throws, which is how a refusal matches the empty expected text.
        QString got;
        try {
            got = TRemoteEndpoint::Parse(QString::fromUtf8(f.Text), QString::fromUtf8(f.Computer)).ToString();
        } catch (const ERemoteError& e) {
            // The message has to quote the refused address so that a wrong setting can be found.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(f.Text).trimmed()));
        }
        EXPECT_EQ(got, QString::fromUtf8(f.Expected));
    }
}

} // namespace
