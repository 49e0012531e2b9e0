/*
 * Checks the calendar arithmetic of TDtmGnLibre: taking dates apart, month and year bounds, adding
 * units of time, and counting days on the real calendar or on a commercial one of thirty-day
 * months. Inputs are built with D and DT, and most tests loop over a table of cases that pairs
 * arguments with the expected result. Dates that come out of arithmetic are mostly compared as
 * text through Texto. Each test gets a fresh data module from its fixture, so no state passes
 * between tests and their order does not matter.
 */
#include "library/UGnLibre.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

// Takes plain int so that the case tables can use bare literals. The casts narrow to the 16-bit
// parts EncodeDate expects, so the arguments must already be a valid date.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// The last argument is the minute; seconds and milliseconds are zero.
TDateTime DT(int y, int m, int d, int h, int n)
{
    return EncodeDateTime(uint16_t(y), uint16_t(m), uint16_t(d), uint16_t(h), uint16_t(n), 0, 0);
}

// Dates are stored as floating point days, so two routes to the same moment may differ in the last
// bits. Text to the millisecond hides that and makes failures readable. Invariant settings keep
// the result independent of the machine's locale.
QString Texto(TDateTime v)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), v, TFormatSettings::Invariant());
}

// No database is prepared, because the data module opens its connection only on first use and
// these calculations do not need it.
class Calendario : public ::testing::Test {
protected:
    TDtmGnLibre FLib;
};

TEST_F(Calendario, OwnsItsNameAndParent)
{
    QObject owner;
    // The parent owns the module and deletes it when owner goes out of scope, so there is no
    // delete here.
    auto* lib = new TDtmGnLibre(&owner);
    EXPECT_EQ(lib->objectName(), "DtmGnLibre");
    EXPECT_EQ(lib->parent(), &owner);
}

TEST_F(Calendario, TakesDatesApart)
{
    const TDateTime v = DT(2024, 2, 29, 23, 15);
    EXPECT_EQ(FLib.Year(v), 2024);
    EXPECT_EQ(FLib.Month(v), 2);
    EXPECT_EQ(FLib.Day(v), 29);
}

TEST_F(Calendario, MonthAndYearBoundsArePureDates)
{
    // The time of 18:30 must not survive in any of the four bounds. They are compared as raw
    // doubles, so even a tiny leftover fraction would fail.
    const TDateTime v = DT(2023, 7, 14, 18, 30);
    EXPECT_EQ(double(FLib.PrimerDiaDelMes(v)), double(D(2023, 7, 1)));
    EXPECT_EQ(double(FLib.UltimoDiaDelMes(v)), double(D(2023, 7, 31)));
    EXPECT_EQ(double(FLib.EneroPrimero(v)), double(D(2023, 1, 1)));
    EXPECT_EQ(double(FLib.DiciembreUltimo(v)), double(D(2023, 12, 31)));
}

TEST_F(Calendario, LastDayOfTheMonth)
{
    // Starting from each day, the 29th included, catches a calculation that steps over the month's
    // end. December does the same for the turn of the year.
    for (int d = 1; d <= 29; ++d)
        EXPECT_EQ(double(FLib.UltimoDiaDelMes(DT(2024, 2, d, 9, 45))), double(D(2024, 2, 29))) << "day " << d;
    for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(double(FLib.UltimoDiaDelMes(D(2023, 12, d))), double(D(2023, 12, 31))) << "day " << d;
    EXPECT_EQ(double(FLib.UltimoDiaDelMes(D(2023, 1, 31))), double(D(2023, 1, 31)));
    EXPECT_EQ(double(FLib.UltimoDiaDelMes(D(2023, 2, 10))), double(D(2023, 2, 28)));
}

TEST_F(Calendario, LeapYearsAreEveryFourthYear)
{
    // The library's rule is divisibility by four alone, so 1900 and 2100 count as leap years. The
    // commercial limits and EncodeDateC below depend on this rule.
    for (uint16_t y : {1900, 2000, 2024, 2100})
        EXPECT_TRUE(FLib.EsBisiesto(y)) << y;
    for (uint16_t y : {2023, 2022, 2101})
        EXPECT_FALSE(FLib.EsBisiesto(y)) << y;
}

// The first three fields are the arguments and Y, M, D the expected date. The table of refused
// dates leaves the expected part at zero and does not read it.
struct EncodeCase {
    int16_t Ano, Mes, Dia;
    int Y, M, D;
};

TEST_F(Calendario, EncodeDateCMovesMonthsAndFitsDays)
{
    // The month is carried into the year first and the day is then cut to the resulting month.
    // Month 0 is December 2022, month -12 is December 2021, so month -13 is November 2021. Month
    // 14 is February 2024, where day 31 becomes 29.
    const EncodeCase cases[] = {
        {2023, 14, 31, 2024, 2, 29},  // next year, leap February
        {2023, 0, 15, 2022, 12, 15},  // month 0 is December before
        {2023, -13, 10, 2021, 11, 10}, // two years back
        {2023, 13, 5, 2024, 1, 5},
        {2023, 4, 31, 2023, 4, 30},
        {2023, 11, 31, 2023, 11, 30},
        {2023, 2, 29, 2023, 2, 28},
        {2023, 2, 31, 2023, 2, 28},
        {2024, 2, 30, 2024, 2, 29},
        {2023, 1, 31, 2023, 1, 31},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(Texto(FLib.EncodeDateC(c.Ano, c.Mes, c.Dia)), Texto(D(c.Y, c.M, c.D)))
            << c.Ano << "/" << c.Mes << "/" << c.Dia;
}

TEST_F(Calendario, EncodeDateCRefusesDatesStillImpossible)
{
    // Only days up to 31 are shortened to fit, so 0, -1 and 32 are refused, as are years outside 1
    // to 9999. Day 31 of February 2100 is cut to 29 by the four-year rule, and that date does not
    // exist.
    const EncodeCase cases[] = {
        {2023, 1, 0, 0, 0, 0},
        {2023, 1, 32, 0, 0, 0},
        {2023, 6, -1, 0, 0, 0},
        {0, 1, 1, 0, 0, 0},
        {-5, 1, 1, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0}, // leap here, not on the Gregorian calendar
        {2100, 2, 31, 0, 0, 0},
    };
    for (const EncodeCase& c : cases)
        EXPECT_THROW(FLib.EncodeDateC(c.Ano, c.Mes, c.Dia), EConvertError) << c.Ano << "/" << c.Mes << "/" << c.Dia;
}

struct SumaCase {
    int16_t Cantidad;
    char16_t Unidad;
    TDateTime Fecha;
    // When true, one extra day is added: two weeks become 15 days, and minus three days become
    // minus two.
    bool Ajuste;
    TDateTime Esperado;
};

TEST_F(Calendario, SumaAFechaAddsEachUnit)
{
    const TDateTime conHora = DT(2023, 3, 10, 14, 30);
    // Unit letters work in either case, and A and Y both mean years. Years and months yield a pure
    // date with the day fitted to the month, while weeks and days keep the time of day.
    const SumaCase cases[] = {
        {1, u'a', D(2024, 2, 29), false, D(2025, 2, 28)},
        {-1, u'Y', D(2024, 5, 6), false, D(2023, 5, 6)},
        {1, u'A', conHora, false, D(2024, 3, 10)},        // time of day dropped
        {-1, u'M', D(2023, 1, 15), false, D(2022, 12, 15)},
        {1, u'm', D(2023, 1, 31), false, D(2023, 2, 28)},
        {1, u'M', D(2024, 1, 31), false, D(2024, 2, 29)},
        {1, u'M', D(2023, 3, 31), false, D(2023, 4, 30)},
        {13, u'M', D(2023, 1, 31), false, D(2024, 2, 29)},
        {1, u'M', conHora, true, D(2023, 4, 11)},         // adjusted, then time dropped
        {2, u'S', conHora, true, TDateTime(double(conHora) + 15.0)},
        {-1, u's', conHora, false, TDateTime(double(conHora) - 7.0)},
        {10, u'D', conHora, false, TDateTime(double(conHora) + 10.0)},
        {-3, u'd', conHora, true, TDateTime(double(conHora) - 2.0)},
        {0, u'D', conHora, false, conHora},
    };
    for (const SumaCase& c : cases)
        EXPECT_EQ(Texto(FLib.SumaAFecha(c.Cantidad, QChar(c.Unidad), c.Fecha, c.Ajuste)), Texto(c.Esperado))
            << c.Cantidad << " " << char(c.Unidad) << " on " << Texto(c.Fecha).toStdString();
}

TEST_F(Calendario, SumaAFechaRefusesUnknownUnitsAndImpossibleYears)
{
    for (char16_t unidad : {u'Q', u'H', u' ', u'\0', u'Ñ'}) {
        try {
            FLib.SumaAFecha(1, QChar(unidad), D(2023, 1, 1), false);
            // This handler has to precede the one for Exception, which would otherwise catch
            // conversion errors too and hide the difference being tested.
            ADD_FAILURE() << "unit " << int(unidad) << " accepted";
        } catch (const EConvertError&) {
            ADD_FAILURE() << "a unit error is not a conversion error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unidad de Tiempo inválida para la función SumaAFecha");
        }
    }
    // Both additions land in the year 10000. The unit is valid here, so the failure is a
    // conversion error and not the unit message.
    EXPECT_THROW(FLib.SumaAFecha(1, u'A', D(9999, 6, 1), false), EConvertError);
    EXPECT_THROW(FLib.SumaAFecha(1, u'M', D(9999, 12, 1), false), EConvertError);
}

TEST_F(Calendario, SumaAFechaComercSkipsThirtyFirsts)
{
    // Sixty days from January 1 would plainly end on March 2. The period crosses January 31, which
    // does not count, so the result moves on to March 3.
    const SumaCase cases[] = {
        {1, u'D', D(2023, 1, 30), false, D(2023, 2, 1)},
        {1, u'D', D(2023, 1, 29), false, D(2023, 1, 30)},
        {1, u'D', D(2023, 1, 31), false, D(2023, 2, 2)},  // the start itself is a 31st
        {1, u'd', D(2023, 1, 29), true, D(2023, 2, 1)},   // adjusted to the 30th first
        {60, u'D', D(2023, 1, 1), false, D(2023, 3, 3)},  // one 31st crossed, February not made up
        {30, u'D', D(2023, 7, 1), false, D(2023, 8, 1)},
        {-1, u'D', D(2023, 2, 1), false, D(2023, 1, 31)}, // going back counts nothing
    };
    for (const SumaCase& c : cases)
        EXPECT_EQ(Texto(FLib.SumaAFechaComerc(c.Cantidad, QChar(c.Unidad), c.Fecha, c.Ajuste, u'C')),
                  Texto(c.Esperado))
            << c.Cantidad << " on " << Texto(c.Fecha).toStdString();
}

TEST_F(Calendario, SumaAFechaComercIsPlainOutsideCommercialDays)
{
    EXPECT_EQ(Texto(FLib.SumaAFechaComerc(1, u'D', D(2023, 1, 30), false, u'c')), Texto(D(2023, 1, 31)));
    EXPECT_EQ(Texto(FLib.SumaAFechaComerc(1, u'D', D(2023, 1, 30), false, u'A')), Texto(D(2023, 1, 31)));
    EXPECT_EQ(Texto(FLib.SumaAFechaComerc(1, u'M', D(2023, 1, 31), false, u'C')), Texto(D(2023, 2, 28)));
    // Only day units skip the 31st. A week plus the adjustment is eight plain days, from January
    // 30 across January 31 to February 7.
    EXPECT_EQ(Texto(FLib.SumaAFechaComerc(1, u'S', D(2023, 1, 30), true, u'C')), Texto(D(2023, 2, 7)));
    try {
        FLib.SumaAFechaComerc(1, u'X', D(2023, 1, 30), false, u'C');
        ADD_FAILURE() << "unit X accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unidad de Tiempo inválida para la función SumaAFecha");
    }
}

struct LimiteCase {
    uint16_t Y, M, D;
    uint16_t Fin, Inicio; // day after ValidarLimFecCalCom, after ValidarLimFecCalComInic
};

TEST_F(Calendario, CommercialDayLimits)
{
    // The limit for a period's end raises the last day of February to 30, while the one for its
    // start leaves February alone. Both lower a 31st to 30. February 28, 2024 is not the last day
    // of its month, so it stays 28.
    const LimiteCase cases[] = {
        {2023, 2, 28, 30, 28}, {2024, 2, 28, 28, 28}, {2024, 2, 29, 30, 29}, {1900, 2, 29, 30, 29},
        {2023, 1, 31, 30, 30}, {2023, 3, 30, 30, 30}, {2023, 4, 15, 15, 15}, {2023, 12, 31, 30, 30},
    };
    for (const LimiteCase& c : cases) {
        uint16_t y = c.Y, m = c.M, d = c.D;
        FLib.ValidarLimFecCalCom(y, m, d);
        EXPECT_EQ(d, c.Fin) << c.Y << "/" << c.M << "/" << c.D;
        EXPECT_EQ(y, c.Y);
        EXPECT_EQ(m, c.M);
        // The first call changed d through its reference, so the inputs are restored before the
        // second method is tried.
        y = c.Y, m = c.M, d = c.D;
        FLib.ValidarLimFecCalComInic(y, m, d);
        EXPECT_EQ(d, c.Inicio) << c.Y << "/" << c.M << "/" << c.D;
        EXPECT_EQ(y, c.Y);
        EXPECT_EQ(m, c.M);
    }
}

struct PeriodoCase {
    // Becomes part of the test's name, so it has to be unique and limited to letters, digits and
    // underscores.
    const char* Nombre;
    TDateTime Inicio, Fin;
    int16_t DiasEntre, DiasEntreConsol;
};

class DiasComerciales : public ::testing::TestWithParam<PeriodoCase> {
protected:
    TDtmGnLibre FLib;
};

TEST_P(DiasComerciales, CountsThirtyDayMonths)
{
    const PeriodoCase& c = GetParam();
    EXPECT_EQ(FLib.DiasEntre(c.Inicio, c.Fin, QStringLiteral("C")), c.DiasEntre);
    EXPECT_EQ(FLib.DiasEntreConsol(c.Inicio, c.Fin, QStringLiteral("C")), c.DiasEntreConsol);
    // Only the first character of the type counts.
    EXPECT_EQ(FLib.DiasEntre(c.Inicio, c.Fin, QStringLiteral("Comercial")), c.DiasEntre);
    EXPECT_EQ(FLib.DiasEntreConsol(c.Inicio, c.Fin, QStringLiteral("Comercial")), c.DiasEntreConsol);
}

// A period counts 360 per year, 30 per month and both end days. January 15 to February 14 gives 30
// - 1 + 1 = 30. For February 28, 2023 alone the end rises to 30 and the start stays, giving 30 -
// 28 + 1 = 3. The two methods part in the rows that run from one February to the next.
INSTANTIATE_TEST_SUITE_P(
    Periodos, DiasComerciales,
    ::testing::Values(
        PeriodoCase{"EneroCompleto", D(2023, 1, 1), D(2023, 1, 31), 30, 30},
        PeriodoCase{"FebreroComun", D(2023, 2, 1), D(2023, 2, 28), 30, 30},
        PeriodoCase{"FebreroBisiesto", D(2024, 2, 1), D(2024, 2, 28), 28, 28},
        PeriodoCase{"MesCruzado", D(2023, 1, 15), D(2023, 2, 14), 30, 30},
        PeriodoCase{"UltimoDeFebreroSolo", D(2023, 2, 28), D(2023, 2, 28), 3, 3},
        PeriodoCase{"TreintaYUnoSolo", D(2023, 1, 31), D(2023, 1, 31), 1, 1},
        PeriodoCase{"FebreroAFebreroBisiesto", D(2023, 2, 28), D(2024, 2, 28), 360, 362},
        PeriodoCase{"FebreroBisiestoAFebrero", D(2024, 2, 29), D(2025, 2, 27), 360, 361},
        PeriodoCase{"AnoCompleto", D(2023, 1, 1), D(2023, 12, 31), 360, 360},
        PeriodoCase{"FinAntesDelInicio", D(2023, 3, 10), D(2023, 3, 1), -8, -8},
        // 36000 commercial days do not fit in 16 bits and wrap around.
        PeriodoCase{"CienAnos", D(1900, 1, 1), D(1999, 12, 31), int16_t(-29536), int16_t(-29536)}),
    [](const ::testing::TestParamInfo<PeriodoCase>& info) { return std::string(info.param.Nombre); });

TEST_F(Calendario, CalendarDaysIgnoreOrderOnlyInDiasEntre)
{
    // Nine days lie between the dates and one is added for counting both ends. DiasEntre drops the
    // sign first, giving 10; DiasEntreConsol keeps it, giving -9 + 1 = -8.
    EXPECT_EQ(FLib.DiasEntre(D(2023, 3, 10), D(2023, 3, 1), "A"), 10);
    EXPECT_EQ(FLib.DiasEntre(D(2023, 3, 1), D(2023, 3, 10), "A"), 10);
    EXPECT_EQ(FLib.DiasEntreConsol(D(2023, 3, 1), D(2023, 3, 10), "A"), 10);
    EXPECT_EQ(FLib.DiasEntreConsol(D(2023, 3, 10), D(2023, 3, 1), "A"), -8);
    EXPECT_EQ(FLib.DiasEntre(D(2023, 3, 1), D(2023, 3, 1), "A"), 1);
    EXPECT_EQ(FLib.DiasEntreConsol(D(2023, 3, 1), D(2023, 3, 1), "A"), 1);
}

TEST_F(Calendario, CalendarDaysDropFractions)
{
    const TDateTime inicio = DT(2023, 3, 1, 10, 0), fin = DT(2023, 3, 10, 8, 0); // 8 days 22 hours
    EXPECT_EQ(FLib.DiasEntre(inicio, fin, "A"), 9);
    EXPECT_EQ(FLib.DiasEntre(fin, inicio, "A"), 9);
    EXPECT_EQ(FLib.DiasEntreConsol(inicio, fin, "A"), 9);
    // The fraction is cut toward zero, so -8 days 22 hours becomes -8 and then -7. Rounding down
    // would have given -8.
    EXPECT_EQ(FLib.DiasEntreConsol(fin, inicio, "A"), -7);
    // Exactly one day apart at the same hour is one whole day, whatever the binary fractions.
    EXPECT_EQ(FLib.DiasEntre(DT(2023, 3, 1, 10, 0), DT(2023, 3, 2, 10, 0), "A"), 2);
}

TEST_F(Calendario, CalendarDaysBeforeTheZeroDateKeepTheirTimeOfDay)
{
    // Serials below zero still carry the time of day as a positive fraction of the day.
    struct Caso {
        TDateTime Inicio, Fin;
        int16_t Dias;
    };
    // December 29, 1899 at 6:00 is stored as -1.25, meaning day -1 plus a quarter. Subtracting
    // that from 0 suggests 1.25 days, but only 18 hours passed. The expected count is therefore 0
    // whole days plus 1, not 2.
    const Caso casos[] = {
        {DT(1899, 12, 29, 6, 0), D(1899, 12, 30), 1},           // 18 hours
        {DT(1899, 12, 28, 18, 0), DT(1899, 12, 29, 6, 0), 1},   // 12 hours
        {DT(1899, 12, 28, 18, 0), DT(1899, 12, 30, 6, 0), 2},   // 1 day 12 hours across the zero date
        {DT(1899, 12, 1, 10, 0), DT(1899, 12, 11, 9, 0), 10},   // 9 days 23 hours
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(FLib.DiasEntre(c.Inicio, c.Fin, "A"), c.Dias) << Texto(c.Inicio).toStdString();
        EXPECT_EQ(FLib.DiasEntre(c.Fin, c.Inicio, "A"), c.Dias) << Texto(c.Inicio).toStdString();
    }
}

TEST_F(Calendario, CalendarDaysWrapAroundSixteenBits)
{
    // 36524 days + 1.
    EXPECT_EQ(FLib.DiasEntre(D(1900, 1, 1), D(2000, 1, 1), "A"), int16_t(-29011));
    EXPECT_EQ(FLib.DiasEntreConsol(D(1900, 1, 1), D(2000, 1, 1), "A"), int16_t(-29011));
}

TEST_F(Calendario, UnknownCalendarTypesCountNothing)
{
    // The type's first character must be a capital C or A. Lower case, a leading space and an
    // empty text all give 0 without an exception.
    for (const char* tipo : {"", "c", "a", "X", " C"}) {
        EXPECT_EQ(FLib.DiasEntre(D(2023, 1, 1), D(2023, 1, 31), QString::fromLatin1(tipo)), 0) << tipo;
        EXPECT_EQ(FLib.DiasEntreConsol(D(2023, 1, 1), D(2023, 1, 31), QString::fromLatin1(tipo)), 0) << tipo;
    }
}

} // namespace
