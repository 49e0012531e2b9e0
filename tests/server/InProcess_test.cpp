// The in-process server behind the class registry: the host's embedded default.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"
#include "server/InProcess.h"

namespace zafiro::test {
namespace {

TEST(InProcessTest, ElModuloRemotoYElPuenteRespondenDentroDelProceso)
{
    ScopedSettingsHome home;
    TBasePrueba base(TBackend::SQLite);
    base.Sembrar();
    server::RegisterInProcessServer(base.Location());

    remote::TRemoteConnection directa;
    directa.ServerGUID = QString::fromLatin1(server::kRemoteDataModuleGuid);
    directa.ServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
    directa.Open();
    EXPECT_EQ(directa.Endpoint(), QStringLiteral("inproc"));
    const Variant salida = IniciarSesion(directa);
    EXPECT_EQ(salida[4].ToString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Proveedor(directa, QStringLiteral("DtsGnEmpre"), QString(),
                        {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(int16_t(1)))})[1][0][2].ToString(),
              QStringLiteral("Empresa Uno"));

    // The bridge, asked for this workstation, reaches the same in-process data module.
    remote::TRemoteConnection puente;
    puente.ServerGUID = QString::fromLatin1(server::kBridgeGuid);
    puente.ServerName = QString::fromLatin1(server::kBridgeProgId);
    std::vector<Variant> destino{Variant(QStringLiteral("SOCKET")), Variant(QString())};
    puente.Call(QStringLiteral("Set_Appserver"), destino);
    std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), salida[1].ToString(), 1), Variant::Array(), Variant(QString())};
    EXPECT_EQ(puente.Call(QStringLiteral("ProgramLogin"), login).ToInt(), 0) << login[2].ToString().toStdString();
    std::vector<Variant> ninguno;
    EXPECT_EQ(puente.Call(QStringLiteral("BuscarFechaServidor"), ninguno).BaseType(), core::varDate);

    directa.Close();
    puente.Close();
    server::UnregisterInProcessServer();
    remote::TRemoteConnection sinServidor;
    sinServidor.ServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
    EXPECT_THROW(sinServidor.Open(), remote::ERemoteError);
}

} // namespace
} // namespace zafiro::test
