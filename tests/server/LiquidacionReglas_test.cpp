// The settlement rules over the hour arithmetic, without a database: the marks of a day
// share the shift's ordinary hours, holidays count as Sundays, and a mark that is too
// long, overlaps another or has no exit is held with its day.
#include "server/LiquidacionReglas.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::server;

namespace {

using C = ECausaPendiente;

// March 2024: Friday 1, Saturday 2, Sunday 3, Monday 4 ... Sunday 24, Monday 25, Sunday 31.
int64_t Ms(int pDia, int pHora, int pMinuto = 0)
{
    return DateTimeAMs(core::EncodeDateTime(2024, 3, uint16_t(pDia), uint16_t(pHora), uint16_t(pMinuto), 0, 0));
}

int64_t Dia(int pDia)
{
    return int64_t(core::EncodeDate(2024, 3, uint16_t(pDia)).Val);
}

struct TMarcaCaso {
    int DiaEntrada, HoraEntrada, MinEntrada; // day 0: no entry
    int DiaSalida, HoraSalida, MinSalida;    // day 0: no exit
    double Turno = 8;
    // A non-empty text means that the shift cannot be used; it comes back word for word as the
    // mark's reason.
    const char* FaltaTurno = "";
    // A mark without entry must set this, because the fallback would otherwise ask for day 0 of
    // March.
    int DiaSist = 0; // 0: the entry's day
};

struct TEsperada {
    bool Liquidar;
    C Causa;
    double Ordinarias, Extras, Nocturnas, Dominicales;
    const char* Motivo = nullptr; // null: not checked
};

// Esperadas[i] is the decision for Marcas[i], in the order in which the marks are listed and not
// in the order of their entries.
struct TCasoReglas {
    const char* Nombre;
    std::vector<TMarcaCaso> Marcas;
    std::vector<TEsperada> Esperadas;
    bool ValFecFina = true;
};

// Settled, with hours; pending, with cause.
TEsperada L(double o, double e, double n, double d) { return {true, C::Invalida, o, e, n, d}; }
// The zero hours are not compared, since the test moves on once it has checked the cause. Leaving
// out the text skips the check of the reason, while passing "" demands an empty one, as for a mark
// held because of another mark of its day.
TEsperada P(C c, const char* m = nullptr) { return {false, c, 0, 0, 0, 0, m}; }

class Reglas : public ::testing::TestWithParam<TCasoReglas> {};

TEST_P(Reglas, DecideCadaMarcaYSusHoras)
{
    const TCasoReglas& caso = GetParam();
    TReglasLiquidacion r;
    // Sunday 3 shows that a holiday on a Sunday counts once: 08:00 to 16:00 gives 8 Sunday hours,
    // not 16. Monday 25 makes a mark from Sunday 22:00 to Monday 06:00 count 8 Sunday hours, where
    // an ordinary Monday would leave it at 2.
    r.Festivos = {Dia(3), Dia(25)}; // a holiday on a Sunday and one on a Monday
    r.InUltimoDia = Dia(31);
    // When this is false, a mark without exit on InUltimoDia is taken as still running: it and the
    // other mark of its day wait as EnCurso, with no reason given. When true, it is an error like
    // on other days.
    r.BoValFecFina = caso.ValFecFina;
    std::vector<TMarcaRegla> marcas;
    for (const TMarcaCaso& m : caso.Marcas) {
        TMarcaRegla x;
        // Ids are list positions from 1, so "se solapa con la marcación 2" names the second mark
        // of the case.
        x.InId = int32_t(marcas.size()) + 1;
        if (m.DiaEntrada)
            x.Entrada = Ms(m.DiaEntrada, m.HoraEntrada, m.MinEntrada);
        if (m.DiaSalida)
            x.Salida = Ms(m.DiaSalida, m.HoraSalida, m.MinSalida);
        x.InDiaSist = Dia(m.DiaSist ? m.DiaSist : m.DiaEntrada);
        x.DoHorasTurno = m.Turno;
        x.StFaltaTurno = QString::fromUtf8(m.FaltaTurno);
        marcas.push_back(x);
    }
    const std::vector<TDecisionMarca> d = AplicarReglas(marcas, r);
    // Must stop the test on a mismatch, because the loop uses the index of d to read
    // caso.Esperadas.
    ASSERT_EQ(d.size(), caso.Esperadas.size());
    for (size_t i = 0; i < d.size(); ++i) {
        SCOPED_TRACE("marca " + std::to_string(i + 1));
        const TEsperada& e = caso.Esperadas[i];
        // Fatal, because the checks below depend on which way the mark was decided: a held mark is
        // compared by cause and a settled one by hours.
        ASSERT_EQ(d[i].BoLiquidar, e.Liquidar) << d[i].StMotivo.toStdString();
        if (!e.Liquidar) {
            EXPECT_EQ(int(d[i].Causa), int(e.Causa));
            if (e.Motivo) {
                EXPECT_EQ(d[i].StMotivo, QString::fromUtf8(e.Motivo));
            }
            continue;
        }
        const THorasLiquidadas& h = d[i].Horas;
        EXPECT_NEAR(h.DoOrdinarias, e.Ordinarias, 1e-9);
        EXPECT_NEAR(h.DoExtras, e.Extras, 1e-9);
        // TEsperada has no field for the worked total; it must equal ordinary plus overtime.
        EXPECT_NEAR(h.DoTrabajadas, e.Ordinarias + e.Extras, 1e-9);
        EXPECT_NEAR(h.DoNocturnas, e.Nocturnas, 1e-9);
        EXPECT_NEAR(h.DoDominicales, e.Dominicales, 1e-9);
        EXPECT_TRUE(d[i].StMotivo.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Reglas,
    ::testing::Values(
        TCasoReglas{"DosMarcasUnDiaLasExtrasSonDelDia", {{4, 8, 0, 4, 12, 0}, {4, 13, 0, 4, 19, 0}}, {L(4, 0, 0, 0), L(4, 2, 0, 0)}},
        TCasoReglas{"TresMarcasUnDia",
                    {{4, 6, 0, 4, 9, 0}, {4, 10, 0, 4, 14, 0}, {4, 15, 0, 4, 18, 0}},
                    {L(3, 0, 0, 0), L(4, 0, 0, 0), L(1, 2, 0, 0)}},
        TCasoReglas{"EnOrdenDeEntradaNoDeLista", {{4, 13, 0, 4, 19, 0}, {4, 8, 0, 4, 12, 0}}, {L(4, 2, 0, 0), L(4, 0, 0, 0)}},
        TCasoReglas{"ElTurnoDelDiaEsElDeSuPrimeraMarca",
                    {{4, 8, 0, 4, 12, 0, 6}, {4, 13, 0, 4, 17, 0, 8}},
                    {L(4, 0, 0, 0), L(2, 2, 0, 0)}},
        TCasoReglas{"CadaDiaTieneSusOrdinarias", {{4, 8, 0, 4, 18, 0}, {5, 8, 0, 5, 12, 0}}, {L(8, 2, 0, 0), L(4, 0, 0, 0)}},
        TCasoReglas{"CruzaLaMedianocheYEsDelDiaDeSuEntrada",
                    {{4, 22, 0, 5, 6, 0}, {5, 14, 0, 5, 18, 0}},
                    {L(8, 0, 8, 0), L(4, 0, 0, 0)}},
        TCasoReglas{"CruzaHaciaElDomingo", {{9, 20, 0, 10, 4, 0}}, {L(8, 0, 8, 4)}},
        TCasoReglas{"CruzaDesdeElDomingo", {{10, 22, 0, 11, 6, 0}}, {L(8, 0, 8, 2)}},
        TCasoReglas{"FestivoEnDomingoCuentaUnaVez", {{3, 8, 0, 3, 16, 0}}, {L(8, 0, 0, 8)}},
        TCasoReglas{"FestivoEntreSemanaCuentaComoDomingo", {{25, 8, 0, 25, 16, 0}}, {L(8, 0, 0, 8)}},
        TCasoReglas{"DelDomingoAlFestivo", {{24, 22, 0, 25, 6, 0}}, {L(8, 0, 8, 8)}},
        TCasoReglas{"UnaMarcaEnElLimite", {{4, 4, 0, 4, 20, 0}}, {L(8, 8, 3, 0)}},
        // The night window's edges bound it: from 19:00 up to 06:00.
        TCasoReglas{"DeBordeABordeDeLaNocheNoHayNocturnas", {{4, 6, 0, 4, 19, 0}}, {L(8, 5, 0, 0)}},
        TCasoReglas{"UnaHoraPasadaCadaBorde", {{5, 5, 0, 5, 20, 0}}, {L(8, 7, 2, 0)}},
        TCasoReglas{"UnaMarcaPasadaElLimite",
                    {{4, 4, 0, 4, 20, 1}, {5, 8, 0, 5, 16, 0}},
                    {P(C::SobreLimite, "la marcación dura 16:01 horas, más que el límite de 16:00; queda retenida para revisión"),
                     L(8, 0, 0, 0)}},
        TCasoReglas{"SetentaYDosHorasYLoQueSolapa",
                    {{4, 8, 0, 7, 8, 0}, {5, 8, 0, 5, 16, 0}, {8, 8, 0, 8, 16, 0}},
                    {P(C::SobreLimite, "la marcación dura 72:00 horas, más que el límite de 16:00; queda retenida para revisión"),
                     P(C::Solapada, "se solapa con la marcación 1; queda retenida para revisión"), L(8, 0, 0, 0)}},
        TCasoReglas{"MarcasQueSeSolapan",
                    {{4, 8, 0, 4, 14, 0}, {4, 12, 0, 4, 18, 0}, {5, 8, 0, 5, 16, 0}},
                    {P(C::Solapada, "se solapa con la marcación 2; queda retenida para revisión"),
                     P(C::Solapada, "se solapa con la marcación 1; queda retenida para revisión"), L(8, 0, 0, 0)}},
        TCasoReglas{"NocturnaQueSolapaConLaDelDiaSiguiente",
                    {{4, 22, 0, 5, 7, 0}, {5, 6, 0, 5, 14, 0}},
                    {P(C::Solapada), P(C::Solapada)}},
        TCasoReglas{"MarcasSeguidasNoSeSolapan", {{4, 8, 0, 4, 12, 0}, {4, 12, 0, 4, 16, 0}}, {L(4, 0, 0, 0), L(4, 0, 0, 0)}},
        // A zero-length mark overlaps only from strictly inside another, whatever the numbers.
        TCasoReglas{"SinDuracionEnLaEntradaDeOtraSoloLaToca", {{4, 8, 0, 4, 16, 0}, {4, 8, 0, 4, 8, 0}}, {L(8, 0, 0, 0), L(0, 0, 0, 0)}},
        TCasoReglas{"SinDuracionAntesDeOtraEnSuEntrada", {{4, 8, 0, 4, 8, 0}, {4, 8, 0, 4, 16, 0}}, {L(0, 0, 0, 0), L(8, 0, 0, 0)}},
        TCasoReglas{"SinDuracionEnLaSalidaDeOtraSoloLaToca", {{4, 8, 0, 4, 16, 0}, {4, 16, 0, 4, 16, 0}}, {L(8, 0, 0, 0), L(0, 0, 0, 0)}},
        TCasoReglas{"SinDuracionDentroDeOtraSeSolapa",
                    {{4, 8, 0, 4, 16, 0}, {4, 12, 0, 4, 12, 0}},
                    {P(C::Solapada, "se solapa con la marcación 2; queda retenida para revisión"),
                     P(C::Solapada, "se solapa con la marcación 1; queda retenida para revisión")}},
        TCasoReglas{"SinSalidaRetieneSuDia",
                    {{4, 8, 0, 0, 0, 0}, {4, 13, 0, 4, 17, 0}, {5, 8, 0, 5, 16, 0}},
                    {P(C::SinSalida, "marcación incompleta, sin hora de salida"), P(C::ConSuDia, ""), L(8, 0, 0, 0)}},
        TCasoReglas{"SinEntrada", {{0, 0, 0, 4, 16, 0, 8, "", 4}}, {P(C::Invalida, "marcación incompleta, sin hora de entrada")}},
        TCasoReglas{"SalidaAntesDeLaEntrada",
                    {{4, 16, 0, 4, 8, 0}},
                    {P(C::Invalida, "la hora de salida es anterior a la hora de entrada")}},
        TCasoReglas{"TurnoDesconocido",
                    {{4, 8, 0, 4, 16, 0, 8, "el turno 9 no existe para la empresa 1"}},
                    {P(C::Invalida, "el turno 9 no existe para la empresa 1")}},
        TCasoReglas{"SinSalidaElUltimoDiaSinValidarEspera",
                    {{31, 6, 0, 31, 10, 0}, {31, 14, 0, 0, 0, 0}, {30, 8, 0, 30, 16, 0}},
                    {P(C::ConSuDia, ""), P(C::EnCurso, ""), L(8, 0, 0, 0)},
                    false},
        TCasoReglas{"SinSalidaElUltimoDiaValidandoSeRegistra",
                    {{31, 14, 0, 0, 0, 0}},
                    {P(C::SinSalida, "marcación incompleta, sin hora de salida")}}),
    [](const ::testing::TestParamInfo<TCasoReglas>& i) { return std::string(i.param.Nombre); });

TEST(ReglasLimite, ElLimiteEsUnAjuste)
{
    TReglasLiquidacion r;
    // With a limit of 10 the mark below, 08:00 to 18:30, is half an hour too long, though it would
    // pass under the default of 16. The reason must quote the configured limit, not the default.
    r.Opciones.DoHorasMaximasMarca = 10;
    TMarcaRegla m;
    m.InId = 7;
    m.Entrada = Ms(4, 8);
    m.Salida = Ms(4, 18, 30);
    m.InDiaSist = Dia(4);
    const auto d = AplicarReglas({m}, r);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FALSE(d[0].BoLiquidar);
    EXPECT_EQ(d[0].Causa, C::SobreLimite);
    EXPECT_EQ(d[0].StMotivo, QStringLiteral("la marcación dura 10:30 horas, más que el límite de 10:00; queda retenida para revisión"));
}

// The marks around those decided: settled ones and those of the employee's other
// contracts hold the marks they overlap; a settled one of the same contract spends its
// day's ordinary hours and, when first, gives the day its shift.
TEST(ReglasVecinas, LasMarcasYaLiquidadasYLasDeOtrosContratosCuentan)
{
    TReglasLiquidacion r;
    const auto pendiente = [](int32_t id, int dia, int desde, int hasta, std::optional<double> turno) {
        TMarcaRegla m;
        m.InId = id;
        m.Entrada = Ms(dia, desde);
        m.Salida = Ms(dia, hasta);
        m.InDiaSist = Dia(dia);
        m.StTurno = QStringLiteral("1");
        m.DoHorasTurno = turno;
        return m;
    };
    const auto vecina = [](int32_t id, int dia, int desde, int hasta, const char* contrato, bool liquidada, double ordinarias,
                           std::optional<double> turno) {
        TMarcaVecina v;
        v.InId = id;
        v.Entrada = Ms(dia, desde);
        v.Salida = Ms(dia, hasta);
        v.StNroCont = QString::fromLatin1(contrato);
        v.BoOtroContrato = v.StNroCont != u"1";
        v.BoLiquidada = liquidada;
        v.InOrdinarioMs = std::llround(ordinarias * double(MsPorHora));
        v.DoHorasTurno = turno;
        return v;
    };
    const std::vector<TMarcaRegla> marcas{
        pendiente(1, 4, 13, 17, 6.0),         // day 4: after a settled mark whose shift now has 30 hours
        pendiente(2, 5, 8, 10, 8.0),          // day 5: overlaps a pending mark of contract 2 ...
        pendiente(3, 5, 9, 11, 8.0),          // ... and one of its own, which is named first
        pendiente(4, 6, 17, 19, std::nullopt), // day 6: a settled mark of contract 2 took nothing of contract 1's hours
        pendiente(5, 7, 10, 12, 8.0),         // day 7: inside a settled mark of contract 2
    };
    const std::vector<TMarcaVecina> vecinas{
        vecina(90, 4, 8, 12, "1", true, 4, 30.0),
        vecina(91, 5, 7, 9, "2", false, 0, 8.0),
        vecina(92, 6, 8, 16, "2", true, 8, 8.0),
        vecina(93, 7, 6, 14, "2", true, 8, 8.0),
    };
    const std::vector<TDecisionMarca> d = AplicarReglas(marcas, r, vecinas);
    ASSERT_EQ(d.size(), 5u);
    ASSERT_TRUE(d[0].BoLiquidar) << d[0].StMotivo.toStdString();
    EXPECT_NEAR(d[0].Horas.DoOrdinarias, 4, 1e-9); // HorasTurno 8 less the 4 settled
    EXPECT_NEAR(d[0].Horas.DoExtras, 0, 1e-9);
    EXPECT_EQ(d[1].Causa, C::Solapada);
    EXPECT_EQ(d[1].StMotivo.toStdString(), "se solapa con la marcación 91 del contrato 2; queda retenida para revisión");
    EXPECT_EQ(d[2].Causa, C::Solapada);
    EXPECT_EQ(d[2].StMotivo.toStdString(), "se solapa con la marcación 2; queda retenida para revisión");
    ASSERT_TRUE(d[3].BoLiquidar) << d[3].StMotivo.toStdString();
    EXPECT_NEAR(d[3].Horas.DoOrdinarias, 2, 1e-9);
    EXPECT_EQ(d[4].Causa, C::Solapada);
    EXPECT_EQ(d[4].StMotivo.toStdString(),
              "se solapa con la marcación 93 del contrato 2, ya liquidada; queda retenida para revisión");
}

TEST(TextoDuracion, MuestraLosSegundosCuandoCuentan)
{
    const std::pair<int64_t, const char*> casos[] = {
        {0, "00:00"},
        {16 * MsPorHora, "16:00"},
        {10 * MsPorHora + 30 * 60000, "10:30"},
        {16 * MsPorHora + 1000, "16:00:01"},
        {16 * MsPorHora + 500, "16:00:00,500"},
        {72 * MsPorHora + 59 * 60000 + 59000, "72:59:59"},
    };
    for (const auto& [ms, texto] : casos)
        EXPECT_EQ(TextoDuracion(ms).toStdString(), texto) << ms;
}

} // namespace
