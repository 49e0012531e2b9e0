/*
 * Checks how TDateTime values are built, taken apart, compared with the clock and turned into
 * text. A value is a count of days from 30 December 1899 with the time of day as its fraction, so
 * many expectations are plain numbers. Impossible input must raise EConvertError. The clock and
 * the format settings are global: the clock test puts the real clock back itself, and the text
 * tests start from the fixed settings of their fixture.
 */
#include "tests/support/TestSupport.h"
#include "platform/core/DateTime.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

struct Partes {
    uint16_t Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Ms = 0;
};

// Splits the same value with both decoders, so a rounding that crosses midnight must be handled
// alike by the date and the time.
Partes Decode(TDateTime v)
{
    Partes p;
    DecodeDate(v, p.Y, p.M, p.D);
    DecodeTime(v, p.H, p.N, p.S, p.Ms);
    return p;
}

// Exact comparison works because these fractions have exact binary forms: 18:00 is 18 / 24 = 0.75,
// giving 45292.75. Dates before the epoch are negative day counts.
TEST(Fechas, EncodesDaysSinceTheEpoch)
{
    EXPECT_EQ(double(EncodeDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(double(EncodeDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(double(EncodeDate(2024, 1, 1)), 45292.0);
    EXPECT_EQ(double(EncodeDate(1, 1, 1)), -693593.0);
    EXPECT_EQ(double(EncodeTime(12, 0, 0, 0)), 0.5);
    EXPECT_EQ(double(EncodeTime(6, 0, 0, 0)), 0.25);
    EXPECT_EQ(double(EncodeDateTime(2024, 1, 1, 18, 0, 0, 0)), 45292.75);
    EXPECT_EQ(double(EncodeDate(2000, 2, 29)), 36585.0);
}

TEST(Fechas, RefusesImpossibleDatesAndTimes)
{
    // Covers the century rule (1900 and 2100 are not leap years), months and days out of range,
    // and years outside 1 to 9999.
    const uint16_t fechas[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                                  {2024, 1, 0},  {2024, 4, 31}, {0, 1, 1},     {10000, 1, 1}};
    for (const auto& f : fechas) {
        EXPECT_THROW(EncodeDate(f[0], f[1], f[2]), EConvertError) << f[0] << "/" << f[1] << "/" << f[2];
        TDateTime r(123.0);
        EXPECT_FALSE(TryEncodeDate(f[0], f[1], f[2], r));
        EXPECT_EQ(double(r), 123.0); // untouched on failure
    }
    // Each row puts a single field one past its largest value.
    const uint16_t horas[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& h : horas)
        EXPECT_THROW(EncodeTime(h[0], h[1], h[2], h[3]), EConvertError) << h[0] << ":" << h[1] << ":" << h[2];
    // The combined form must refuse a bad date with a good time as well as a good date with a bad
    // time.
    EXPECT_THROW(EncodeDateTime(2023, 2, 29, 0, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeDateTime(2023, 2, 28, 24, 0, 0, 0), EConvertError);
}

// Values are rounded to the nearest millisecond: 0.4 ms past the hour reads 0 and 0.6 ms reads 1.
TEST(Fechas, DecodesRoundingToTheMillisecond)
{
    const double ms = 1.0 / MSecsPerDay;
    const TDateTime base = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    Partes p = Decode(TDateTime(double(base) + 0.4 * ms));
    EXPECT_EQ(p.Ms, 0);
    p = Decode(TDateTime(double(base) + 0.6 * ms));
    EXPECT_EQ(p.Ms, 1);
    // 23:59:59.9996 rounds into the next day.
    p = Decode(TDateTime(double(EncodeDate(2024, 3, 5)) + 1.0 - 0.4 * ms));
    EXPECT_EQ(p.Y, 2024);
    EXPECT_EQ(p.M, 3);
    EXPECT_EQ(p.D, 6);
    EXPECT_EQ(p.H, 0);
    EXPECT_EQ(p.Ms, 0);
    // The last millisecond of a day is exact, so it must stay on 29 February and not roll over.
    p = Decode(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(p.D, 29);
    EXPECT_EQ(p.H, 23);
    EXPECT_EQ(p.N, 59);
    EXPECT_EQ(p.S, 59);
    EXPECT_EQ(p.Ms, 999);
}

// The fraction counts forward even when the day is negative: -1.25 is day -1 plus 0.25 of a day,
// not a day and a quarter before the epoch.
TEST(Fechas, NegativeValuesKeepTheirTimeAsAPositiveFraction)
{
    // -1.25 is 29 December 1899 at 06:00 in the platform's representation.
    const Partes p = Decode(TDateTime(-1.25));
    EXPECT_EQ(p.Y, 1899);
    EXPECT_EQ(p.M, 12);
    EXPECT_EQ(p.D, 29);
    EXPECT_EQ(p.H, 6);
    EXPECT_EQ(double(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), -1.25);
}

// Sunday is 1 and Saturday 7. A late hour must not move the day, and 24 December 1899 is day -6,
// where a plain remainder would be negative.
TEST(Fechas, DayOfWeekStartsOnSunday)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);   // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);   // Monday
    EXPECT_EQ(DayOfWeek(EncodeDateTime(2024, 3, 5, 23, 0, 0, 0)), 3);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // before the epoch
}

TEST(Fechas, DateOfAndTimeOf)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 18, 0, 0, 0);
    EXPECT_EQ(double(DateOf(v)), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(TimeOf(v)), 0.75);
}

// Date and Time must follow the replaced clock as Now does. The empty function restores the real
// clock, which later tests depend on.
TEST(Fechas, ClockSeam)
{
    SetClockForTesting([] { return EncodeDateTime(2024, 3, 5, 18, 0, 0, 0); });
    EXPECT_EQ(double(Now()), double(EncodeDateTime(2024, 3, 5, 18, 0, 0, 0)));
    EXPECT_EQ(double(Date()), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(Time()), 0.75);
    SetClockForTesting({});
    EXPECT_GT(double(Now()), double(EncodeDate(2024, 1, 1)));
}

TEST(Fechas, QtConversionsRoundTrip)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 10, 11, 12, 345);
    const QDateTime q = ToQDateTime(v);
    EXPECT_EQ(q.date(), QDate(2024, 3, 5));
    EXPECT_EQ(q.time(), QTime(10, 11, 12, 345));
    // Allows a few units of rounding, since 10:11:12.345 has no exact binary fraction.
    EXPECT_DOUBLE_EQ(double(FromQDateTime(q)), double(v));
    EXPECT_EQ(double(FromQDate(QDate(2024, 3, 5))), double(EncodeDate(2024, 3, 5)));
}

// Text conversions with fixed settings: dd/mm/yyyy, '/' and ':'.
class TextoFechas : public zafiro::test::TInvariantFormatTest {};

// The short format decides the order of the parts and the separator. Single digits, outer blanks
// and a two-digit year (24 as 2024) are accepted; trailing text or a time is not.
TEST_F(TextoFechas, StrToDateFollowsTheShortDateFormat)
{
    EXPECT_EQ(double(StrToDate("05/03/2024")), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(StrToDate("5/3/2024")), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(StrToDate(" 05/03/2024 ")), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(StrToDate("05/03/24")), double(EncodeDate(2024, 3, 5)));
    for (const char* malo : {"31/02/2024", "05/13/2024", "abc", "", "05/03/2024x", "05-03-2024", "05/03/2024 10:00"})
        EXPECT_THROW(StrToDate(QString::fromLatin1(malo)), EConvertError) << malo;

    // The same global settings now put the month first, so "03/05/2024" is 5 March and 13 is
    // refused as a month.
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    EXPECT_EQ(double(StrToDate("03/05/2024")), double(EncodeDate(2024, 3, 5)));
    EXPECT_THROW(StrToDate("13/05/2024"), EConvertError);

    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    // The separator is a setting of its own and has to change together with the format.
    FormatSettings().DateSeparator = u'-';
    EXPECT_EQ(double(StrToDate("2024-03-05")), double(EncodeDate(2024, 3, 5)));
    EXPECT_THROW(StrToDate("05/03/2024"), EConvertError);
}

// A missing time means midnight and a missing date means day 0, so "10:30" alone gives just the
// fraction. A lone "10" is refused.
TEST_F(TextoFechas, StrToDateTimeAndStrToTime)
{
    EXPECT_EQ(double(StrToDateTime("05/03/2024 10:30")), double(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0)));
    EXPECT_EQ(double(StrToDateTime("05/03/2024 10:30:15")), double(EncodeDateTime(2024, 3, 5, 10, 30, 15, 0)));
    EXPECT_EQ(double(StrToDateTime("05/03/2024")), double(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(double(StrToDateTime("10:30")), double(EncodeTime(10, 30, 0, 0)));
    EXPECT_EQ(double(StrToTime("10:30:15.250")), double(EncodeTime(10, 30, 15, 250)));
    EXPECT_EQ(double(StrToTime("02:15 p.m.")), double(EncodeTime(14, 15, 0, 0)));
    for (const char* malo : {"05/03/2024 25:00", "05/03/2024 10:60", "10", "abc", "05/03/2024 10:30 x"})
        EXPECT_THROW(StrToDateTime(QString::fromLatin1(malo)), EConvertError) << malo;
    EXPECT_THROW(StrToTime("24:00"), EConvertError);
}

// A value at midnight is written without its time. The exact round trip holds because the sample
// has no milliseconds, which the text would lose.
TEST_F(TextoFechas, DateToStrAndBack)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 10, 30, 15, 0);
    EXPECT_EQ(DateToStr(v), "05/03/2024");
    EXPECT_EQ(TimeToStr(v), "10:30:15");
    EXPECT_EQ(DateTimeToStr(v), "05/03/2024 10:30:15");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(double(StrToDateTime(DateTimeToStr(v))), double(v));
}

} // namespace
