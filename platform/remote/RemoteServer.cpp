#include "RemoteServer.h"

#include "BlockingChannel_p.h"
#include "RemoteError.h"
#include "RemoteFrame.h"
#include "RemoteLog_p.h"
#include "SessionDispatch_p.h"
#include "PeerPolicy.h"
#include "SocketPeek_p.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace zafiro::remote {

namespace {

constexpr quint8 kTlsHandshakeByte = 0x16;
// How long a refused or faulty connection is drained after the error reply, so that the
// reply is not lost to a reset caused by unread input.
constexpr int kLingerMs = 2000;

// Hands accepted descriptors to the accept loop instead of making sockets on the accept
// thread: each connection's socket must be created on the thread that serves it.
class TAcceptor : public QTcpServer {
public:
    std::vector<qintptr> Pending;

protected:
    void incomingConnection(qintptr pFd) override { Pending.push_back(pFd); }
};

QByteArray ReadPem(const QString& pStFile, const char* pChWhat)
{
    QFile f(pStFile);
    if (!f.open(QIODevice::ReadOnly))
        throw core::Exception(QStringLiteral("No se pudo leer el %1 del servidor remoto: %2.")
                                  .arg(QString::fromLatin1(pChWhat), pStFile));
    return f.readAll();
}

} // namespace

struct TRemoteServer::Private {
    struct TConnection {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };

    TSessionFactory Factory;
    TRemoteServerOptions Options;
    qint64 MaxFrame = kDefaultMaxFrameBytes;
    QSslCertificate Certificate;
    QSslKey Key;
    bool HasTls = false;
    TPeerPolicy Policy;

    std::atomic<bool> Stopping{false};
    std::atomic<quint16> Port{0};
    std::atomic<int> Live{0};
    std::thread AcceptThread;
    std::mutex Mutex; // guards Connections and PerPeer
    std::list<TConnection> Connections;
    QHash<QString, int> PerPeer; // connections being served, by peer address

    void LoadTls();
    void AcceptLoop(std::promise<quint16>& pReady);
    void Reap(bool pBoAll);
    void Serve(qintptr pFd);
    void ServeSession(TBlockingChannel& pChannel, const TPeerInfo& pPeer);
    void SendError(TBlockingChannel& pChannel, const QString& pStMessage);
    void Refuse(TBlockingChannel& pChannel, const QString& pStMessage);
    // The reason to refuse a connection just accepted from pAddress; empty to serve it.
    QString RefusalAtAccept(const QHostAddress& pAddress, const QString& pStPeer);
    void RefuseAtAccept(qintptr pFd, const QString& pStMessage);
    int FirstFrameMs() const { return Options.FirstFrameTimeoutMs > 0 ? Options.FirstFrameTimeoutMs : Options.IdleTimeoutMs; }
    QString FirstFrameLate() const
    {
        return QStringLiteral("No llegó ninguna llamada en %1 segundos: el servidor cierra la conexión.").arg(FirstFrameMs() / 1000.0);
    }
};

QString TRemoteServer::Private::RefusalAtAccept(const QHostAddress& pAddress, const QString& pStPeer)
{
    if (Options.MaxConnections > 0 && Live.load() >= Options.MaxConnections) {
        qCWarning(lcRemote) << "Connection refused: limit of" << Options.MaxConnections << "connections reached";
        return QStringLiteral("El servidor atiende ya el máximo de %1 conexiones: intente más tarde.").arg(Options.MaxConnections);
    }
    if (Options.MaxConnectionsPerPeer > 0 && PerPeer.value(pStPeer) >= Options.MaxConnectionsPerPeer) {
        qCWarning(lcRemote).noquote() << "Connection from" << pStPeer << "refused: limit of" << Options.MaxConnectionsPerPeer
                                      << "connections per address reached";
        return QStringLiteral("El servidor atiende ya %1 conexiones desde %2: cierre alguna antes de abrir otra.")
            .arg(Options.MaxConnectionsPerPeer)
            .arg(pStPeer);
    }
    // Without a certificate, a peer off loopback can only be served in plain TCP, and only
    // when that is allowed; there is no need to wait for its first byte to know.
    const bool loopback = TPeerPolicy::IsLoopback(pAddress);
    if (!HasTls && ((!loopback && !Options.AllowPlainRemote) || Options.RequireTls)) {
        qCWarning(lcRemote).noquote() << "Connection from" << pStPeer << "refused: TLS is required and the server has no certificate";
        return QStringLiteral("El servidor remoto exige una conexión cifrada (TLS) desde %1 y no tiene certificado.").arg(pStPeer);
    }
    return {};
}

void TRemoteServer::Private::RefuseAtAccept(qintptr pFd, const QString& pStMessage)
{
    QByteArray frame;
    try {
        frame = TRemoteFrame::MakeError(pStMessage).EncodeFrame(MaxFrame);
    } catch (const std::exception&) {
    }
    AnswerAndCloseDescriptor(pFd, frame);
}

void TRemoteServer::Private::LoadTls()
{
    HasTls = false;
    if (Options.CertificateFile.isEmpty() && Options.PrivateKeyFile.isEmpty())
        return;
    if (Options.CertificateFile.isEmpty() || Options.PrivateKeyFile.isEmpty())
        throw core::Exception(QStringLiteral("El servidor remoto necesita a la vez el certificado y la clave privada."));
    const auto certs = QSslCertificate::fromData(ReadPem(Options.CertificateFile, "certificado"), QSsl::Pem);
    if (certs.isEmpty() || certs.first().isNull())
        throw core::Exception(QStringLiteral("El archivo %1 no contiene un certificado PEM válido.").arg(Options.CertificateFile));
    const QByteArray keyPem = ReadPem(Options.PrivateKeyFile, "clave privada");
    QSslKey key;
    for (QSsl::KeyAlgorithm alg : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyPem, alg, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        throw core::Exception(QStringLiteral("El archivo %1 no contiene una clave privada PEM válida.").arg(Options.PrivateKeyFile));
    Certificate = certs.first();
    Key = key;
    HasTls = true;
}

void TRemoteServer::Private::AcceptLoop(std::promise<quint16>& pReady)
{
    TAcceptor acceptor;
    acceptor.setMaxPendingConnections(64);
    if (!acceptor.listen(Options.Address, Options.Port)) {
        pReady.set_exception(std::make_exception_ptr(core::Exception(
            QStringLiteral("No se pudo abrir el servidor remoto en %1:%2: %3")
                .arg(Options.Address.toString())
                .arg(Options.Port)
                .arg(acceptor.errorString()))));
        return;
    }
    Port = acceptor.serverPort();
    pReady.set_value(acceptor.serverPort());

    while (!Stopping.load()) {
        acceptor.waitForNewConnection(100);
        for (qintptr fd : acceptor.Pending) {
            const QHostAddress address = PeerAddressOf(fd);
            const QString peer = address.toString();
            std::lock_guard lock(Mutex);
            const QString refusal = RefusalAtAccept(address, peer);
            if (!refusal.isEmpty()) {
                RefuseAtAccept(fd, refusal);
                continue;
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            ++Live;
            ++PerPeer[peer];
            Connections.push_back({std::thread([this, fd, done, peer] {
                                       Serve(fd);
                                       {
                                           std::lock_guard l(Mutex);
                                           if (--PerPeer[peer] <= 0)
                                               PerPeer.remove(peer);
                                       }
                                       --Live;
                                       done->store(true);
                                   }),
                                   done});
        }
        acceptor.Pending.clear();
        Reap(false);
    }
    acceptor.close();
}

void TRemoteServer::Private::Reap(bool pBoAll)
{
    std::list<TConnection> finished;
    {
        std::lock_guard lock(Mutex);
        for (auto it = Connections.begin(); it != Connections.end();) {
            if (pBoAll || it->Done->load()) {
                finished.push_back(std::move(*it));
                it = Connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        c.Thread.join();
}

void TRemoteServer::Private::SendError(TBlockingChannel& pChannel, const QString& pStMessage)
{
    try {
        pChannel.Write(TRemoteFrame::MakeError(pStMessage).EncodeFrame(MaxFrame),
                       TBlockingChannel::DeadlineAfter(1000), nullptr);
    } catch (const std::exception&) {
        // best effort: the connection is being closed anyway
    }
}

void TRemoteServer::Private::Refuse(TBlockingChannel& pChannel, const QString& pStMessage)
{
    SendError(pChannel, pStMessage);
    pChannel.Linger(kLingerMs, &Stopping);
}

void TRemoteServer::Private::Serve(qintptr pFd)
{
    quint8 first = 0;
    const TPeekResult peek = PeekFirstByte(pFd, TBlockingChannel::DeadlineAfter(FirstFrameMs()), Stopping, first);
    if (peek == TPeekResult::Timeout) {
        qCInfo(lcRemote).noquote() << "Connection from" << PeerAddressOf(pFd).toString() << "closed: nothing sent in time";
        RefuseAtAccept(pFd, FirstFrameLate());
        return;
    }
    if (peek != TPeekResult::Byte) {
        CloseDescriptor(pFd);
        return;
    }
    const bool tls = first == kTlsHandshakeByte;
    std::unique_ptr<QTcpSocket> socket = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(pFd)) {
        qCWarning(lcRemote) << "Connection dropped: cannot adopt the socket:" << socket->errorString();
        CloseDescriptor(pFd);
        return;
    }
    TBlockingChannel channel(std::move(socket));
    QTcpSocket& s = channel.Socket();
    const QHostAddress peerAddress = s.peerAddress();
    TPeerInfo peer;
    peer.Address = peerAddress.toString();
    peer.Loopback = TPeerPolicy::IsLoopback(peerAddress);
    peer.Encrypted = tls;

    switch (Policy.Decide(peerAddress, tls)) {
    case TPeerDecision::Serve:
        break;
    case TPeerDecision::RefuseNoCertificate:
        // Nothing can be said to a client that waits for a TLS handshake.
        qCWarning(lcRemote).noquote() << "Connection from" << peer.Address
                                      << "refused: TLS requested but the server has no certificate";
        return;
    case TPeerDecision::RefusePlainRemote:
        qCWarning(lcRemote).noquote() << "Connection from" << peer.Address
                                      << "refused: plain TCP from a non-loopback peer; TLS is required";
        Refuse(channel, QStringLiteral("El servidor remoto exige una conexión cifrada (TLS) desde %1.").arg(peer.Address));
        return;
    case TPeerDecision::RefusePlainRequired:
        qCWarning(lcRemote).noquote() << "Connection from" << peer.Address << "refused: plain TCP; TLS is required";
        Refuse(channel, QStringLiteral("El servidor remoto exige una conexión cifrada (TLS)."));
        return;
    }
    if (tls) {
        auto& ssl = static_cast<QSslSocket&>(s);
        QSslConfiguration conf = ssl.sslConfiguration();
        conf.setLocalCertificate(Certificate);
        conf.setPrivateKey(Key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves by logging in
        conf.setProtocol(QSsl::TlsV1_2OrLater);
        ssl.setSslConfiguration(conf);
        ssl.startServerEncryption();
        if (!ssl.waitForEncrypted(Options.HandshakeTimeoutMs > 0 ? Options.HandshakeTimeoutMs : -1)) {
            qCWarning(lcRemote).noquote() << "Connection from" << peer.Address
                                          << "dropped: TLS handshake failed:" << ssl.errorString();
            return;
        }
    }
    qCDebug(lcRemote).noquote() << "Connection from" << peer.Address << (tls ? "(TLS)" : "(plain)");
    ServeSession(channel, peer);
    qCDebug(lcRemote).noquote() << "Connection from" << peer.Address << "closed";
}

void TRemoteServer::Private::ServeSession(TBlockingChannel& pChannel, const TPeerInfo& pPeer)
{
    std::unique_ptr<IServerSession> session;
    try {
        session = Factory(pPeer);
    } catch (const std::exception& e) {
        qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "refused: session not created:" << e.what();
        Refuse(pChannel, QStringLiteral("El servidor no pudo iniciar la sesión."));
        return;
    }
    if (!session) {
        qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "refused by the session factory";
        Refuse(pChannel, QStringLiteral("El servidor rechazó la sesión."));
        return;
    }

    for (bool firstCall = true;; firstCall = false) {
        QByteArray body;
        TRemoteFrame call;
        try {
            const qint64 max = session->Authenticated() ? MaxFrame
                                                        : std::min(MaxFrame, TRemoteFrame::EffectiveMaxFrameBytes(
                                                                                 Options.MaxFrameBytesBeforeLogin));
            const TIoResult r = pChannel.ReadFrame(body, max,
                                                   TBlockingChannel::DeadlineAfter(firstCall ? FirstFrameMs() : Options.IdleTimeoutMs),
                                                   Options.BodyTimeoutMs, &Stopping);
            if (r == TIoResult::Timeout) {
                qCInfo(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed: idle or stalled";
                Refuse(pChannel, firstCall ? FirstFrameLate()
                                           : QStringLiteral("La conexión se cerró por inactividad (%1 minutos sin llamadas).")
                                                 .arg(Options.IdleTimeoutMs / 60000.0));
            }
            if (r != TIoResult::Ok)
                break;
            call = TRemoteFrame::DecodeBody(body, Options.MaxValuesPerFrame);
            QByteArray().swap(body); // not held while the call runs
        } catch (const ERemoteError& e) {
            qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed:" << e.Message();
            Refuse(pChannel, e.Message());
            break;
        }
        if (call.Kind != TFrameKind::Call) {
            qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed: a message other than a call";
            Refuse(pChannel, QStringLiteral("Mensaje remoto inválido: se esperaba una llamada."));
            break;
        }

        const QByteArray out = EncodeReply(InvokeCall(*session, std::move(call)), MaxFrame);
        if (pChannel.Write(out, TBlockingChannel::DeadlineAfter(Options.BodyTimeoutMs), &Stopping) != TIoResult::Ok)
            break;
    }
    session.reset(); // on this thread, which may own the session's database connection
}

TRemoteServer::TRemoteServer(TSessionFactory pFactory, TRemoteServerOptions pOptions) : d(std::make_unique<Private>())
{
    d->Factory = std::move(pFactory);
    d->Options = std::move(pOptions);
    d->MaxFrame = TRemoteFrame::EffectiveMaxFrameBytes(d->Options.MaxFrameBytes);
}

TRemoteServer::~TRemoteServer()
{
    Close();
}

quint16 TRemoteServer::Listen()
{
    if (d->AcceptThread.joinable())
        throw core::Exception(QStringLiteral("El servidor remoto ya está escuchando en el puerto %1.").arg(d->Port.load()));
    if (!d->Factory)
        throw core::Exception(QStringLiteral("El servidor remoto no tiene fábrica de sesiones."));
    d->LoadTls();
    d->Policy.HasCertificate = d->HasTls;
    d->Policy.AllowPlainRemote = d->Options.AllowPlainRemote;
    d->Policy.RequireTls = d->Options.RequireTls;
    if (!d->HasTls && !d->Options.Address.isLoopback() && !d->Options.AllowPlainRemote)
        qCWarning(lcRemote).noquote() << "Listening on" << d->Options.Address.toString()
                                      << "without a certificate: only loopback clients will be served";
    d->Stopping = false;
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    d->AcceptThread = std::thread([this, &ready] { d->AcceptLoop(ready); });
    try {
        return port.get();
    } catch (...) {
        d->AcceptThread.join();
        throw;
    }
}

void TRemoteServer::Close()
{
    d->Stopping = true;
    if (d->AcceptThread.joinable())
        d->AcceptThread.join();
    d->Reap(true);
    d->Port = 0;
}

quint16 TRemoteServer::Port() const
{
    return d->Port.load();
}

int TRemoteServer::ConnectionCount() const
{
    return d->Live.load();
}

} // namespace zafiro::remote
