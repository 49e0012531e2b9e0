/*
 * Registers the data module and the bridge in the class registry of this process, under their
 * program identifiers, and removes them again by the same two.
 */
#include "server/InProcess.h"

#include "platform/remote/ClassRegistry.h"
#include "server/Puente.h"
#include "server/ServerSettings.h"
#include "server/ZNmCtpliDmr.h"

namespace zafiro::server {

void RegisterInProcessServer(const QString& pStDatabase)
{
    auto ajustes = std::make_shared<TServerSettings>(LoadServerSettings());
    // Replaces the loaded database before either factory is created; the other settings stay as
    // loaded, including the bridge's server list.
    ajustes->StBaseDatos = pStDatabase;
    auto& registro = remote::TClassRegistry::Instance();
    registro.RegisterInProcess(QString::fromLatin1(remote::kRemoteDataModuleProgId), TZNmCtpliDmr::Fabrica(ajustes));
    registro.RegisterInProcess(QString::fromLatin1(remote::kBridgeProgId), TPuente::Fabrica(ajustes->SlServidoresPuente));
}

void UnregisterInProcessServer()
{
    auto& registro = remote::TClassRegistry::Instance();
    registro.Unregister(QString::fromLatin1(remote::kRemoteDataModuleProgId));
    registro.Unregister(QString::fromLatin1(remote::kBridgeProgId));
}

} // namespace zafiro::server
