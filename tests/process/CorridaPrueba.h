#pragma once
// Support of the run's tests: a zafiro-appserver process with a servidor.ini of the
// test's own, reached as the remote data module, and the session globals filled as the
// base form fills them once the server has started the session.
#include "contracts/GlobalesSesion.h"
#include "platform/remote/ClassRegistry.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <QFile>

namespace zafiro::test {

// Starts "serve" on pBase with pIni as servidor.ini and makes it the remote data
// module's endpoint (the caller clears the override).
inline std::unique_ptr<TProcesoServidor> ServidorDelModulo(const TBasePrueba& pBase, const QByteArray& pIni)
{
    const QString ini = pBase.Carpeta() + QStringLiteral("/servidor.ini");
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pIni);
    f.close();
    QStringList args = pBase.ArgumentosServir();
    args[args.size() - 1] = ini;
    auto servidor = std::make_unique<TProcesoServidor>(args);
    remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId),
                                                           servidor->Endpoint());
    return servidor;
}

// The session globals from the output array of IniciarSesion; protocol DCOM to the
// remote data module on this workstation.
inline void GlobalesDeSesion(const Variant& pSalida)
{
    using namespace suite;
    gStAliasCnx = QStringLiteral("ZAFIRO");
    gStCodiUsua = pSalida[0].ToString();
    gStPassUsua = pSalida[1].ToString();
    gStTipoUsuario = pSalida[2].ToString();
    gStCodiEmpr = pSalida[3].ToString();
    gStDirIP = pSalida[4].ToString();
    gInSessionID = pSalida[5].ToInt();
    gStNombProg = kProg;
    gStProtocolo = QStringLiteral("DCOM");
    gStParSrv = QStringLiteral("127.0.0.1");
    gStServerGUID = QString::fromLatin1(server::kRemoteDataModuleGuid);
    gStServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
}

} // namespace zafiro::test
