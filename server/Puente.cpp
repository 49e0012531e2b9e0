#include "server/Puente.h"

#include "platform/core/Exceptions.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"
#include "server/ServerLog.h"

namespace zafiro::server {

struct TPuente::Private {
    std::unique_ptr<remote::TRemoteConnection> Conexion;
    QString StDestino; // for messages
};

TPuente::TPuente() : d(std::make_unique<Private>()) {}

TPuente::~TPuente() = default;

namespace {

// A connection to the server text given by Set_Appserver (see Puente.h).
std::unique_ptr<remote::TRemoteConnection> Conectar(const QString& pStServidor)
{
    auto c = std::make_unique<remote::TRemoteConnection>();
    const QString servidor = pStServidor.trimmed();
    if (servidor.contains(QStringLiteral("://")) || servidor.contains(QLatin1Char(':'))) {
        const QString texto = servidor.contains(QStringLiteral("://")) ? servidor : QStringLiteral("tcp://") + servidor;
        const remote::TRemoteEndpoint destino = remote::TRemoteEndpoint::Parse(texto, QString()); // refuses bad text
        if (destino.Kind != remote::TRemoteEndpoint::TKind::Tcp)
            throw core::Exception(QStringLiteral("El puente solo reenvía a un servidor TCP (tcp://equipo:puerto)."));
        // A class of its own per destination, so that the registry resolves exactly it.
        const QString clase = QStringLiteral("ZNmCtpliBD.Destino/") + destino.ToString();
        remote::TClassRegistry::Instance().RegisterClass(clase, QString(), destino.ToString());
        c->ServerName = clase;
    } else {
        c->ComputerName = servidor;
        c->ServerGUID = QString::fromLatin1(remote::kRemoteDataModuleGuid);
        c->ServerName = QString::fromLatin1(remote::kRemoteDataModuleProgId);
    }
    return c;
}

} // namespace

core::Variant TPuente::Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs)
{
    if (pStMethod.compare(QStringLiteral("Set_Appserver"), Qt::CaseInsensitive) == 0) {
        if (pArgs.size() < 2 || !pArgs[0].IsText() || !pArgs[1].IsText())
            throw core::Exception(QStringLiteral("Set_Appserver espera dos textos: el protocolo y el servidor."));
        d->Conexion.reset();
        d->Conexion = Conectar(pArgs[1].RawText());
        d->StDestino = pArgs[1].RawText().trimmed();
        d->Conexion->Open();
        qCInfo(lcServer).noquote() << "Bridge forwards to" << d->Conexion->Endpoint() << "protocol" << pArgs[0].RawText();
        return core::Variant();
    }
    if (!d->Conexion)
        throw core::Exception(QStringLiteral("El puente no sabe a qué servidor reenviar %1: llame antes a "
                                             "Set_Appserver(protocolo, servidor).")
                                  .arg(pStMethod));
    return d->Conexion->Call(pStMethod, pArgs);
}

remote::TSessionFactory TPuente::Fabrica()
{
    return [](const remote::TPeerInfo&) -> std::unique_ptr<remote::IServerSession> { return std::make_unique<TPuente>(); };
}

} // namespace zafiro::server
