// TLS between client and server, and who may speak plain TCP.
#include "RawPeer.h"
#include "RemoteTestSupport.h"

#include "platform/remote/ClassRegistry.h"
#include "platform/remote/PeerPolicy.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteServer.h"
#include "tests/support/TestSupport.h"

#include <QSslSocket>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using namespace zafiro::remote::test;
using core::Variant;

namespace {

// Checks the decision table without opening a socket. The rows also fix which rule wins: a TLS
// peer needs a server certificate even on loopback, and RequireTls refuses plain TCP even on
// loopback.
TEST(PeerPolicy, WhoMaySpeakPlainTcp)
{
    // Tls tells how the peer speaks; the three flags after it are copied into the policy. Keep the
    // order of the members, since the rows fill them by position.
    struct TCase {
        const char* Peer;
        bool Tls;
        bool HasCertificate, AllowPlainRemote, RequireTls;
        TPeerDecision Expected;
    };
    using D = TPeerDecision;
    const TCase cases[] = {
        {"127.0.0.1", false, false, false, false, D::Serve},
        {"127.0.0.2", false, false, false, false, D::Serve},
        {"127.255.255.254", false, false, false, false, D::Serve},
        {"::1", false, false, false, false, D::Serve},
        {"::ffff:127.0.0.1", false, false, false, false, D::Serve}, // dual-stack listener
        {"10.1.2.3", false, true, false, false, D::RefusePlainRemote},
        {"::ffff:10.1.2.3", false, true, false, false, D::RefusePlainRemote},
        {"192.168.1.5", false, true, false, false, D::RefusePlainRemote},
        {"fe80::1", false, true, false, false, D::RefusePlainRemote},
        {"2001:db8::1", false, true, false, false, D::RefusePlainRemote},
        {"0.0.0.0", false, true, false, false, D::RefusePlainRemote},
        {"", false, true, false, false, D::RefusePlainRemote}, // unknown peer: not loopback
        {"10.1.2.3", false, false, true, false, D::Serve},     // allowed explicitly
        {"10.1.2.3", true, true, false, false, D::Serve},
        {"10.1.2.3", true, false, false, false, D::RefuseNoCertificate},
        {"127.0.0.1", true, false, false, false, D::RefuseNoCertificate},
        {"127.0.0.1", false, true, false, true, D::RefusePlainRequired},
        {"10.1.2.3", false, true, true, true, D::RefusePlainRequired}, // TLS-only beats the allowance
        {"127.0.0.1", true, true, false, true, D::Serve},
    };
    for (const auto& c : cases) {
        // Adds the address and the protocol to a failure message, because the rows share one
        // EXPECT_EQ.
        SCOPED_TRACE(std::string(c.Peer) + (c.Tls ? " TLS" : " plain"));
        TPeerPolicy policy;
        policy.HasCertificate = c.HasCertificate;
        policy.AllowPlainRemote = c.AllowPlainRemote;
        policy.RequireTls = c.RequireTls;
        // An empty string makes a null QHostAddress, which is how the row for the unknown peer
        // gets its input.
        EXPECT_EQ(policy.Decide(QHostAddress(QString::fromLatin1(c.Peer)), c.Tls), c.Expected);
    }
}

// One server and one client per test, joined by FProgId: Serve registers the endpoint under that
// name and FConnection looks it up by its ServerName. A test must therefore start a server, or
// call At, before its first call.
class RemoteTls : public ::testing::Test {
protected:
    // FCert has already run openssl by now, as members are built before SetUp. A skip here keeps
    // the test body from running, yet TearDown still follows.
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        if (!FCert.Ok())
            GTEST_SKIP() << "openssl could not make a certificate";
        FConnection.ServerName = FProgId;
    }
    // The registry is a process-wide singleton, so the override has to be taken out or it would
    // outlast the test.
    void TearDown() override { TClassRegistry::Instance().Unregister(FProgId); }

    // Starts a server on loopback with FCert, unless pBoWithCertificate is false, and points
    // FProgId at it. The options are a copy, so filling in the file names leaves the caller's
    // object alone. A second call replaces the earlier server.
    quint16 Serve(TRemoteServerOptions pOptions = {}, bool pBoWithCertificate = true)
    {
        if (pBoWithCertificate) {
            pOptions.CertificateFile = FCert.CertificateFile();
            pOptions.PrivateKeyFile = FCert.KeyFile();
        }
        FServer = std::make_unique<TRemoteServer>(FakeFactory(), pOptions);
        // The port is known only once Listen() has returned, so the endpoint is registered after
        // it.
        const quint16 port = FServer->Listen();
        At(QStringLiteral("127.0.0.1"), port);
        return port;
    }
    void At(const QString& pStHost, quint16 pPort)
    {
        TClassRegistry::Instance().SetEndpointOverride(FProgId, QStringLiteral("tcp://%1:%2").arg(pStHost).arg(pPort));
    }
    // Makes one call that should fail and returns its message. A call that succeeds gives "(no
    // error)", so a comparison with the expected text fails readably. Exceptions other than
    // ERemoteError pass through to the test.
    QString Fails()
    {
        try {
            std::vector<Variant> none;
            FConnection.Call(QStringLiteral("Peer"), none);
        } catch (const ERemoteError& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }
    // Returns what the server saw of this client: index 0 is the address, 1 whether it is
    // loopback, 2 whether the link is encrypted.
    Variant Peer()
    {
        std::vector<Variant> none;
        return FConnection.Call(QStringLiteral("Peer"), none);
    }

    zafiro::test::ScopedSettingsHome FHome;
    TThrowawayCertificate FCert{{QStringLiteral("127.0.0.1")}};
    // The UUID gives each test its own name in the shared registry; Id128 writes it as plain hex
    // digits without braces or dashes.
    QString FProgId = QStringLiteral("Tls.") + QUuid::createUuid().toString(QUuid::Id128);
    // Declared before FConnection, so that on destruction the client goes first and the server
    // after it.
    std::unique_ptr<TRemoteServer> FServer;
    TRemoteConnection FConnection;
};

TEST_F(RemoteTls, PinnedCertificateGivesAnEncryptedCall)
{
    Serve();
    FConnection.SetTlsMode(TTlsMode::Always);
    FConnection.SetPinnedCertificateFile(FCert.CertificateFile());
    Variant datos(QStringLiteral("cifrado ñ")), salida = Variant::Array(), mensaje;
    EXPECT_EQ(FConnection.AppServer().Call(QStringLiteral("Procesar"), datos, salida, mensaje).ToInt(), 2);
    EXPECT_EQ(datos.ToString(), QStringLiteral("CIFRADO Ñ"));
    EXPECT_TRUE(FConnection.Encrypted());
    EXPECT_TRUE(Peer().Identical(Variant::ArrayOf({Variant(QStringLiteral("127.0.0.1")), Variant(true), Variant(true)})));
    // A frame far above what the server's socket buffers ahead of its reader.
    std::vector<Variant> grande{Variant::Bytes(QByteArray(3 * 1024 * 1024, 'z'))};
    EXPECT_EQ(FConnection.Call(QStringLiteral("Echo"), grande).RawBytes().size(), 3 * 1024 * 1024);
}

TEST_F(RemoteTls, TheCertificateAsTrustedAuthorityFromTheSettings)
{
    // Neither the mode nor a pin is set in code here, so TLS and trust can come only from the
    // settings. Both files must be written before Peer() makes the first connection.
    Serve();
    FHome.WriteFile(QStringLiteral("servidor.pem"), [&] {
        QFile f(FCert.CertificateFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    // CaFile is a bare file name, so it has to be found beside zafiro.ini in the settings home.
    FHome.WriteFile(QStringLiteral("zafiro.ini"), "[Remoto]\nTls=always\nCaFile=servidor.pem\n");
    EXPECT_TRUE(Peer()[2].ToBool());
    EXPECT_TRUE(FConnection.Encrypted());
}

TEST_F(RemoteTls, UntrustedOrWrongCertificatesAreRefused)
{
    // One connection object goes through four refusals. It is not connected after a failure, so
    // the next Fails() connects again with the pin and endpoint set by then.
    Serve();
    FConnection.SetTlsMode(TTlsMode::Always);
    // Not pinned, not signed by a trusted authority.
    EXPECT_TRUE(Fails().contains(QStringLiteral("no se pudo verificar el certificado del servidor"))) << Fails().toStdString();
    EXPECT_FALSE(FConnection.Connected());

    // Pinned to another certificate.
    TThrowawayCertificate other({QStringLiteral("127.0.0.1")});
    // Same address and common name as FCert but another key, so a match by name alone would
    // wrongly pass.
    ASSERT_TRUE(other.Ok());
    FConnection.SetPinnedCertificateFile(other.CertificateFile());
    EXPECT_TRUE(Fails().contains(QStringLiteral("certificado"))) << Fails().toStdString();
    EXPECT_FALSE(FConnection.Connected());

    // A pin stands for the authority, not for the host name.
    TThrowawayCertificate elsewhere({QStringLiteral("10.9.9.9")});
    ASSERT_TRUE(elsewhere.Ok());
    TRemoteServerOptions o;
    o.CertificateFile = elsewhere.CertificateFile();
    o.PrivateKeyFile = elsewhere.KeyFile();
    TRemoteServer server(FakeFactory(), o);
    At(QStringLiteral("127.0.0.1"), server.Listen());
    FConnection.SetPinnedCertificateFile(elsewhere.CertificateFile());
    EXPECT_TRUE(Fails().contains(QStringLiteral("no se pudo verificar el certificado del servidor"))) << Fails().toStdString();

    // A pin file that cannot be read must stop the call with its own message, not count as having
    // no pin.
    FConnection.SetPinnedCertificateFile(FHome.Path() + QStringLiteral("/no-existe.pem"));
    EXPECT_TRUE(Fails().contains(QStringLiteral("No se pudo leer el certificado fijado"))) << Fails().toStdString();
}

TEST_F(RemoteTls, PlainClientToATlsOnlyServerIsRefused)
{
    TRemoteServerOptions o;
    // Plain loopback is served by default, so this flag alone causes the refusal below.
    o.RequireTls = true;
    Serve(o);
    FConnection.SetTlsMode(TTlsMode::Never);
    EXPECT_EQ(Fails(), QStringLiteral("El servidor remoto exige una conexión cifrada (TLS)."));

    // The same server still serves a TLS client.
    TRemoteConnection tls;
    tls.ServerName = FProgId;
    tls.SetTlsMode(TTlsMode::Always);
    tls.SetPinnedCertificateFile(FCert.CertificateFile());
    std::vector<Variant> none;
    EXPECT_TRUE(tls.Call(QStringLiteral("Peer"), none)[2].ToBool());
}

TEST_F(RemoteTls, ARefusalWhenAcceptedReachesATlsClientOverTls)
{
    TRemoteServerOptions o;
    o.MaxConnectionsPerPeer = 1;
    Serve(o);
    FConnection.SetTlsMode(TTlsMode::Always);
    FConnection.SetPinnedCertificateFile(FCert.CertificateFile());
    EXPECT_TRUE(Peer()[2].ToBool()); // holds the one connection of 127.0.0.1

    TRemoteConnection second;
    second.ServerName = FProgId;
    second.SetTlsMode(TTlsMode::Always);
    second.SetPinnedCertificateFile(FCert.CertificateFile());
    try {
        std::vector<Variant> none;
        second.Call(QStringLiteral("Peer"), none);
        ADD_FAILURE() << "served over the cap";
    } catch (const ERemoteError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("El servidor atiende ya 1 conexiones desde 127.0.0.1: cierre alguna antes de abrir otra."));
    }
    // A plain client over the cap still reads it in plain TCP.
    TRawClient plain;
    ASSERT_TRUE(plain.Connect(FServer->Port()));
    ASSERT_TRUE(plain.Send(CallFrame(QStringLiteral("Peer"), {})));
    const auto reply = plain.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->Message.startsWith(QStringLiteral("El servidor atiende ya 1 conexiones"))) << reply->Message.toStdString();
}

TEST_F(RemoteTls, TlsClientToAServerWithoutCertificateFails)
{
    Serve({}, false);
    FConnection.SetTlsMode(TTlsMode::Always);
    // Bounds the wait for a handshake that the server will not complete.
    FConnection.SetConnectTimeoutMs(5000);
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_TRUE(Fails().startsWith(QStringLiteral("No se pudo conectar con el servidor remoto"))) << Fails().toStdString();
    EXPECT_FALSE(FConnection.Connected());
}

TEST_F(RemoteTls, ADualStackListenerStillServesPlainLoopbackClients)
{
    TRemoteServerOptions o;
    o.Address = QHostAddress::Any; // loopback peers arrive as ::ffff:127.0.0.1
    Serve(o);
    const Variant peer = Peer();
    // The mapped address must still count as loopback, otherwise the default options would refuse
    // this plain client.
    EXPECT_TRUE(peer[1].ToBool()) << peer[0].ToString().toStdString();
    EXPECT_FALSE(peer[2].ToBool());
}

// Over the machine's own non-loopback address the server sees a remote peer.
class RemoteTlsNonLoopback : public RemoteTls {
protected:
    // The address is looked up first, since without one there is nothing to set up.
    void SetUp() override
    {
        FAddress = OwnNonLoopbackAddress();
        if (FAddress.isNull())
            GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
        RemoteTls::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        FRemoteCert = std::make_unique<TThrowawayCertificate>(QStringList{FAddress.toString()});
        ASSERT_TRUE(FRemoteCert->Ok());
    }
    // Like Serve, but bound to FAddress. A client on the same machine that connects there also has
    // FAddress as its source, so the server takes it for a remote peer.
    quint16 ServeRemote(bool pBoAllowPlain)
    {
        TRemoteServerOptions o;
        o.Address = FAddress;
        o.AllowPlainRemote = pBoAllowPlain;
        o.CertificateFile = FRemoteCert->CertificateFile();
        o.PrivateKeyFile = FRemoteCert->KeyFile();
        FServer = std::make_unique<TRemoteServer>(FakeFactory(), o);
        const quint16 port = FServer->Listen();
        At(FAddress.toString(), port);
        return port;
    }

    QHostAddress FAddress;
    std::unique_ptr<TThrowawayCertificate> FRemoteCert;
};

TEST_F(RemoteTlsNonLoopback, TlsIsUsedAndPlainIsRefused)
{
    ServeRemote(false);
    // Tls=auto picks TLS for a host that is not loopback.
    FConnection.SetPinnedCertificateFile(FRemoteCert->CertificateFile());
    EXPECT_TRUE(Peer().Identical(Variant::ArrayOf({Variant(FAddress.toString()), Variant(false), Variant(true)})));
    EXPECT_TRUE(FConnection.Encrypted());
    // Ends the encrypted connection, so that the next call has to open a new one in the mode set
    // below.
    FConnection.Close();

    // Created after the accepted call, so that it holds messages from the refused one onwards.
    TLogCapture log;
    FConnection.SetTlsMode(TTlsMode::Never);
    EXPECT_EQ(Fails(), QStringLiteral("El servidor remoto exige una conexión cifrada (TLS) desde %1.").arg(FAddress.toString()));
    EXPECT_TRUE(log.Contains(QStringLiteral("plain TCP from a non-loopback peer")));
}

TEST_F(RemoteTlsNonLoopback, PlainOnlyWhenTheServerAllowsItExplicitly)
{
    ServeRemote(true);
    // No pin is set, as plain TCP involves no certificate. The third element of the answer is
    // false although the server has one.
    FConnection.SetTlsMode(TTlsMode::Never);
    EXPECT_TRUE(Peer().Identical(Variant::ArrayOf({Variant(FAddress.toString()), Variant(false), Variant(false)})));
    EXPECT_FALSE(FConnection.Encrypted());
}

} // namespace
