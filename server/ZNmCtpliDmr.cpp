#include "server/ZNmCtpliDmr.h"

#include "platform/core/Exceptions.h"
#include "server/Metodos.h"
#include "server/ServerLog.h"
#include "server/Sesion.h"

#include <QHash>

namespace zafiro::server {

namespace {

using TMetodo = core::Variant (*)(TSesion&, TArgumentos&);

// Only the bridge forwards; here the client already reached the data module (a registry
// may point the bridge's class straight at it). It also answers the bridge's greeting, so
// it needs no session and does nothing.
core::Variant SetAppserver(TSesion& pSesion, TArgumentos& pArgs)
{
    Q_UNUSED(pSesion);
    Q_UNUSED(pArgs);
    return core::Variant();
}

struct TMetodoServidor {
    TMetodo Funcion = nullptr;
    // Every method but the two logins and the bridge's greeting needs a session; the
    // refusal names the call so.
    bool BoRequiereSesion = true;
    QString StLlamada;
};

const QHash<QString, TMetodoServidor>& Metodos()
{
    static const QHash<QString, TMetodoServidor> m = {
        {QString::fromLatin1(remote::kGetRecordsMethod), {&AbrirProveedor, true, QStringLiteral("la apertura de un proveedor")}},
        {QStringLiteral("IniciarSesion"), {&IniciarSesion, false, QStringLiteral("IniciarSesion")}},
        {QStringLiteral("ProgramLogin"), {&ProgramLogin, false, QStringLiteral("ProgramLogin")}},
        {QStringLiteral("Procesar"), {&Procesar, true, QStringLiteral("Procesar")}},
        {QStringLiteral("Generic"), {&Generic, true, QStringLiteral("Generic")}},
        {QStringLiteral("BuscarFechaServidor"), {&BuscarFechaServidor, true, QStringLiteral("BuscarFechaServidor")}},
        {QStringLiteral("EjecutarSQL"), {&EjecutarSQL, true, QStringLiteral("EjecutarSQL")}},
        {QStringLiteral("DiviPol"), {&DiviPol, true, QStringLiteral("DiviPol")}},
        {QStringLiteral("Set_Appserver"), {&SetAppserver, false, QStringLiteral("Set_Appserver")}},
    };
    return m;
}

} // namespace

TZNmCtpliDmr::TZNmCtpliDmr(std::shared_ptr<const TServerSettings> pAjustes, remote::TPeerInfo pPeer)
    : FSesion(std::make_unique<TSesion>(std::move(pAjustes), std::move(pPeer)))
{
}

TZNmCtpliDmr::~TZNmCtpliDmr() = default;

core::Variant TZNmCtpliDmr::Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs)
{
    // Method names as the late-bound dispatch knows them: letter case ignored.
    const auto& m = Metodos();
    auto it = m.constFind(pStMethod);
    if (it == m.constEnd()) {
        for (auto i = m.constBegin(); i != m.constEnd(); ++i)
            if (i.key().compare(pStMethod, Qt::CaseInsensitive) == 0)
                it = i;
    }
    if (it == m.constEnd())
        throw core::Exception(QStringLiteral("Método desconocido en el servidor de aplicaciones: \"%1\".").arg(pStMethod));
    const TMetodoServidor& metodo = it.value();
    if (metodo.BoRequiereSesion) {
        // A user deactivated or removed from the company, or an expired ticket, ends the
        // session at its next call.
        FSesion->RevisarSesion();
        FSesion->RequerirSesion(metodo.StLlamada);
    }
    return metodo.Funcion(*FSesion, pArgs);
}

bool TZNmCtpliDmr::Authenticated() const
{
    return FSesion->Usuario().BoAutenticada;
}

remote::TSessionFactory TZNmCtpliDmr::Fabrica(std::shared_ptr<const TServerSettings> pAjustes)
{
    return [pAjustes](const remote::TPeerInfo& pPeer) -> std::unique_ptr<remote::IServerSession> {
        return std::make_unique<TZNmCtpliDmr>(pAjustes, pPeer);
    };
}

} // namespace zafiro::server
