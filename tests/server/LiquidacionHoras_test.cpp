// The hour arithmetic of one mark, without a database.
#include "server/LiquidacionHoras.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::server;

namespace {

// March 2024: Friday 1, Saturday 2, Sunday 3, Monday 4.
core::TDateTime M(int pDia, int pHora, int pMinuto = 0)
{
    return core::EncodeDateTime(2024, 3, uint16_t(pDia), uint16_t(pHora), uint16_t(pMinuto), 0, 0);
}

struct TCasoHoras {
    const char* Nombre;
    core::TDateTime Entrada;
    core::TDateTime Salida;
    double HorasTurno; // below 0: the shift gives none
    double Trabajadas, Ordinarias, Extras, Nocturnas, Dominicales;
};

class CalculoHoras : public ::testing::TestWithParam<TCasoHoras> {};

TEST_P(CalculoHoras, ConLaFranjaNocturnaPorDefecto)
{
    const TCasoHoras& c = GetParam();
    const THorasLiquidadas h = CalcularHoras(c.Entrada, c.Salida, c.HorasTurno, TOpcionesLiquidacion());
    EXPECT_NEAR(h.DoTrabajadas, c.Trabajadas, 1e-9);
    EXPECT_NEAR(h.DoOrdinarias, c.Ordinarias, 1e-9);
    EXPECT_NEAR(h.DoExtras, c.Extras, 1e-9);
    EXPECT_NEAR(h.DoNocturnas, c.Nocturnas, 1e-9);
    EXPECT_NEAR(h.DoDominicales, c.Dominicales, 1e-9);
}

// The night figures follow from a default window of 19:00 to 06:00: a mark from 05:00 to 20:00
// gets two night hours, one at each end. Ordinary and overtime hours split the worked total at the
// shift's hours, while night and Sunday hours are counted over the same time and may overlap both.
// Saturday 12:00 to Sunday 12:00 gives 24 worked hours, 8 ordinary and 16 overtime, of which 11
// are night hours and 12 Sunday hours.
INSTANTIATE_TEST_SUITE_P(
    Casos, CalculoHoras,
    ::testing::Values(
        TCasoHoras{"TurnoDiurno", M(4, 8), M(4, 16), 8, 8, 8, 0, 0, 0},
        TCasoHoras{"HorasExtraSobreElTurno", M(4, 6), M(4, 20), 10, 14, 10, 4, 1, 0},
        TCasoHoras{"TurnoSinHorasUsaOcho", M(4, 7), M(4, 17), -1, 10, 8, 2, 0, 0},
        TCasoHoras{"TurnoDeSieteYMedia", M(4, 8), M(4, 16, 15), 7.5, 8.25, 7.5, 0.75, 0, 0},
        TCasoHoras{"JornadaMasCortaQueElTurno", M(4, 9), M(4, 13, 30), 8, 4.5, 4.5, 0, 0, 0},
        TCasoHoras{"NocturnoCruzandoMedianoche", M(1, 22), M(2, 6), 8, 8, 8, 0, 8, 0},
        TCasoHoras{"SolapeNocturnoParcialTarde", M(4, 14), M(4, 22), 8, 8, 8, 0, 3, 0},
        TCasoHoras{"SolapeNocturnoParcialMadrugada", M(5, 4), M(5, 12), 8, 8, 8, 0, 2, 0},
        TCasoHoras{"MadrugadaYNocheDelMismoDia", M(5, 5), M(5, 20), 8, 15, 8, 7, 2, 0},
        TCasoHoras{"Domingo", M(3, 8), M(3, 16), 8, 8, 8, 0, 0, 8},
        TCasoHoras{"SabadoHaciaDomingo", M(2, 20), M(3, 4), 8, 8, 8, 0, 8, 4},
        TCasoHoras{"DomingoHaciaLunes", M(3, 22), M(4, 6), 8, 8, 8, 0, 8, 2},
        TCasoHoras{"SalidaIgualALaEntrada", M(4, 8), M(4, 8), 8, 0, 0, 0, 0, 0},
        TCasoHoras{"SalidaAnteriorALaEntrada", M(4, 16), M(4, 8), 8, 0, 0, 0, 0, 0},
        TCasoHoras{"VeinticuatroHorasDesdeElSabado", M(2, 12), M(3, 12), 8, 24, 8, 16, 11, 12}),
    [](const ::testing::TestParamInfo<TCasoHoras>& i) { return std::string(i.param.Nombre); });

TEST(CalculoHorasFranja, FranjaConfigurableConYSinCruceDeMedianoche)
{
    TOpcionesLiquidacion opciones;
    opciones.InNocheInicioMin = 22 * 60;
    opciones.InNocheFinMin = 5 * 60;
    // A start later than the end makes the window wrap: 22:00 to 05:00 covers two hours before
    // midnight and five after it, so 7.
    EXPECT_NEAR(CalcularHoras(M(4, 20), M(5, 7), 8, opciones).DoNocturnas, 7.0, 1e-9);

    // A window inside one day (midnight to 06:00) does not wrap.
    opciones.InNocheInicioMin = 0;
    opciones.InNocheFinMin = 6 * 60;
    // Monday's hours from 20:00 lie outside this window; midnight to 06:00 of Tuesday 5 gives the
    // 6.
    EXPECT_NEAR(CalcularHoras(M(4, 20), M(5, 7), 8, opciones).DoNocturnas, 6.0, 1e-9);
    EXPECT_NEAR(CalcularHoras(M(4, 8), M(4, 20), 8, opciones).DoNocturnas, 0.0, 1e-9);

    // Equal bounds: no night at all.
    opciones.InNocheInicioMin = opciones.InNocheFinMin = 19 * 60;
    // Compared exactly, with no tolerance: an empty window adds nothing, so the result must be
    // zero itself.
    EXPECT_EQ(CalcularHoras(M(4, 20), M(5, 7), 8, opciones).DoNocturnas, 0.0);

    // The default ordinary hours are a setting as well.
    opciones.DoHorasTurnoDefecto = 6;
    // The shift gives no hours (-1), so the 8 worked hours are split at the new default of 6.
    const THorasLiquidadas h = CalcularHoras(M(4, 8), M(4, 16), -1, opciones);
    EXPECT_NEAR(h.DoOrdinarias, 6.0, 1e-9);
    EXPECT_NEAR(h.DoExtras, 2.0, 1e-9);
}

TEST(CalculoHorasFechas, DomingosYMilisegundos)
{
    // Day numbers count from 30 December 1899, and the cast drops the time of day.
    EXPECT_TRUE(EsDomingo(int64_t(core::EncodeDate(2024, 3, 3).Val)));
    EXPECT_FALSE(EsDomingo(int64_t(core::EncodeDate(2024, 3, 4).Val)));
    EXPECT_TRUE(EsDomingo(1));   // 31 December 1899
    EXPECT_FALSE(EsDomingo(0));  // 30 December 1899, a Saturday
    // Before the origin a plain remainder goes wrong: in C++ -6 % 7 is -6 and not 1, the value it
    // has for day 1, so this Sunday needs its own check.
    EXPECT_TRUE(EsDomingo(-6));  // 24 December 1899
    EXPECT_EQ(DateTimeAMs(M(1, 0)), int64_t(core::EncodeDate(2024, 3, 1).Val) * MsPorDia);
    // Subtracting the same day's midnight leaves the time of day alone: 10:30:15.250 is 37815250
    // ms.
    EXPECT_EQ(DateTimeAMs(core::EncodeDateTime(2024, 3, 1, 10, 30, 15, 250)) - DateTimeAMs(M(1, 0)),
              ((10 * 60 + 30) * 60 + 15) * 1000 + 250);
    // Before the origin the fraction is the time of day after a negative day.
    EXPECT_EQ(DateTimeAMs(core::TDateTime(-1.25)), -MsPorDia + MsPorDia / 4);
}

} // namespace
