#include "RemoteServer.h"

#include "BlockingChannel_p.h"
#include "DecodeBudget.h"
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
#include <algorithm>
#include <chrono>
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
// A connection refused when accepted is answered in its own protocol: its first byte and
// a TLS handshake are awaited this long, by at most kMaxRefusing threads at once.
constexpr int kRefusalWaitMs = 5000;
constexpr int kMaxRefusing = 16;
// Reading a frame may take this many times its length in memory (its values decoded),
// and its first kDecodeFreeBytes do not draw on the server's shared budget.
constexpr qint64 kDecodeBytesPerFrameByte = 4;
constexpr qint64 kDecodeFreeBytes = 64 * 1024;
// What a connection's socket takes from the system ahead of the reader: without a bound
// it would pull a whole frame into memory before its length is weighed.
constexpr qint64 kSocketReadBuffer = 256 * 1024;

// Hands accepted descriptors to the accept loop instead of making sockets on the accept
// thread: each connection's socket must be created on the thread that serves it.
class TAcceptor : public QTcpServer {
public:
    // Bare descriptors that no object owns: whoever takes one must see that it gets closed.
    std::vector<qintptr> Pending;

protected:
    void incomingConnection(qintptr pFd) override { Pending.push_back(pFd); }
};

// Only the opening is checked here. An empty file comes back as empty bytes, which the caller then
// rejects as invalid PEM.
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
    // What the accept loop and a connection's thread share about that connection.
    struct TLink {
        QString Peer;
        std::chrono::steady_clock::time_point Since = std::chrono::steady_clock::now();
        bool Refusal = false;               // refused when accepted, being answered; not counted
        std::atomic<bool> Stop{false};      // end it: the server closes, or it gives its slot away
        std::atomic<bool> GaveWay{false};   // its slot went to a newcomer
        std::atomic<bool> LoggedIn{false};  // its session says it is authenticated
        std::atomic<bool> Waiting{false};   // waiting for its next call, not running one
        std::atomic<bool> Done{false};
    };
    struct TConnection {
        std::thread Thread;
        std::shared_ptr<TLink> Link;
    };
    // Why a connection just accepted is refused; empty Message to serve it.
    struct TRefusal {
        QString Message;
        bool InItsProtocol = false; // answered over TLS when the client speaks it
    };

    TSessionFactory Factory;
    TRemoteServerOptions Options;
    qint64 MaxFrame = kDefaultMaxFrameBytes;
    QSslCertificate Certificate;
    QSslKey Key;
    bool HasTls = false;
    TPeerPolicy Policy;
    std::unique_ptr<TDecodeBudget> Budget; // null: no shared bound

    std::atomic<bool> Stopping{false};
    std::atomic<quint16> Port{0};
    std::atomic<int> Live{0};
    std::atomic<int> Refusing{0};
    std::thread AcceptThread;
    std::mutex Mutex; // guards Connections and PerPeer
    std::list<TConnection> Connections;
    QHash<QString, int> PerPeer; // connections being served, by peer address

    void LoadTls();
    void AcceptLoop(std::promise<quint16>& pReady);
    void Reap(bool pBoAll);
    // Runs the connection (or, for a refusal, its answer) on a thread of its own. Mutex held.
    void Start(qintptr pFd, std::shared_ptr<TLink> pLink, const QString& pStRefusal = QString());
    void Serve(qintptr pFd, TLink& pLink);
    void ServeSession(TBlockingChannel& pChannel, const TPeerInfo& pPeer, TLink& pLink, const QDeadlineTimer& pFirstDeadline);
    bool StartTls(QSslSocket& pSocket, int pInTimeoutMs, const QString& pStPeer);
    bool SendError(TBlockingChannel& pChannel, const QString& pStMessage);
    void Refuse(TBlockingChannel& pChannel, const QString& pStMessage, const TLink& pLink);
    // Called with Mutex held.
    TRefusal RefusalAtAccept(const QHostAddress& pAddress, const QString& pStPeer);
    bool MakeRoom();
    void RefuseAtAccept(qintptr pFd, const QString& pStMessage);
    void RefuseInItsProtocol(qintptr pFd, const QString& pStMessage, TLink& pLink);
    int FirstFrameMs() const { return Options.FirstFrameTimeoutMs > 0 ? Options.FirstFrameTimeoutMs : Options.IdleTimeoutMs; }
    QString FirstFrameLate() const
    {
        return QStringLiteral("No llegó ninguna llamada en %1 segundos: el servidor cierra la conexión.").arg(FirstFrameMs() / 1000.0);
    }
};

bool TRemoteServer::Private::MakeRoom()
{
    // The slot of a connection that has not logged in and waits for a call goes to the
    // newcomer: the one from the address that holds most such connections, the oldest of
    // them. Logged-in sessions and calls under way are never cut.
    QHash<QString, int> waiting;
    for (const TConnection& c : Connections)
        if (!c.Link->Refusal && !c.Link->LoggedIn && c.Link->Waiting && !c.Link->Stop && !c.Link->Done)
            ++waiting[c.Link->Peer];
    TLink* chosen = nullptr;
    for (const TConnection& c : Connections) {
        TLink* l = c.Link.get();
        if (l->Refusal || l->LoggedIn || !l->Waiting || l->Stop || l->Done)
            continue;
        if (!chosen || waiting.value(l->Peer) > waiting.value(chosen->Peer)
            || (waiting.value(l->Peer) == waiting.value(chosen->Peer) && l->Since < chosen->Since))
            chosen = l;
    }
    if (!chosen)
        return false;
    qCInfo(lcRemote).noquote() << "Connection from" << chosen->Peer << "closed: its slot goes to a new connection (no login)";
    chosen->GaveWay = true;
    chosen->Stop = true;
    return true;
}

TRemoteServer::Private::TRefusal TRemoteServer::Private::RefusalAtAccept(const QHostAddress& pAddress, const QString& pStPeer)
{
    if (Options.MaxConnectionsPerPeer > 0 && PerPeer.value(pStPeer) >= Options.MaxConnectionsPerPeer) {
        qCWarning(lcRemote).noquote() << "Connection from" << pStPeer << "refused: limit of" << Options.MaxConnectionsPerPeer
                                      << "connections per address reached";
        return {QStringLiteral("El servidor atiende ya %1 conexiones desde %2: cierre alguna antes de abrir otra.")
                    .arg(Options.MaxConnectionsPerPeer)
                    .arg(pStPeer),
                true};
    }
    // Without a certificate, a peer off loopback can only be served in plain TCP, and only
    // when that is allowed; there is no need to wait for its first byte to know.
    const bool loopback = TPeerPolicy::IsLoopback(pAddress);
    if (!HasTls && ((!loopback && !Options.AllowPlainRemote) || Options.RequireTls)) {
        qCWarning(lcRemote).noquote() << "Connection from" << pStPeer << "refused: TLS is required and the server has no certificate";
        return {QStringLiteral("El servidor remoto exige una conexión cifrada (TLS) desde %1 y no tiene certificado.").arg(pStPeer), false};
    }
    if (Options.MaxConnections > 0) {
        int leaving = 0;
        for (const TConnection& c : Connections)
            leaving += !c.Link->Refusal && c.Link->GaveWay && !c.Link->Done;
        // Last, so that no one gives way to a newcomer refused anyway.
        if (Live.load() - leaving >= Options.MaxConnections && !MakeRoom()) {
            qCWarning(lcRemote) << "Connection refused: limit of" << Options.MaxConnections << "connections reached";
            return {QStringLiteral("El servidor atiende ya el máximo de %1 conexiones: intente más tarde.").arg(Options.MaxConnections), true};
        }
    }
    return {};
}

// Works on the bare descriptor without a Qt socket, so both the accept thread and a serving thread
// can use it. If the message cannot be encoded, for instance because it exceeds MaxFrame, the
// frame stays empty and the descriptor is still passed on.
void TRemoteServer::Private::RefuseAtAccept(qintptr pFd, const QString& pStMessage)
{
    QByteArray frame;
    try {
        frame = TRemoteFrame::MakeError(pStMessage).EncodeFrame(MaxFrame);
    } catch (const std::exception&) {
    }
    AnswerAndCloseDescriptor(pFd, frame);
}

void TRemoteServer::Private::RefuseInItsProtocol(qintptr pFd, const QString& pStMessage, TLink& pLink)
{
    // A TLS client reads nothing but TLS: its first byte tells, as for a served connection.
    quint8 first = 0;
    const TPeekResult peek = PeekFirstByte(pFd, TBlockingChannel::DeadlineAfter(kRefusalWaitMs), pLink.Stop, first);
    if (peek != TPeekResult::Byte) {
        if (peek == TPeekResult::Timeout)
            RefuseAtAccept(pFd, pStMessage);
        else
            CloseDescriptor(pFd);
        return;
    }
    const bool tls = first == kTlsHandshakeByte && HasTls;
    std::unique_ptr<QTcpSocket> socket = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(pFd)) {
        CloseDescriptor(pFd);
        return;
    }
    TBlockingChannel channel(std::move(socket));
    if (tls && !StartTls(static_cast<QSslSocket&>(channel.Socket()), kRefusalWaitMs, pLink.Peer))
        return;
    Refuse(channel, pStMessage, pLink);
}

void TRemoteServer::Private::LoadTls()
{
    // Stays false until certificate and key have both been parsed. With neither file configured
    // the server runs without TLS; with just one of them it refuses to start.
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
    // QSslKey has to be told the algorithm, so each is tried until one yields a key.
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
            auto link = std::make_shared<TLink>();
            link->Peer = address.toString();
            std::lock_guard lock(Mutex);
            const TRefusal refusal = RefusalAtAccept(address, link->Peer);
            if (refusal.Message.isEmpty()) {
                ++Live;
                ++PerPeer[link->Peer];
                Start(fd, std::move(link));
            } else if (refusal.InItsProtocol && HasTls && Refusing.load() < kMaxRefusing) {
                // Only a few refusals are answered at a time; past them the answer is plain.
                link->Refusal = true;
                ++Refusing;
                Start(fd, std::move(link), refusal.Message);
            } else {
                RefuseAtAccept(fd, refusal.Message);
            }
        }
        acceptor.Pending.clear();
        Reap(false);
    }
    acceptor.close();
}
void TRemoteServer::Private::Start(qintptr pFd, std::shared_ptr<TLink> pLink, const QString& pStRefusal)
{
    TLink* link = pLink.get();
    Connections.push_back({std::thread([this, pFd, link, pStRefusal] {
                               if (link->Refusal) {
                                   RefuseInItsProtocol(pFd, pStRefusal, *link);
                                   --Refusing;
                               } else {
                                   Serve(pFd, *link);
                                   {
                                       std::lock_guard l(Mutex);
                                       if (--PerPeer[link->Peer] <= 0)
                                           PerPeer.remove(link->Peer);
                                   }
                                   --Live;
                               }
                               link->Done = true;
                           }),
                           std::move(pLink)});
}

void TRemoteServer::Private::Reap(bool pBoAll)
{
    std::list<TConnection> finished;
    {
        std::lock_guard lock(Mutex);
        for (auto it = Connections.begin(); it != Connections.end();) {
            if (pBoAll)
                it->Link->Stop = true;
            if (pBoAll || it->Link->Done.load()) {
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

bool TRemoteServer::Private::SendError(TBlockingChannel& pChannel, const QString& pStMessage)
{
    try {
        return pChannel.Write(TRemoteFrame::MakeError(pStMessage).EncodeFrame(MaxFrame), TBlockingChannel::DeadlineAfter(1000), nullptr)
               == TIoResult::Ok;
    } catch (const std::exception&) {
        return false; // best effort: the connection is being closed anyway
    }
}

void TRemoteServer::Private::Refuse(TBlockingChannel& pChannel, const QString& pStMessage, const TLink& pLink)
{
    SendError(pChannel, pStMessage);
    pChannel.Linger(kLingerMs, &pLink.Stop);
}

bool TRemoteServer::Private::StartTls(QSslSocket& pSocket, int pInTimeoutMs, const QString& pStPeer)
{
    QSslConfiguration conf = pSocket.sslConfiguration();
    conf.setLocalCertificate(Certificate);
    conf.setPrivateKey(Key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves by logging in
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    pSocket.setSslConfiguration(conf);
    pSocket.startServerEncryption();
    if (pSocket.waitForEncrypted(pInTimeoutMs > 0 ? pInTimeoutMs : -1))
        return true;
    qCWarning(lcRemote).noquote() << "Connection from" << pStPeer << "dropped: TLS handshake failed:" << pSocket.errorString();
    return false;
}

void TRemoteServer::Private::Serve(qintptr pFd, TLink& pLink)
{
    // Until it logs in, a connection has the first-frame time for the handshake and the
    // whole of its first call, not a fresh limit for each.
    const QDeadlineTimer firstDeadline = TBlockingChannel::DeadlineAfter(FirstFrameMs());
    quint8 first = 0;
    const TPeekResult peek = PeekFirstByte(pFd, firstDeadline, pLink.Stop, first);
    if (peek == TPeekResult::Timeout) {
        qCInfo(lcRemote).noquote() << "Connection from" << pLink.Peer << "closed: nothing sent in time";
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
    socket->setReadBufferSize(kSocketReadBuffer);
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
        Refuse(channel, QStringLiteral("El servidor remoto exige una conexión cifrada (TLS) desde %1.").arg(peer.Address), pLink);
        return;
    case TPeerDecision::RefusePlainRequired:
        qCWarning(lcRemote).noquote() << "Connection from" << peer.Address << "refused: plain TCP; TLS is required";
        Refuse(channel, QStringLiteral("El servidor remoto exige una conexión cifrada (TLS)."), pLink);
        return;
    }
    if (tls) {
        int limit = Options.HandshakeTimeoutMs;
        if (!firstDeadline.isForever())
            limit = int(std::clamp<qint64>(firstDeadline.remainingTime(), 1, limit > 0 ? limit : INT32_MAX));
        if (!StartTls(static_cast<QSslSocket&>(s), limit, peer.Address))
            return;
    }
    qCDebug(lcRemote).noquote() << "Connection from" << peer.Address << (tls ? "(TLS)" : "(plain)");
    ServeSession(channel, peer, pLink, firstDeadline);
    qCDebug(lcRemote).noquote() << "Connection from" << peer.Address << "closed";
}

void TRemoteServer::Private::ServeSession(TBlockingChannel& pChannel, const TPeerInfo& pPeer, TLink& pLink,
                                          const QDeadlineTimer& pFirstDeadline)
{
    std::unique_ptr<IServerSession> session;
    try {
        session = Factory(pPeer);
    } catch (const std::exception& e) {
        qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "refused: session not created:" << e.what();
        Refuse(pChannel, QStringLiteral("El servidor no pudo iniciar la sesión."), pLink);
        return;
    }
    if (!session) {
        qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "refused by the session factory";
        Refuse(pChannel, QStringLiteral("El servidor rechazó la sesión."), pLink);
        return;
    }

    for (bool firstCall = true;; firstCall = false) {
        // Before login every call, body included, comes within the first-frame time: a
        // stranger cannot hold a connection by sending slowly or by calls that need no
        // session. After it, the idle limit runs between calls and a body has its own.
        const bool in = session->Authenticated();
        pLink.LoggedIn = in;
        const qint64 max = in ? MaxFrame : std::min(MaxFrame, TRemoteFrame::EffectiveMaxFrameBytes(Options.MaxFrameBytesBeforeLogin));
        const QDeadlineTimer deadline =
            firstCall ? pFirstDeadline : TBlockingChannel::DeadlineAfter(in ? Options.IdleTimeoutMs : FirstFrameMs());
        TDecodeAllowance allowance(kDecodeBytesPerFrameByte * max, kDecodeFreeBytes, Budget.get());
        QByteArray body;
        TRemoteFrame call;
        QString limit; // a call refused for what reading it would cost
        pLink.Waiting = true;
        try {
            quint32 length = 0;
            TIoResult r = pChannel.ReadFrameLength(length, max, deadline, &pLink.Stop);
            if (r == TIoResult::Ok) {
                const QDeadlineTimer bodyDeadline = in ? TBlockingChannel::DeadlineAfter(Options.BodyTimeoutMs) : deadline;
                try {
                    allowance.Charge(length);
                    r = pChannel.ReadBody(body, length, bodyDeadline, &pLink.Stop);
                } catch (const ERemoteLimit& e) {
                    limit = e.Message();
                    r = pChannel.Discard(length, bodyDeadline, &pLink.Stop);
                }
            }
            pLink.Waiting = false;
            if (r == TIoResult::Timeout) {
                qCInfo(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed: idle or stalled";
                Refuse(pChannel, in ? QStringLiteral("La conexión se cerró por inactividad (%1 minutos sin llamadas).")
                                          .arg(Options.IdleTimeoutMs / 60000.0)
                                    : FirstFrameLate(),
                       pLink);
            } else if (r == TIoResult::Stopped && pLink.GaveWay) {
                SendError(pChannel, QStringLiteral("El servidor está lleno y cerró esta conexión, que no había iniciado sesión, "
                                                   "para atender a otra."));
            }
            if (r != TIoResult::Ok || pLink.Stop)
                break;
            if (limit.isEmpty()) {
                try {
                    call = TRemoteFrame::DecodeBody(body, Options.MaxValuesPerFrame, &allowance);
                } catch (const ERemoteLimit& e) {
                    limit = e.Message();
                }
            }
            QByteArray().swap(body); // not held while the call runs
        } catch (const ERemoteError& e) {
            pLink.Waiting = false;
            qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed:" << e.Message();
            Refuse(pChannel, e.Message(), pLink);
            break;
        }
        if (!limit.isEmpty()) {
            // The frame was read to its end, so the connection can go on.
            qCWarning(lcRemote).noquote() << "Call from" << pPeer.Address << "refused:" << limit;
            if (!SendError(pChannel, limit))
                break;
            continue;
        }
        if (call.Kind != TFrameKind::Call) {
            qCWarning(lcRemote).noquote() << "Connection from" << pPeer.Address << "closed: a message other than a call";
            Refuse(pChannel, QStringLiteral("Mensaje remoto inválido: se esperaba una llamada."), pLink);
            break;
        }

        const QByteArray out = EncodeReply(InvokeCall(*session, std::move(call)), MaxFrame);
        if (pChannel.Write(out, TBlockingChannel::DeadlineAfter(Options.BodyTimeoutMs), &pLink.Stop) != TIoResult::Ok)
            break;
    }
    session.reset(); // on this thread, which may own the session's database connection
}

TRemoteServer::TRemoteServer(TSessionFactory pFactory, TRemoteServerOptions pOptions) : d(std::make_unique<Private>())
{
    d->Factory = std::move(pFactory);
    d->Options = std::move(pOptions);
    d->MaxFrame = TRemoteFrame::EffectiveMaxFrameBytes(d->Options.MaxFrameBytes);
    if (d->Options.DecodeBudgetBytes > 0)
        d->Budget = std::make_unique<TDecodeBudget>(d->Options.DecodeBudgetBytes);
}

TRemoteServer::~TRemoteServer()
{
    Close();
}

quint16 TRemoteServer::Listen()
{
    // The thread stays joinable until Close or a failed start joins it, so this refuses a second
    // Listen but permits one after either.
    if (d->AcceptThread.joinable())
        throw core::Exception(QStringLiteral("El servidor remoto ya está escuchando en el puerto %1.").arg(d->Port.load()));
    if (!d->Factory)
        throw core::Exception(QStringLiteral("El servidor remoto no tiene fábrica de sesiones."));
    // Done before the thread starts: a faulty certificate throws with nothing to undo, and the TLS
    // fields and Policy are only read once threads run, so they need no lock.
    d->LoadTls();
    d->Policy.HasCertificate = d->HasTls;
    d->Policy.AllowPlainRemote = d->Options.AllowPlainRemote;
    d->Policy.RequireTls = d->Options.RequireTls;
    if (!d->HasTls && !d->Options.Address.isLoopback() && !d->Options.AllowPlainRemote)
        qCWarning(lcRemote).noquote() << "Listening on" << d->Options.Address.toString()
                                      << "without a certificate: only loopback clients will be served";
    // Close leaves the flag set, so it must be lowered for a server that listens again.
    d->Stopping = false;
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    // Capturing ready by reference works because port.get() below blocks until AcceptLoop has
    // settled the promise.
    d->AcceptThread = std::thread([this, &ready] { d->AcceptLoop(ready); });
    try {
        return port.get();
    } catch (...) {
        // The loop has already returned. Joining it lets Listen be tried again and keeps the
        // destructor from meeting a joinable thread, which would terminate the program.
        d->AcceptThread.join();
        throw;
    }
}

// Once the accept thread is joined no connection can be added, so Reap sees them all. It waits for
// calls in progress to return, and must not run on a serving thread, which would then join itself.
// Repeating it does no harm.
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
    // 0 until Listen has succeeded and again after Close.
    return d->Port.load();
}

int TRemoteServer::ConnectionCount() const
{
    // Includes connections that have not sent a byte yet and those being drained after a refusal,
    // but not those turned away at accept.
    return d->Live.load();
}

} // namespace zafiro::remote
