// The run's walk without widgets: rows in, batches out. Who opens a batch, what its
// condition holds, how far the batches go, and the checked tables of the run.
#include "process/UNmCtpli_Hilo.h"
#include "process/UNmCtpli_Recorrido.h"

#include "platform/core/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

TFilaCorrida Fila(double pDoCodigo, const char* pContrato = "1")
{
    return {pDoCodigo, QString::fromLatin1(pContrato), QStringLiteral("Nombre Apellido")};
}

std::vector<int> Tamanos(const std::vector<TLoteCorrida>& pLotes)
{
    std::vector<int> t;
    for (const TLoteCorrida& l : pLotes)
        t.push_back(l.Cantidad());
    return t;
}

TEST(RecorridoTest, UnEmpleadoDeCodigoCeroAbreSuLoteComoCualquierOtro)
{
    // "No previous employee" is a state of its own: a first code of 0 is an employee too.
    const auto lotes = Recorrer({Fila(0), Fila(0, "2"), Fila(7)}, PlanDeLotes(3, 1));
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].Empleados, (std::vector<double>{0, 7}));
    EXPECT_EQ(lotes[0].StCondicion,
              QStringLiteral("((A.COD_EMPL = 0 AND A.NRO_CONT IN ('1', '2')) or (A.COD_EMPL = 7 AND A.NRO_CONT = '1'))"));
}

TEST(RecorridoTest, CadaContratoDeUnEmpleadoVaEnSuTerminoYElEmpleadoCuentaUnaVez)
{
    // 101 has three rows and two contracts (one with a quote); the rows of 102 repeat one.
    const auto lotes = Recorrer({Fila(101, "1"), Fila(101, "O'2"), Fila(101, "1"), Fila(102, "9"), Fila(102, "9")}, {1, 10});
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].Cantidad(), 2);
    EXPECT_EQ(lotes[0].StCondicion,
              QStringLiteral("((A.COD_EMPL = 101 AND A.NRO_CONT IN ('1', 'O''2')) or (A.COD_EMPL = 102 AND A.NRO_CONT = '9'))"));
}

TEST(RecorridoTest, TreintaFilasDeVeintisieteEmpleadosEnTresLotes)
{
    std::vector<TFilaCorrida> filas;
    for (int c = 101; c <= 127; ++c) {
        filas.push_back(Fila(c));
        if (c >= 110 && c <= 112)
            filas.push_back(Fila(c, "2"));
    }
    ASSERT_EQ(filas.size(), 30u);
    const auto lotes = Recorrer(filas, PlanDeLotes(30, 3));
    EXPECT_EQ(Tamanos(lotes), (std::vector<int>{10, 10, 7}));
    for (size_t i = 0; i < lotes.size(); ++i)
        EXPECT_EQ(lotes[i].SmLote, int16_t(i + 1));
    // 110 is the last of the first batch: its second contract goes with it, not to batch 2.
    EXPECT_TRUE(lotes[0].StCondicion.endsWith(QStringLiteral("(A.COD_EMPL = 110 AND A.NRO_CONT IN ('1', '2')))")));
    EXPECT_TRUE(lotes[1].StCondicion.startsWith(QStringLiteral("((A.COD_EMPL = 111 AND A.NRO_CONT IN ('1', '2'))")));
}

TEST(RecorridoTest, UnLoteSeEntregaCuandoLlegaElEmpleadoSiguienteYElUltimoAlTerminar)
{
    TRecorrido r({2, 2});
    EXPECT_FALSE(r.Agregar(Fila(1)));
    EXPECT_TRUE(r.EmpleadoNuevo());
    EXPECT_FALSE(r.Agregar(Fila(2)));
    EXPECT_FALSE(r.Agregar(Fila(2, "2"))); // 2's other contract still belongs to batch 1
    EXPECT_FALSE(r.EmpleadoNuevo());
    const auto primero = r.Agregar(Fila(3));
    ASSERT_TRUE(primero);
    EXPECT_EQ(primero->Empleados, (std::vector<double>{1, 2}));
    EXPECT_EQ(r.SinEnviar(), (std::vector<double>{3}));
    const auto ultimo = r.Terminar();
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->SmLote, 2);
    EXPECT_EQ(ultimo->Empleados, (std::vector<double>{3}));
    EXPECT_FALSE(r.Terminar());
    EXPECT_EQ(r.Empleados(), 3);
}

TEST(RecorridoTest, UnaFilaQueAbririaUnLoteMasAllaDelPlanEsUnErrorDeLaCorrida)
{
    // A plan of 2 batches of 2, fed 5 employees (the list grew after it was counted).
    TRecorrido r({2, 2});
    for (double c : {1, 2, 3, 4})
        r.Agregar(Fila(c));
    try {
        r.Agregar(Fila(5));
        FAIL() << "a third batch was opened";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error en el Proceso: "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("lote 3"))) << e.Message().toStdString();
    }
    // Never beyond the 20 slots, whatever the plan says.
    TRecorrido grande({25, 1});
    for (int c = 1; c <= 20; ++c)
        grande.Agregar(Fila(c));
    EXPECT_THROW(grande.Agregar(Fila(21)), core::Exception);
}

TEST(TablasDeLotesTest, UnIndiceFueraDeUnoAVeinteEsUnErrorNoUnaEscrituraFuera)
{
    EXPECT_THROW((void)gArHilos[21], core::Exception);
    EXPECT_THROW((void)gArCondiciones[0], core::Exception);
    EXPECT_THROW((void)gArCantidades[size_t(-1)], core::Exception);
    EXPECT_THROW((void)gArResultados[kMaxHilos + 1], core::Exception);
    EXPECT_THROW((void)gArMensajes[25], core::Exception);
    EXPECT_NO_THROW((void)gArCondiciones[kMaxHilos]);
}

} // namespace
} // namespace zafiro::test
