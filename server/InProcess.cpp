#include "server/InProcess.h"

#include "platform/remote/ClassRegistry.h"
#include "server/Puente.h"
#include "server/ServerSettings.h"
#include "server/ZNmCtpliDmr.h"

namespace zafiro::server {

void RegisterServerClasses()
{
    auto& registro = remote::TClassRegistry::Instance();
    registro.RegisterClass(QString::fromLatin1(kRemoteDataModuleProgId), QString::fromLatin1(kRemoteDataModuleGuid));
    registro.RegisterClass(QString::fromLatin1(kBridgeProgId), QString::fromLatin1(kBridgeGuid));
}

void RegisterInProcessServer(const QString& pStDatabase)
{
    auto ajustes = std::make_shared<TServerSettings>(LoadServerSettings());
    ajustes->StBaseDatos = pStDatabase;
    RegisterServerClasses();
    auto& registro = remote::TClassRegistry::Instance();
    registro.RegisterInProcess(QString::fromLatin1(kRemoteDataModuleProgId), TZNmCtpliDmr::Fabrica(ajustes));
    registro.RegisterInProcess(QString::fromLatin1(kBridgeProgId), TPuente::Fabrica(ajustes->SlServidoresPuente));
}

void UnregisterInProcessServer()
{
    auto& registro = remote::TClassRegistry::Instance();
    registro.Unregister(QString::fromLatin1(kRemoteDataModuleProgId));
    registro.Unregister(QString::fromLatin1(kBridgeProgId));
    RegisterServerClasses();
}

} // namespace zafiro::server
