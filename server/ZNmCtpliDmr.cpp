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

const QHash<QString, TMetodo>& Metodos()
{
    static const QHash<QString, TMetodo> m = {
        {QString::fromLatin1(remote::kGetRecordsMethod), &AbrirProveedor},
        {QStringLiteral("IniciarSesion"), &IniciarSesion},
        {QStringLiteral("ProgramLogin"), &ProgramLogin},
        {QStringLiteral("Procesar"), &Procesar},
        {QStringLiteral("Generic"), &Generic},
        {QStringLiteral("BuscarFechaServidor"), &BuscarFechaServidor},
        {QStringLiteral("EjecutarSQL"), &EjecutarSQL},
        {QStringLiteral("DiviPol"), &DiviPol},
        {QStringLiteral("Set_Appserver"), &SetAppserver},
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
    // A user deactivated or removed from the company, or an expired ticket, ends the
    // session at its next call; the logins and the bridge's greeting need none.
    if (it.value() != &IniciarSesion && it.value() != &ProgramLogin && it.value() != &SetAppserver)
        FSesion->RevisarSesion();
    return it.value()(*FSesion, pArgs);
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
