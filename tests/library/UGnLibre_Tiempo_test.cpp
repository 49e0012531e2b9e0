/*
 * Checks the time helpers of TDtmGnLibre: the text for an elapsed span, adding an amount to a time
 * of day, and the numbered stopwatches. All of them work on TDateTime values, where 1.0 is a day,
 * so the expected results depend on truncation and on how binary fractions fall. The stopwatch
 * tests replace the clock with a field of their fixture and move time by assigning to it. The
 * stopwatch slots are shared by all instances and outlive each test, so a test has to start a slot
 * before measuring with it.
 */
#include "library/UGnLibre.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

// Shows the time of day down to milliseconds, with invariant settings so that the result does not
// depend on the locale of the machine.
QString Hora(TDateTime v)
{
    return FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), v, TFormatSettings::Invariant());
}

TDateTime T(int h, int n, int s, int ms = 0)
{
    return EncodeTime(uint16_t(h), uint16_t(n), uint16_t(s), uint16_t(ms));
}

// A span and its expected text. Fin may lie before Inicio, and then the parts that are not zero
// carry a minus sign.
struct SpanCase {
    const char* Nombre;
    TDateTime Inicio, Fin;
    const char* Texto;
};

TEST(TimeEllapsed, WritesDaysHoursMinutesSeconds)
{
    // Spans whose binary values do not fall short of the whole second (see the next test).
    const double base = 45352.0; // 1 March 2024
    const double s = 1.0 / 86400.0;
    // Each part is cut toward zero: minus 90 seconds becomes -1 minute and -30 seconds, and 4.9
    // seconds show as 4. Days are not folded into months or years, so 400.5 days read 400D:12H.
    const SpanCase cases[] = {
        {"cero", base, base, "0D:0H:0M:0S."},
        {"1d 2h 3m 4.9s", 0.0, 1.0 + (2 * 3600 + 3 * 60 + 4.9) * s, "1D:2H:3M:4S."},
        {"40 dias", base, base + 40.0, "40D:0H:0M:0S."},
        {"menos 90 s", base + 90.0 * s, base, "0D:0H:-1M:-30S."},
        {"hora y media", 10.0 / 24.0, 11.5 / 24.0, "0D:1H:30M:0S."},
        {"menos un dia y una hora", 1.0 + 1.0 / 24.0, 0.0, "-1D:-1H:0M:0S."},
        {"mas de un ano", base, base + 400.5, "400D:12H:0M:0S."},
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(TDtmGnLibre::TimeEllapsed(c.Inicio, c.Fin), QString::fromLatin1(c.Texto)) << c.Nombre;
}

TEST(TimeEllapsed, TruncatesInsteadOfRounding)
{
    // 999 ms, and a span one binary step short of a whole second: both show 0 seconds.
    EXPECT_EQ(TDtmGnLibre::TimeEllapsed(T(0, 0, 0), T(0, 0, 0, 999)), "0D:0H:0M:0S.");
    // The two neighbouring doubles of one second mark the limit: the one just below gives 0S and
    // the one just above 1S, so no tolerance is applied before cutting.
    const double unSegundo = 1.0 / 86400.0;
    EXPECT_EQ(TDtmGnLibre::TimeEllapsed(TDateTime(0.0), TDateTime(std::nextafter(unSegundo, 0.0))), "0D:0H:0M:0S.");
    EXPECT_EQ(TDtmGnLibre::TimeEllapsed(TDateTime(0.0), TDateTime(std::nextafter(unSegundo, 1.0))), "0D:0H:0M:1S.");
    // Ninety seconds after 8:00 as encoded times: their difference is a hair short.
    EXPECT_EQ(TDtmGnLibre::TimeEllapsed(EncodeDateTime(2024, 3, 1, 8, 1, 30, 0), EncodeDateTime(2024, 3, 1, 8, 0, 0, 0)),
              "0D:0H:-1M:-29S.");
}

// An amount, its unit letter and the time it is added to. The letter works in either case for
// hours, minutes, seconds (S) and milliseconds (L).
struct SumaTiempoCase {
    int16_t Cantidad;
    char16_t Unidad;
    TDateTime Tiempo;
    const char* Esperado;
};

TEST(SumaATiempo, AddsAndCarriesUpward)
{
    // Overflow moves up unit by unit: 1500 ms on 10:00:59.800 make 2300 ms, so 300 stay and 2
    // seconds carry; 61 seconds then leave 1 and carry a minute, giving 10:01:01.300. The unknown
    // unit X adds nothing and raises no error.
    const SumaTiempoCase cases[] = {
        {90, u's', T(10, 0, 45), "10:02:15.000"},
        {1500, u'L', T(10, 0, 59, 800), "10:01:01.300"},
        {2, u'H', T(21, 30, 0), "23:30:00.000"},
        {-30, u'm', T(10, 45, 0), "10:15:00.000"},
        {150, u'M', T(10, 15, 0), "12:45:00.000"},
        {-1, u'l', T(0, 0, 0), "00:01:05.535"}, // the word wraps to 65535 ms, carried upward
        {5, u'X', T(10, 0, 0, 250), "10:00:00.250"},
    };
    for (const SumaTiempoCase& c : cases)
        EXPECT_EQ(Hora(TDtmGnLibre::SumaATiempo(c.Cantidad, QChar(c.Unidad), c.Tiempo)), c.Esperado)
            << c.Cantidad << " " << char(c.Unidad) << " on " << Hora(c.Tiempo).toStdString();
}

TEST(SumaATiempo, DropsTheDate)
{
    const TDateTime conFecha = EncodeDateTime(2024, 3, 1, 10, 0, 0, 0);
    const TDateTime r = TDtmGnLibre::SumaATiempo(1, u'H', conFecha);
    EXPECT_DOUBLE_EQ(double(r), double(T(11, 0, 0)));
    // The date is dropped even when the unit is unknown and nothing is added.
    EXPECT_DOUBLE_EQ(double(TDtmGnLibre::SumaATiempo(1, u'X', conFecha)), double(T(10, 0, 0)));
}

TEST(SumaATiempo, RefusesTwentyFourHoursOrMore)
{
    EXPECT_THROW(TDtmGnLibre::SumaATiempo(2, u'H', T(23, 30, 0)), EConvertError);
    // 30 + 31 minutes leave 1 and carry an hour into 23, which reaches exactly 24 and is already
    // refused.
    EXPECT_THROW(TDtmGnLibre::SumaATiempo(31, u'M', T(23, 30, 0)), EConvertError);
    // Below zero the seconds wrap to 65526, which carries into 28 hours.
    EXPECT_THROW(TDtmGnLibre::SumaATiempo(-20, u'S', T(10, 0, 10)), EConvertError);
    EXPECT_THROW(TDtmGnLibre::SumaATiempo(-11, u'h', T(10, 0, 0)), EConvertError);
}

// The stopwatches read the workstation clock through the platform's clock seam.
class Cronometros : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads FAhora at each call, so a test advances the clock just by assigning the
        // field.
        SetClockForTesting([this] { return FAhora; });
    }
    // Removes the lambda, which holds a pointer to this fixture, before the fixture is destroyed.
    void TearDown() override { SetClockForTesting({}); }

    TDateTime FAhora = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
    TDtmGnLibre FLib;
};

TEST_F(Cronometros, StartAndRead)
{
    const TDateTime inicio = FAhora;
    EXPECT_EQ(double(FLib.Cronometro(1, u'I')), double(inicio));
    FAhora = TDateTime(double(inicio) + 0.25);
    // Action R returns the time since the start as a fraction of a day, here six hours. Reading
    // does not restart the slot: the next check gives 0.5 from the same start.
    EXPECT_DOUBLE_EQ(double(FLib.Cronometro(1, u'R')), 0.25);
    FAhora = TDateTime(double(inicio) + 0.5);
    EXPECT_DOUBLE_EQ(double(FLib.GetTiempoCronometro(1)), 0.5);
    // Starting again overwrites the start.
    FLib.IniciarCronometro(1);
    FAhora = TDateTime(double(FAhora) + 0.125);
    EXPECT_DOUBLE_EQ(double(FLib.GetTiempoCronometro(1)), 0.125);
}

TEST_F(Cronometros, SlotsAreSharedByEveryInstance)
{
    TDtmGnLibre otra;
    FLib.IniciarCronometro(3);
    const TDateTime inicio = FAhora;
    FAhora = TDateTime(double(inicio) + 2.0);
    EXPECT_DOUBLE_EQ(double(otra.GetTiempoCronometro(3)), 2.0);
    otra.IniciarCronometro(4);
    FAhora = TDateTime(double(FAhora) + 1.0);
    EXPECT_DOUBLE_EQ(double(FLib.GetTiempoCronometro(4)), 1.0);
    // Slot 3 has run for 2 + 1 days; starting slot 4 through the other instance did not disturb
    // it.
    EXPECT_DOUBLE_EQ(double(FLib.GetTiempoCronometro(3)), 3.0);
}

// The start of an unused slot counts as zero, so the elapsed time equals the clock value. A new
// test that starts slot 5 would break this one, depending on the order in which they run.
TEST_F(Cronometros, NeverStartedSlotReadsTheClockItself)
{
    // Slot 5 is started by no test of this executable.
    EXPECT_EQ(double(FLib.GetTiempoCronometro(5)), double(FAhora));
}

TEST_F(Cronometros, RefusesActionsOtherThanIAndR)
{
    FLib.IniciarCronometro(2);
    const TDateTime inicio = FAhora;
    FAhora = TDateTime(double(inicio) + 1.0);
    // Unlike the unit letters of SumaATiempo, the actions are case-sensitive, so the lower-case i
    // and r are refused too.
    for (char16_t accion : {u'i', u'r', u'X', u' '}) {
        try {
            FLib.Cronometro(2, QChar(accion));
            ADD_FAILURE() << "action " << char(accion) << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Accion inválida para la función Cronometro");
        }
    }
    EXPECT_DOUBLE_EQ(double(FLib.GetTiempoCronometro(2)), 1.0); // untouched
}

TEST_F(Cronometros, RefusesSlotsOutsideOneToFive)
{
    // The neighbours of the valid range 1 to 5, and the largest value the type can hold.
    // Cronometro refuses them for both actions, and the two shortcut methods below must refuse
    // them as well.
    for (uint8_t slot : {uint8_t(0), uint8_t(6), uint8_t(255)}) {
        for (char16_t accion : {u'I', u'R'}) {
            try {
                FLib.Cronometro(slot, QChar(accion));
                ADD_FAILURE() << "slot " << int(slot) << " accepted";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("entre 1 y 5"))) << e.Message().toStdString();
            }
        }
        EXPECT_THROW(FLib.IniciarCronometro(slot), Exception);
        EXPECT_THROW(FLib.GetTiempoCronometro(slot), Exception);
    }
}

} // namespace
