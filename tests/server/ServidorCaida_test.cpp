// The server process killed with SIGKILL in the middle of a batch: after a restart a
// new run settles the rest; every mark is settled exactly once and none loses its result.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"

#include <thread>

namespace zafiro::test {
namespace {

class ServidorCaidaTest : public ::testing::TestWithParam<TBackend> {};

TEST_P(ServidorCaidaTest, TrasMatarElServidorUnaNuevaCorridaLiquidaElRestoUnaSolaVez)
{
    if (GetParam() == TBackend::PG)
        ZAFIRO_REQUIRE_PG();
    constexpr int kEmpleados = 1500;
    constexpr int kDias = 3;
    TBasePrueba base(GetParam());
    ASSERT_TRUE(base.Disponible());
    base.Sembrar(kEmpleados, kDias);
    const QStringList args = base.ArgumentosServir();
    const QString sentencia = SentenciaEmpleados() + QStringLiteral("ORDER BY A.COD_EMPL");

    auto servidor = std::make_unique<TProcesoServidor>(args);
    int32_t sesion = 0;
    {
        auto c = Conectar(servidor->Endpoint());
        sesion = IniciarSesion(*c)[5].ToInt();
    }
    ASSERT_GT(sesion, 0);

    // The batch runs on its own thread and connection; this thread watches the progress
    // row and kills the server as soon as some employees are done.
    std::atomic<bool> fallo{false};
    std::thread lote([&] {
        try {
            auto c = Conectar(servidor->Endpoint());
            std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), kClaveAna, 1), Variant::Array(), Variant(QString())};
            c->Call(QStringLiteral("ProgramLogin"), login);
            std::vector<Variant> a{Lote(sentencia, sesion, 1, kEmpleados), Variant::Array(), Variant(QString())};
            c->Call(QStringLiteral("Procesar"), a);
        } catch (const remote::ERemoteError&) {
            fallo = true; // the connection dropped under the call
        }
    });
    int hechos = 0;
    for (int i = 0; i < 60000 && hechos == 0; ++i) {
        hechos = base.Valor(QStringLiteral("SELECT COALESCE(MAX(NRO_REGI), 0) FROM GN_RGPRO WHERE RMT_IPRO = ?"), {sesion}).toInt();
        if (hechos == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    servidor->Matar();
    lote.join();
    ASSERT_GT(hechos, 0) << "the batch never reported progress";
    EXPECT_TRUE(fallo.load()) << "the batch finished before the kill";

    const int pendientesTrasCaida = base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt();
    EXPECT_GT(pendientesTrasCaida, 0);
    const auto huerfanas = [&] {
        return base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE A WHERE (A.LIQ_UIDA = 'S') <> EXISTS (SELECT 1 FROM NM_PRELI P"
                                         " WHERE P.COD_EMPR = A.COD_EMPR AND P.RMT_CTRR = A.RMT_CTRR)"))
            .toInt();
    };
    EXPECT_EQ(huerfanas(), 0); // each employee's transaction is all or nothing

    servidor = std::make_unique<TProcesoServidor>(args);
    auto c = Conectar(servidor->Endpoint());
    std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), kClaveAna, 1), Variant::Array(), Variant(QString())};
    ASSERT_EQ(c->Call(QStringLiteral("ProgramLogin"), login).ToInt(), 0);
    std::vector<Variant> a{Lote(sentencia, sesion, 1, kEmpleados), Variant::Array(), Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("Procesar"), a).ToInt(), 0) << a[2].ToString().toStdString();

    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(), 0);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 1")).toInt(), kEmpleados * kDias);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI WHERE COD_EMPR = 1")).toInt(), kEmpleados * kDias);
    EXPECT_EQ(huerfanas(), 0);
    // The other company's marks were never in reach of this session.
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'N'")).toInt(), kDias);
}

ZAFIRO_ON_EVERY_BACKEND(ServidorCaidaTest);

} // namespace
} // namespace zafiro::test
