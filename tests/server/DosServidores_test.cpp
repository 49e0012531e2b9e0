// Two zafiro-appserver processes on one PostgreSQL database, as an office with several
// servers runs them: clients of each settle overlapping batches at the same time, and every
// mark is settled exactly once.
#include "ServidorPrueba.h"

#include <barrier>
#include <thread>

namespace zafiro::test {
namespace {

TEST(DosServidoresTest, LotesSolapadosEnDosServidoresLiquidanCadaMarcaUnaVez)
{
    ZAFIRO_REQUIRE_PG();
    constexpr int kEmpleados = 24, kDias = 5, kHilosPorServidor = 3;
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    base.Sembrar(kEmpleados, kDias);
    const int marcas = base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1")).toInt();
    ASSERT_EQ(marcas, kEmpleados * kDias);
    TProcesoServidor uno(base.ArgumentosServir()), dos(base.ArgumentosServir());
    ASSERT_NE(uno.Puerto(), 0);
    ASSERT_NE(dos.Puerto(), 0);

    // Each thread settles every employee of company 1 in an order of its own, so that the
    // batches of the two servers overlap completely.
    constexpr int kHilos = 2 * kHilosPorServidor;
    std::barrier salida(kHilos);
    std::vector<QString> errores(kHilos);
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h) {
        hilos.emplace_back([&, h] {
            try {
                auto c = Conectar((h % 2 == 0 ? uno : dos).Endpoint());
                const Variant sesion = IniciarSesion(*c);
                std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), sesion[1].ToString(), 1), Variant::Array(), Variant(QString())};
                if (c->Call(QStringLiteral("ProgramLogin"), login).ToInt() != 0)
                    throw core::Exception(login[2].ToString());
                const QString orden = h % 3 == 0 ? QStringLiteral("ORDER BY A.COD_EMPL") : h % 3 == 1 ? QStringLiteral("ORDER BY A.COD_EMPL DESC")
                                                                                                       : QStringLiteral("ORDER BY A.NUM_CARN DESC");
                std::vector<Variant> a{Lote(SentenciaEmpleados() + orden, sesion[5].ToInt(), int16_t(1 + h), kEmpleados), Variant::Array(),
                                       Variant(QString())};
                salida.arrive_and_wait();
                const int r = c->Call(QStringLiteral("Procesar"), a).ToInt();
                if (r != 0)
                    errores[size_t(h)] = QStringLiteral("resultado %1: %2").arg(r).arg(a[2].ToString());
            } catch (const core::Exception& e) {
                errores[size_t(h)] = e.Message();
            }
        });
    }
    for (std::thread& t : hilos)
        t.join();
    for (int h = 0; h < kHilos; ++h)
        EXPECT_TRUE(errores[size_t(h)].isEmpty()) << h << ": " << errores[size_t(h)].toStdString();
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'S'")).toInt(), marcas);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI")).toInt(), marcas);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI")).toInt(), marcas);
    // Company 2's mark is untouched.
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'N'")).toInt(), kDias);
}

} // namespace
} // namespace zafiro::test
