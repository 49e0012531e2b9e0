// The benchmark's floor (set-based SQL) applies the engine's rules: on crafted marks that
// reach every rule across runs, both leave the same results, log lines, pending marks and
// progress count, on both databases.
#include "tests/server/Liquidacion_test.h"

#include "bench/BenchComparacion.h"
#include "bench/BenchPiso.h"
#include "server/Liquidacion.h"

#include <gtest/gtest.h>
#include <map>

using namespace zafiro;
using namespace zafiro::test;

namespace {

constexpr int32_t kPrimera = 301;
constexpr int32_t kMotor = 302;
constexpr int32_t kPiso = 303;

class LiquidacionPiso : public TOnEveryBackend<TBdLiquidacion> {
protected:
    void Prepare() override
    {
        FBase->TurnosDeLasCorridas();
    }

    // From day d at h:m:s to day d2 at h2:m2:s2 (d2 0: no exit).
    void Marca(double pDoEmpl, const char* pChCont, int d, int h, int d2, int h2, int pInTurno = 1, int m2 = 0, int s2 = 0)
    {
        TBdLiquidacion::TMarcaPrueba x;
        x.DoCodEmpl = pDoEmpl;
        x.StNroCont = QString::fromLatin1(pChCont);
        x.DtDia = core::EncodeDate(2024, 3, uint16_t(d));
        x.DtEntrada = Momento(d, h);
        if (d2)
            x.DtSalida = core::EncodeDateTime(2024, 3, uint16_t(d2), uint16_t(h2), uint16_t(m2), uint16_t(s2), 0);
        x.InTurno = pInTurno;
        FBase->Marca(x);
    }

    void Motor(int32_t pInSesion, bool pBoValFecFina)
    {
        server::TParametrosLiquidacion p = ParametrosMarzo(pInSesion);
        p.BoValFecFina = pBoValFecFina;
        std::vector<server::TEmpleadoLote> lote;
        QSqlQuery q = Sql(FBase->Db(), QStringLiteral("SELECT DISTINCT COD_EMPL, NRO_CONT FROM NM_CTRRE WHERE COD_EMPR = 1"
                                                      " AND LIQ_UIDA = 'N' ORDER BY COD_EMPL, NRO_CONT"));
        while (q.next())
            lote.push_back({q.value(0).toDouble(), q.value(1).toString()});
        p.DoCantidad = double(lote.size());
        server::RegistrarLote(FBase->Db(), p);
        server::LiquidarLote(FBase->Db(), p, lote, server::TOpcionesLiquidacion());
    }

    // The session's result rows (hours to the millisecond) and log lines, sorted.
    std::pair<std::map<int, std::vector<qint64>>, QStringList> Dejado(int32_t pInSesion)
    {
        std::map<int, std::vector<qint64>> filas;
        QSqlQuery q = Sql(FBase->Db(),
                          QStringLiteral("SELECT RMT_CTRR, HOR_TRAB, HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI FROM NM_PRELI"
                                         " WHERE COD_EMPR = 1 AND RMT_LOGP = ?"),
                          {pInSesion});
        while (q.next())
            for (int c = 1; c <= 5; ++c)
                filas[q.value(0).toInt()].push_back(std::llround(q.value(c).toDouble() * 3600000.0));
        QStringList log;
        QSqlQuery l = Sql(FBase->Db(), QStringLiteral("SELECT TXT_ERRO FROM GN_DLOGE WHERE COD_EMPR = 1 AND RMT_LOGP = ?"), {pInSesion});
        while (l.next())
            log << l.value(0).toString();
        log.sort();
        return {filas, log};
    }
};

TEST_P(LiquidacionPiso, ElPisoAplicaLasMismasReglasQueElMotor)
{
    for (int e = 1; e <= 10; ++e)
        FBase->Empleado(600 + e, QStringLiteral("Eva"), QStringLiteral("Sanz"));
    // The first run settles these.
    Marca(601, "1", 4, 8, 4, 16);
    Marca(602, "1", 5, 6, 5, 19);
    Marca(604, "2", 7, 8, 7, 16);
    Marca(607, "1", 25, 8, 25, 16);
    Marca(607, "1", 10, 8, 10, 16);
    Marca(609, "1", 4, 8, 4, 12, 6);
    Motor(kPrimera, true);
    ASSERT_EQ(FBase->Contar(QStringLiteral("NM_CTRRE"), QStringLiteral("LIQ_UIDA = 'S'")), 6);

    // Then these are added.
    Marca(601, "1", 4, 17, 4, 19);
    Marca(601, "1", 4, 5, 4, 7);
    Marca(602, "1", 5, 18, 5, 20);
    Marca(602, "1", 5, 20, 5, 21);
    Marca(603, "1", 6, 8, 6, 16);
    Marca(603, "2", 6, 12, 6, 20);
    Marca(604, "1", 7, 10, 7, 12);
    int dia = 11;
    for (int turno : {11, 12, 13, 14, 15, 16}) {
        Marca(605, "1", dia, 8, dia, 20, turno);
        ++dia;
    }
    Marca(605, "1", 11, 21, 11, 22);
    Marca(606, "1", 30, 8, 0, 0);
    Marca(606, "1", 19, 4, 19, 20);
    Marca(606, "1", 20, 4, 20, 20, 1, 0, 1);
    Marca(606, "1", 31, 6, 31, 10);
    Marca(606, "1", 31, 14, 0, 0);
    Marca(607, "1", 25, 17, 25, 19);
    Marca(607, "1", 10, 17, 10, 19);
    Marca(608, "1", 4, 8, 4, 16);
    Marca(608, "1", 4, 8, 4, 8);
    Marca(608, "1", 5, 8, 5, 16);
    Marca(608, "1", 5, 12, 5, 12);
    Marca(608, "1", 6, 8, 6, 16);
    Marca(608, "1", 6, 16, 6, 16);
    Marca(609, "1", 4, 13, 4, 17);
    Marca(610, "1", 6, 8, 6, 12);
    Marca(610, "2", 6, 12, 6, 20);
    Marca(610, "1", 7, 22, 8, 6);

    Motor(kMotor, false);
    const auto motor = Dejado(kMotor);
    const bench::TTotales totalesMotor = bench::Totales(FBase->Db(), kMotor);
    ASSERT_GT(motor.first.size(), 10u);
    ASSERT_GT(motor.second.size(), 8);
    bench::Deshacer(FBase->Db(), kMotor);

    bench::TParametrosPiso p;
    p.InSesion = kPiso;
    p.BoValFecFina = false;
    bench::LiquidarEnBloque(FBase->Db(), p);
    const auto piso = Dejado(kPiso);
    EXPECT_EQ(piso.first, motor.first);
    EXPECT_EQ(piso.second.join(QLatin1Char('\n')).toStdString(), motor.second.join(QLatin1Char('\n')).toStdString());
    const bench::TTotales totalesPiso = bench::Totales(FBase->Db(), kPiso);
    EXPECT_TRUE(totalesPiso.Iguales(totalesMotor)) << totalesPiso.Texto().toStdString() << "\n" << totalesMotor.Texto().toStdString();
}

ZAFIRO_ON_EVERY_BACKEND(LiquidacionPiso);

} // namespace
