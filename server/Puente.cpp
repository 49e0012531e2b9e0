#include "server/Puente.h"

#include "platform/core/Exceptions.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"
#include "server/InProcess.h"
#include "server/ServerLog.h"

namespace zafiro::server {

namespace {

// Long enough for a server on the other side of a slow link, short enough that a port
// that keeps silent does not hold the client.
constexpr int kMsSaludo = 5000;

// Gives the form in which endpoints are compared, so "SRV01" with port 5000 becomes "srv01:5000".
// The permitted list and the destination must both pass through here, or a difference in case
// would refuse a listed server.
QString Normalizado(const remote::TRemoteEndpoint& pDestino)
{
    return QStringLiteral("%1:%2").arg(pDestino.Host.toLower()).arg(pDestino.Port);
}

} // namespace

struct TPuente::Private {
    QStringList SlPermitidos; // "host:port", host in lower case
    // Null until a Set_Appserver succeeds, and null again after one that fails.
    std::unique_ptr<remote::TRemoteConnection> Conexion;

    remote::TRemoteEndpoint Resolver(const QString& pStServidor) const;
    std::unique_ptr<remote::TRemoteConnection> Conectar(const remote::TRemoteEndpoint& pDestino, bool pBoSaludo) const;
};

TPuente::TPuente(QStringList pSlServidores) : d(std::make_unique<Private>())
{
    for (const QString& s : pSlServidores) {
        const QString texto = s.trimmed();
        if (texto.isEmpty())
            continue;
        d->SlPermitidos << Normalizado(remote::TRemoteEndpoint::Parse(
            texto.contains(QStringLiteral("://")) ? texto : QStringLiteral("tcp://") + texto, QString()));
    }
}

TPuente::~TPuente() = default;

// The endpoint that the server text of Set_Appserver names (see Puente.h).
remote::TRemoteEndpoint TPuente::Private::Resolver(const QString& pStServidor) const
{
    const QString servidor = pStServidor.trimmed();
    remote::TRemoteEndpoint destino;
    if (servidor.contains(QStringLiteral("://")) || servidor.contains(QLatin1Char(':'))) {
        const QString texto = servidor.contains(QStringLiteral("://")) ? servidor : QStringLiteral("tcp://") + servidor;
        destino = remote::TRemoteEndpoint::Parse(texto, QString()); // refuses bad text
        if (destino.Kind != remote::TRemoteEndpoint::TKind::Tcp)
            throw core::Exception(QStringLiteral("El puente solo reenvía a un servidor TCP (tcp://equipo:puerto)."));
    } else {
        destino = remote::TClassRegistry::Instance().Resolve(servidor, QString::fromLatin1(kRemoteDataModuleGuid),
                                                             QString::fromLatin1(kRemoteDataModuleProgId));
        if (destino.Kind == remote::TRemoteEndpoint::TKind::InProcess)
            return destino;
    }
    // Every server of a list must be one of the bridge's: the turn may land on any of them.
    for (const remote::TTcpAddress& a : destino.Addresses)
        if (!SlPermitidos.contains(Normalizado(destino.At(a))))
            throw core::Exception(QStringLiteral("El puente no reenvía a %1: no está entre sus servidores ([Puente] Servidores de "
                                                 "servidor.ini).")
                                      .arg(destino.At(a).ToString()));
    return destino;
}

std::unique_ptr<remote::TRemoteConnection> TPuente::Private::Conectar(const remote::TRemoteEndpoint& pDestino, bool pBoSaludo) const
{
    auto c = std::make_unique<remote::TRemoteConnection>();
    if (pDestino.Kind == remote::TRemoteEndpoint::TKind::InProcess) {
        c->ServerGUID = QString::fromLatin1(kRemoteDataModuleGuid);
        c->ServerName = QString::fromLatin1(kRemoteDataModuleProgId);
    } else {
        // A class of its own per destination, so that the registry resolves exactly it.
        const QString clase = QStringLiteral("ZNmCtpliBD.Destino/") + pDestino.ToString();
        remote::TClassRegistry::Instance().RegisterClass(clase, QString(), pDestino.ToString());
        c->ServerName = clase;
    }
    if (pBoSaludo) {
        c->SetConnectTimeoutMs(kMsSaludo);
        c->SetCallTimeoutMs(kMsSaludo);
    }
    c->Open();
    return c;
}

core::Variant TPuente::Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs)
{
    if (pStMethod.compare(QStringLiteral("Set_Appserver"), Qt::CaseInsensitive) == 0) {
        if (pArgs.size() < 2 || !pArgs[0].IsText() || !pArgs[1].IsText())
            throw core::Exception(QStringLiteral("Set_Appserver espera dos textos: el protocolo y el servidor."));
        d->Conexion.reset();
        const remote::TRemoteEndpoint destino = d->Resolver(pArgs[1].RawText());
        // The greeting runs on a connection with short time limits; the calls that follow
        // (a batch may take long) on one with the usual limits, to the server the greeting
        // reached when the destination lists several (AddressRotation.h).
        remote::TRemoteEndpoint elegido = destino;
        try {
            std::vector<core::Variant> saludo{pArgs[0], pArgs[1]};
            auto conexion = d->Conectar(destino, true);
            conexion->Call(QStringLiteral("Set_Appserver"), saludo);
            if (destino.Kind == remote::TRemoteEndpoint::TKind::Tcp)
                elegido = remote::TRemoteEndpoint::Parse(conexion->Endpoint(), QString());
        } catch (const core::Exception& e) {
            qCWarning(lcServer).noquote() << "Bridge: no greeting from" << destino.ToString();
            throw core::Exception(QStringLiteral("El servidor %1 no respondió como servidor de aplicaciones: %2").arg(destino.ToString(), e.Message()));
        }
        d->Conexion = d->Conectar(elegido, false);
        qCInfo(lcServer).noquote() << "Bridge forwards to" << d->Conexion->Endpoint() << "protocol" << pArgs[0].RawText();
        return core::Variant();
    }
    if (!d->Conexion)
        throw core::Exception(QStringLiteral("El puente no sabe a qué servidor reenviar %1: llame antes a "
                                             "Set_Appserver(protocolo, servidor).")
                                  .arg(pStMethod));
    return d->Conexion->Call(pStMethod, pArgs);
}

remote::TSessionFactory TPuente::Fabrica(QStringList pSlServidores)
{
    // The list is captured by value because the factory outlives this call. Each client gets its
    // own TPuente, so one client's Set_Appserver does not redirect another's calls.
    return [pSlServidores](const remote::TPeerInfo&) -> std::unique_ptr<remote::IServerSession> {
        return std::make_unique<TPuente>(pSlServidores);
    };
}

} // namespace zafiro::server
