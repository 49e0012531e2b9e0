#include "RemoteConnection.h"

#include "AddressRotation.h"
#include "BlockingChannel_p.h"
#include "ClassRegistry.h"
#include "RemoteError.h"
#include "RemoteFrame.h"
#include "SessionDispatch_p.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <atomic>
#include <thread>

namespace zafiro::remote {

namespace {

bool IsLoopbackHost(const QString& pStHost)
{
    if (pStHost.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(pStHost);
    return !address.isNull() && address.isLoopback();
}

QString Reason(const QAbstractSocket& pSocket)
{
    switch (pSocket.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexión rechazada");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("servidor no encontrado");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tiempo de espera agotado");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("el servidor cerró la conexión");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("falló la negociación TLS: %1").arg(pSocket.errorString());
    default: return QStringLiteral("error de red: %1").arg(pSocket.errorString());
    }
}

// An unreadable file and a file without a PEM certificate both leave the list empty and end in the
// same error, so a caller may take first() of the result without a check.
QList<QSslCertificate> LoadCertificates(const QString& pStFile, const char* pChWhat)
{
    QFile f(pStFile);
    QList<QSslCertificate> certs;
    if (f.open(QIODevice::ReadOnly))
        certs = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        throw ERemoteError(QStringLiteral("No se pudo leer el %1 %2 (se espera un archivo PEM).")
                               .arg(QString::fromUtf8(pChWhat), pStFile));
    return certs;
}

// Errors that only say the chain does not reach a trusted CA: a pinned certificate is
// the trust anchor instead. A wrong host name, an expired certificate and the like still fail.
bool PinCovers(const QList<QSslError>& pErrors)
{
    // One error outside the list is enough to fail: self-signed alone gives true, self-signed plus
    // expired gives false. An empty list gives true.
    for (const QSslError& e : pErrors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            break;
        default:
            return false;
        }
    }
    return true;
}

// The connection never reached a server: refused, no answer, no such host, no route.
bool Unreachable(const QAbstractSocket& pSocket)
{
    switch (pSocket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return true;
    case QAbstractSocket::SocketTimeoutError: return pSocket.state() != QAbstractSocket::ConnectedState;
    default: return false;
    }
}

class EUnreachable : public ERemoteError {
public:
    using ERemoteError::ERemoteError;
};

} // namespace

struct TRemoteConnection::Private {
    // Unset means that the value from the settings stands. Zero is a real value for the time
    // limits, so it could not serve as the mark for unset.
    std::optional<int> ConnectTimeoutMs, CallTimeoutMs;
    std::optional<TTlsMode> Tls;
    std::optional<QString> CaFile, PinnedFile;

    // Loaded anew at each Open, so a value written only here lasts until then; the optionals above
    // are what survives.
    TRemoteSettings Active;
    TRemoteEndpoint Endpoint;
    bool Open = false;
    bool Encrypted = false;
    std::thread::id Owner;
    std::atomic<bool> Aborted{false}; // set from any thread by Abort()
    // At most one of Session and Channel is set, and Exchange goes in-process whenever Session is
    // not null.
    std::unique_ptr<IServerSession> Session;   // in-process
    std::unique_ptr<TBlockingChannel> Channel; // TCP

    void ApplyOverrides()
    {
        if (ConnectTimeoutMs)
            Active.ConnectTimeoutMs = *ConnectTimeoutMs;
        if (CallTimeoutMs)
            Active.CallTimeoutMs = *CallTimeoutMs;
        if (Tls)
            Active.Tls = *Tls;
        if (CaFile)
            Active.CaFile = *CaFile;
        if (PinnedFile)
            Active.PinnedCertificateFile = *PinnedFile;
    }
    void ConnectTcp();
    void ConnectTcpOne(); // Endpoint at its first address
    TRemoteFrame Exchange(const QString& pStMethod, const TRemoteFrame& pCall, TRemoteConnection& pOwner);
};

// An endpoint of several servers tries them in the turn of AddressRotation.h. Only a
// server that cannot be reached is passed over: one that answers and then fails (its
// certificate, say) fails the connection, as a single server would.
void TRemoteConnection::Private::ConnectTcp()
{
    const TRemoteEndpoint listed = Endpoint;
    if (listed.Addresses.size() <= 1) {
        ConnectTcpOne();
        return;
    }
    TAddressRotation& rotation = TAddressRotation::Instance();
    QStringList failures;
    for (const TTcpAddress& address : rotation.Order(listed.Addresses)) {
        Endpoint = listed.At(address);
        try {
            ConnectTcpOne();
            rotation.MarkAccepted(address);
            return;
        } catch (const EUnreachable& e) {
            rotation.MarkRefused(address);
            failures << e.Message();
        }
    }
    Endpoint = listed;
    throw ERemoteError(QStringLiteral("No se pudo conectar con ninguno de los servidores remotos: %1")
                           .arg(failures.join(QLatin1Char(' '))));
}

void TRemoteConnection::Private::ConnectTcpOne()
{
    const QString where = Endpoint.ToString().mid(6);
    const bool tls = Active.Tls == TTlsMode::Always || (Active.Tls == TTlsMode::Auto && !IsLoopbackHost(Endpoint.Host));
    const int timeout = Active.ConnectTimeoutMs > 0 ? Active.ConnectTimeoutMs : -1;
    auto fail = [&](const QString& pStReason) {
        return ERemoteError(QStringLiteral("No se pudo conectar con el servidor remoto %1 (%2).").arg(where, pStReason));
    };
    // A socket that never reached a server: another server of the office may take the call.
    auto failSocket = [&](const QAbstractSocket& pSocket) -> ERemoteError {
        const ERemoteError e = fail(Reason(pSocket));
        if (Unreachable(pSocket))
            throw EUnreachable(e.Message());
        return e;
    };

    if (!tls) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(Endpoint.Host, Endpoint.Port);
        if (!socket->waitForConnected(timeout))
            throw failSocket(*socket);
        Channel = std::make_unique<TBlockingChannel>(std::move(socket));
        Encrypted = false;
        return;
    }

    if (!QSslSocket::supportsSsl())
        throw fail(QStringLiteral("este equipo no dispone de TLS"));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    if (!Active.CaFile.isEmpty())
        conf.setCaCertificates(LoadCertificates(Active.CaFile, "archivo de autoridades de certificación"));
    QSslCertificate pin;
    if (!Active.PinnedCertificateFile.isEmpty())
        pin = LoadCertificates(Active.PinnedCertificateFile, "certificado fijado").first();

    auto socket = std::make_unique<QSslSocket>();
    QSslSocket* raw = socket.get();
    socket->setSslConfiguration(conf);
    QList<QSslError> errors;
    // Emitted synchronously inside waitForEncrypted on this thread.
    QObject::connect(raw, &QSslSocket::sslErrors, raw, [&errors, &pin, raw](const QList<QSslError>& pErrors) {
        errors = pErrors;
        if (!pin.isNull() && raw->peerCertificate() == pin && PinCovers(pErrors))
            raw->ignoreSslErrors();
    }, Qt::DirectConnection);
    socket->connectToHostEncrypted(Endpoint.Host, Endpoint.Port);
    if (!socket->waitForEncrypted(timeout)) {
        if (!errors.isEmpty() && !(!pin.isNull() && raw->peerCertificate() == pin && PinCovers(errors))) {
            QStringList texts;
            for (const QSslError& e : errors)
                texts << e.errorString();
            throw fail(QStringLiteral("no se pudo verificar el certificado del servidor: %1").arg(texts.join(QStringLiteral("; "))));
        }
        throw failSocket(*socket);
    }
    if (!pin.isNull() && socket->peerCertificate() != pin) {
        socket->abort();
        throw fail(QStringLiteral("el certificado del servidor no es el certificado fijado"));
    }
    QObject::disconnect(raw, &QSslSocket::sslErrors, raw, nullptr);
    Channel = std::make_unique<TBlockingChannel>(std::move(socket));
    Encrypted = true;
}

TRemoteConnection::TRemoteConnection() : d(std::make_unique<Private>()) {}

TRemoteConnection::~TRemoteConnection()
{
    Close();
}

TRemoteConnection::TClassKey TRemoteConnection::ResolutionKey() const
{
    return {ServerGUID, ServerName};
}

// The Open flag is set last, so a throw at any step leaves the connection closed and the next call
// tries again. Settings can be loaded only after the class is resolved, because they are looked up
// by the resolved ProgId, and the overrides follow so that they win.
void TRemoteConnection::Open()
{
    if (d->Open)
        return;
    const TClassKey key = ResolutionKey();
    TRemoteEndpoint endpoint = TClassRegistry::Instance().Resolve(ComputerName, key.Guid, key.ProgId);
    d->Active = TRemoteSettings::Load(endpoint.ProgId);
    d->ApplyOverrides();
    d->Endpoint = std::move(endpoint);
    d->Encrypted = false;

    if (d->Endpoint.Kind == TRemoteEndpoint::TKind::InProcess) {
        TPeerInfo peer;
        peer.Address = QStringLiteral("inproc");
        std::unique_ptr<IServerSession> session = d->Endpoint.Factory(peer);
        if (!session)
            throw ERemoteError(QStringLiteral("El servidor de la clase %1 rechazó la sesión.").arg(d->Endpoint.ProgId));
        d->Session = std::move(session);
    } else {
        d->ConnectTcp();
    }
    // Set at each Open, so after a Close the connection may pass to another thread that opens it.
    d->Owner = std::this_thread::get_id();
    d->Open = true;
}

// Active and Endpoint keep their values: Settings() still shows what was last used, while
// Endpoint() goes by the Open flag and turns empty.
void TRemoteConnection::Close()
{
    d->Open = false;
    d->Session.reset();
    d->Channel.reset(); // aborts the socket
    d->Encrypted = false;
}

bool TRemoteConnection::Connected() const
{
    return d->Open;
}

TRemoteFrame TRemoteConnection::Private::Exchange(const QString& pStMethod, const TRemoteFrame& pCall,
                                                  TRemoteConnection& pOwner)
{
    const qint64 maxFrame = Active.MaxFrameBytes;
    if (Session) {
        QByteArray body = pCall.EncodeBody();
        TRemoteFrame::CheckLength(body.size(), maxFrame);
        TRemoteFrame call = TRemoteFrame::DecodeBody(body, Active.MaxValuesPerFrame);
        QByteArray().swap(body);
        const QByteArray reply = EncodeReply(InvokeCall(*Session, std::move(call)), maxFrame);
        // Read in place: a copy of the body would hold a large reply twice.
        return TRemoteFrame::DecodeBody(QByteArray::fromRawData(reply.constData() + kFrameHeaderBytes, reply.size() - kFrameHeaderBytes),
                                        Active.MaxValuesPerFrame);
    }

    const QByteArray out = pCall.EncodeFrame(maxFrame); // too large: refused, connection kept
    const QDeadlineTimer deadline = TBlockingChannel::DeadlineAfter(Active.CallTimeoutMs);
    auto broken = [&](TIoResult pResult) {
        pOwner.Close();
        if (pResult == TIoResult::Stopped)
            return ERemoteError(QStringLiteral("La llamada a %1 se canceló: la conexión se abortó en el cliente.").arg(pStMethod));
        if (pResult == TIoResult::Timeout)
            return ERemoteError(QStringLiteral("Tiempo de espera agotado: el servidor remoto no respondió a %1 en %2 ms.")
                                    .arg(pStMethod)
                                    .arg(Active.CallTimeoutMs));
        return ERemoteError(QStringLiteral("El servidor remoto cerró la conexión durante la llamada a %1.").arg(pStMethod));
    };
    TIoResult r = Channel->Write(out, deadline, &Aborted);
    if (r != TIoResult::Ok)
        throw broken(r);
    QByteArray body;
    try {
        r = Channel->ReadFrame(body, maxFrame, deadline, 0, &Aborted);
        if (r != TIoResult::Ok)
            throw broken(r);
        return TRemoteFrame::DecodeBody(body, Active.MaxValuesPerFrame);
    } catch (const ERemoteError&) {
        pOwner.Close(); // the stream is out of step; nothing more can be read from it
        throw;
    }
}

core::Variant TRemoteConnection::Call(const QString& pStMethod, std::vector<core::Variant>& pArgs)
{
    // Tested before Open, so that an aborted object does not connect again.
    if (d->Aborted.load())
        throw ERemoteError(QStringLiteral("La llamada a %1 se canceló: la conexión se abortó en el cliente.").arg(pStMethod));
    Open();
    // Open leaves the owner alone when already connected, so a foreign thread is caught here. If
    // the connection was closed, the caller has just become its owner and passes.
    if (d->Owner != std::this_thread::get_id())
        throw ERemoteError(QStringLiteral("La conexión remota pertenece a otro hilo; cada hilo debe abrir la suya."));
    // MakeCall takes the list by value, so pArgs is copied and stays intact if the exchange
    // throws.
    TRemoteFrame reply = d->Exchange(pStMethod, TRemoteFrame::MakeCall(pStMethod, pArgs), *this);
    switch (reply.Kind) {
    case TFrameKind::Error:
        throw ERemoteError(reply.Message);
    case TFrameKind::Reply:
        // The arguments come back by position, so the counts must agree: two sent and three
        // returned closes the connection with pArgs still untouched.
        if (reply.Args.size() != pArgs.size()) {
            Close();
            throw ERemoteError(QStringLiteral("Respuesta inválida del servidor remoto: %1 argumentos en lugar de %2.")
                                   .arg(reply.Args.size())
                                   .arg(pArgs.size()));
        }
        pArgs = std::move(reply.Args);
        return std::move(reply.Result);
    case TFrameKind::Call:
        break;
    }
    Close();
    throw ERemoteError(QStringLiteral("Respuesta inválida del servidor remoto: se esperaba una respuesta."));
}

void TRemoteConnection::Abort()
{
    // Only raises the flag, whose address Exchange hands to the channel's reads and writes. The
    // closing is left to the calling thread, since a Qt socket must not be used from another one.
    d->Aborted.store(true);
}

bool TRemoteConnection::Aborted() const
{
    return d->Aborted.load();
}

TAppServerProxy TRemoteConnection::AppServer()
{
    Open();
    // The proxy calls back into this object, so it must not be used after the connection is
    // destroyed.
    return TAppServerProxy(*this);
}

void TRemoteConnection::SetConnectTimeoutMs(int v)
{
    d->ConnectTimeoutMs = v;
    d->Active.ConnectTimeoutMs = v;
}

void TRemoteConnection::SetCallTimeoutMs(int v)
{
    // Kept as an override for later Opens and written to Active as well, where Exchange reads it
    // afresh for each TCP call.
    d->CallTimeoutMs = v;
    d->Active.CallTimeoutMs = v;
}

void TRemoteConnection::SetTlsMode(TTlsMode pMode)
{
    // Active is left alone, so Settings() goes on showing the mode the current connection was
    // opened with.
    d->Tls = pMode;
}

void TRemoteConnection::SetCaFile(const QString& pStFile)
{
    d->CaFile = pStFile;
}

void TRemoteConnection::SetPinnedCertificateFile(const QString& pStFile)
{
    d->PinnedFile = pStFile;
}

const TRemoteSettings& TRemoteConnection::Settings() const
{
    return d->Active;
}

QString TRemoteConnection::Endpoint() const
{
    return d->Open ? d->Endpoint.ToString() : QString();
}

bool TRemoteConnection::Encrypted() const
{
    return d->Encrypted;
}

core::Variant TAppServerProxy::Call(const QString& pStMethod, std::vector<core::Variant>& pArgs)
{
    return FConnection->Call(pStMethod, pArgs);
}

} // namespace zafiro::remote
