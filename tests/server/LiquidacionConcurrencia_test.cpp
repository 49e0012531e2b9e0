// Batches settled at the same time, each on its own thread and connection, as the server
// runs the sessions of one run or of two runs that overlap.
#include "tests/server/Liquidacion_test.h"

#include "server/Liquidacion.h"

#include <QSqlDatabase>
#include <barrier>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zafiro;
using namespace zafiro::test;
using server::TEmpleadoLote;
using server::TParametrosLiquidacion;
using server::TResultadoLote;

namespace {

constexpr int kMarcasPorEmpleado = 5;

// One thread's work in EnParalelo: the parameters identify the run and the batch, and the
// employees are those it settles.
struct TLote {
    TParametrosLiquidacion Params;
    std::vector<TEmpleadoLote> Empleados;
};

// What a thread brings back. The exception travels as text because one that escaped a std::thread
// would end the whole test program; an empty text means that none was caught.
struct TSalidaLote {
    TResultadoLote Resultado;
    QString StExcepcion;
};

class LiquidacionConcurrente : public TOnEveryBackend<TBdLiquidacion> {
protected:
    void Prepare() override
    {
        FBase->Turno(1, 8 * 60, 16 * 60, 8.0);
    }

    // Employees 1..pInEmpleados, each with kMarcasPorEmpleado complete marks.
    void Sembrar(int pInEmpleados)
    {
        ASSERT_TRUE(FBase->Db().transaction());
        for (int e = 1; e <= pInEmpleados; ++e) {
            FBase->Empleado(e, QStringLiteral("Nombre%1").arg(e), QStringLiteral("Apellido"));
            for (int d = 0; d < kMarcasPorEmpleado; ++d) {
                TBdLiquidacion::TMarcaPrueba m;
                m.DoCodEmpl = e;
                m.StNroCont = QStringLiteral("1");
                m.DtDia = core::EncodeDate(2024, 3, uint16_t(4 + d));
                m.DtEntrada = Momento(4 + d, 8);
                m.DtSalida = Momento(4 + d, 17);
                FBase->Marca(m);
            }
        }
        ASSERT_TRUE(FBase->Db().commit());
    }

    // Cuts employees 1..pInEmpleados into pInLotes batches of consecutive employees.
    static std::vector<TLote> Lotes(int32_t pInSesion, int pInEmpleados, int pInLotes)
    {
        std::vector<TLote> lotes(static_cast<size_t>(pInLotes));
        // Rounds up so that the index below stays inside the vector: 200 employees in 20 batches
        // give 219 / 20 = 10 each, and employee 200 falls in 199 / 10 = 19, the last one. Uneven
        // cuts leave the final batches shorter or even empty. pInLotes must not be zero.
        const int porLote = (pInEmpleados + pInLotes - 1) / pInLotes;
        for (int e = 1; e <= pInEmpleados; ++e)
            lotes[size_t((e - 1) / porLote)].Empleados.push_back({double(e), QStringLiteral("1")});
        for (int i = 0; i < pInLotes; ++i) {
            lotes[size_t(i)].Params = ParametrosMarzo(pInSesion, int16_t(i + 1));
            lotes[size_t(i)].Params.DoCantidad = double(lotes[size_t(i)].Empleados.size());
        }
        return lotes;
    }

    // Runs every batch on a thread of its own with its own connection, all released at
    // once, as the server's sessions do.
    std::vector<TSalidaLote> EnParalelo(const std::vector<TLote>& pLotes)
    {
        std::vector<TSalidaLote> salidas(pLotes.size());
        std::barrier salida(std::ptrdiff_t(pLotes.size()));
        std::vector<std::thread> hilos;
        const QString ubicacion = FBase->Ubicacion();
        for (size_t i = 0; i < pLotes.size(); ++i) {
            hilos.emplace_back([&, i] {
                const QString nombre = NuevoNombreConexion();
                {
                    QSqlDatabase db;
                    try {
                        db = server::OpenDatabase(ubicacion, nombre);
                    } catch (const core::Exception& e) {
                        salidas[i].StExcepcion = e.Message();
                    }
                    salida.arrive_and_wait();
                    if (db.isOpen()) {
                        try {
                            server::RegistrarLote(db, pLotes[i].Params);
                            salidas[i].Resultado = server::LiquidarLote(db, pLotes[i].Params, pLotes[i].Empleados,
                                                                        server::TOpcionesLiquidacion());
                        } catch (const core::Exception& e) {
                            salidas[i].StExcepcion = e.Message();
                        }
                    }
                }
                server::CloseDatabase(nombre);
            });
        }
        for (std::thread& h : hilos)
            h.join();
        return salidas;
    }

    void EsperarLimpio(const std::vector<TSalidaLote>& pSalidas)
    {
        for (size_t i = 0; i < pSalidas.size(); ++i) {
            // Traces count from 1 over the whole vector, not per run: where ten batches of run 601
            // come first, trace 11 is batch 1 of run 602.
            SCOPED_TRACE(i + 1);
            EXPECT_TRUE(pSalidas[i].StExcepcion.isEmpty()) << pSalidas[i].StExcepcion.toStdString();
            EXPECT_EQ(pSalidas[i].Resultado.InResultado, 0) << pSalidas[i].Resultado.StMensaje.toStdString();
        }
    }

    // Every mark settled and exactly one result row for each.
    void EsperarCadaMarcaUnaVez(int pInMarcas)
    {
        EXPECT_EQ(FBase->Contar(QStringLiteral("NM_CTRRE"), QStringLiteral("LIQ_UIDA = 'S'")), pInMarcas);
        EXPECT_EQ(FBase->Contar(QStringLiteral("NM_PRELI")), pInMarcas);
        EXPECT_EQ(Entero(FBase->Db(), QStringLiteral("SELECT COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI")), pInMarcas);
        EXPECT_EQ(FBase->Contar(QStringLiteral("NM_CTRRE A"),
                              QStringLiteral("NOT EXISTS (SELECT 1 FROM NM_PRELI P WHERE P.COD_EMPR = A.COD_EMPR"
                                             " AND P.RMT_CTRR = A.RMT_CTRR)")),
                  0);
    }

    int NroRegi(int32_t pInSesion)
    {
        return Entero(FBase->Db(), QStringLiteral("SELECT NRO_REGI FROM GN_RGPRO WHERE RMT_IPRO = ?"), {pInSesion});
    }
};

TEST_P(LiquidacionConcurrente, VeinteSesionesConLotesDisjuntos)
{
    constexpr int kEmpleados = 200;
    Sembrar(kEmpleados);
    const std::vector<TLote> lotes = Lotes(500, kEmpleados, 20);

    EsperarLimpio(EnParalelo(lotes));

    EsperarCadaMarcaUnaVez(kEmpleados * kMarcasPorEmpleado);
    EXPECT_EQ(FBase->Contar(QStringLiteral("GN_RGPRO")), 1);
    EXPECT_EQ(NroRegi(500), kEmpleados);
    EXPECT_EQ(Valor(FBase->Db(), QStringLiteral("SELECT NUM_RGPR FROM GN_RGPRO")).toDouble(), double(kEmpleados));
    EXPECT_EQ(FBase->Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_LOGP = 500 AND HOR_TRAB = 9 AND HOR_EXTR = 1")),
              kEmpleados * kMarcasPorEmpleado);
    EXPECT_EQ(FBase->Contar(QStringLiteral("GN_DLOGE")), 0);
}

TEST_P(LiquidacionConcurrente, DosCorridasSobreLosMismosEmpleadosNoLiquidanDosVeces)
{
    constexpr int kEmpleados = 60;
    Sembrar(kEmpleados);
    // Two runs of 10 batches each over the same employees; the second walks them in
    // batches of another size so that the two meet at different employees.
    std::vector<TLote> lotes = Lotes(601, kEmpleados, 10);
    for (TLote& l : Lotes(602, kEmpleados, 6))
        lotes.push_back(std::move(l));

    const std::vector<TSalidaLote> salidas = EnParalelo(lotes);
    // A mark the other run took first is no error of this one.
    EsperarLimpio(salidas);

    EsperarCadaMarcaUnaVez(kEmpleados * kMarcasPorEmpleado);
    EXPECT_EQ(FBase->Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_LOGP IN (601, 602)")), kEmpleados * kMarcasPorEmpleado);
    // Each run walked every employee, whoever settled the marks.
    EXPECT_EQ(NroRegi(601), kEmpleados);
    EXPECT_EQ(NroRegi(602), kEmpleados);

    // A third run finds nothing left to settle.
    EsperarLimpio(EnParalelo(Lotes(603, kEmpleados, 3)));
    EXPECT_EQ(FBase->Contar(QStringLiteral("NM_PRELI"), QStringLiteral("RMT_LOGP = 603")), 0);
    EXPECT_EQ(NroRegi(603), kEmpleados);
}

ZAFIRO_ON_EVERY_BACKEND(LiquidacionConcurrente);

} // namespace
