/*
 * Checks FormatDateTime and FormatFloat against tables of pattern, input and expected text, one
 * loop per table, with a few single cases beside them. Each test builds its own invariant
 * TFormatSettings and passes it in, so a separator changed in one test cannot reach another. The
 * table texts are UTF-8 literals turned into QString at the comparison, and a failing row is
 * reported by its pattern or mask.
 */
#include "platform/core/Formatting.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

struct PatronCase {
    const char* Patron;
    const char* Texto;
};

// Tuesday 5 March 2024, 14:07:09.045.
const TDateTime kMomento = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

// The letter m stands for the month except right after an hour, where it means minutes: hh:mm
// gives 14:07, not 14:03. With am/pm in the pattern, hour 14 is written as 02. Quoted text is
// copied as it stands, so a quoted h adds a letter and does not repeat the hour.
TEST(FormatDateTime, PatternLetters)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    const PatronCase cases[] = {
        {"yyyy", "2024"},
        {"YY", "24"},
        {"mm", "03"},
        {"m", "3"},
        {"mmm", "mar"},
        {"mmmm", "marzo"},
        {"dd", "05"},
        {"d", "5"},
        {"ddd", "mar"},
        {"dddd", "martes"},
        {"DDDD", "martes"},
        {"hh", "14"},
        {"h", "14"},
        {"nn", "07"},
        {"n", "7"},
        {"ss", "09"},
        {"s", "9"},
        {"zzz", "045"},
        {"hh:mm", "14:07"}, // minutes right after an hour
        {"dd/mm/yyyy", "05/03/2024"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
        {"'Fecha:' dd", "Fecha: 05"},
        {"\"d\"d", "d5"},
        {"h'h':nn'm':ss's'", "14h:07m:09s"},
        {"hh:nn am/pm", "02:07 pm"},
        {"c", "05/03/2024 14:07:09"},
        {"ddddd", "05/03/2024"},
        {"dd 'de' mmmm 'de' yyyy", "05 de marzo de 2024"},
    };
    for (const PatronCase& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Patron), kMomento, fs), QString::fromUtf8(c.Texto)) << c.Patron;
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    // The / and : of a pattern are placeholders for the separators in the settings, so the same
    // patterns give other output here.
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", kMomento, fs), "05-03-2024 14.07");
    EXPECT_EQ(FormatDateTime("h'h':nn'm':ss's'", kMomento, fs), "14h.07m.09s");
    EXPECT_EQ(FormatDateTime("hh':'nn", kMomento, fs), "14:07"); // a quoted colon is literal
}

TEST(FormatDateTime, SingleDigitHours)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    const TDateTime v = EncodeDateTime(2024, 3, 5, 9, 5, 3, 0);
    EXPECT_EQ(FormatDateTime("h:nn:ss", v, fs), "9:05:03");
    EXPECT_EQ(FormatDateTime("h'h':nn'm':ss's'", v, fs), "9h:05m:03s");
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), fs), "05/03/2024"); // no time when zero
}

struct MascaraCase {
    const char* Mascara;
    double Valor;
    const char* Texto;
};

// Halves round away from zero on the decimal value: 1.005 gives 1.01 although its binary double
// lies just below the half. A value that rounds to zero loses its minus sign, and 0.001 at two
// decimals takes the third section, cero. Grouping sees the rounded digits, so 999.999 becomes
// 1,000.00.
TEST(FormatFloat, Masks)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    const MascaraCase cases[] = {
        {"0", 12.5, "13"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 3.5, "4"},
        {"0", 0.4, "0"},
        {"0", -0.4, "0"},
        {"0", 1234567, "1234567"},
        {"00#", 5, "005"},
        {"00#", 1234, "1234"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2, "2.00"},
        {"0.00", -1.235, "-1.24"},
        {"0.00", 0.125, "0.13"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0.00", 999.999, "1,000.00"},
        {"#.##", 0.5, ".5"},
        {"#.##", 12, "12"},
        {"#.##", 1.234, "1.23"},
        {"0.##", 1.2, "1.2"},
        {"0.00;(0.00);'cero'", 5, "5.00"},
        {"0.00;(0.00);'cero'", -5, "(5.00)"},
        {"0.00;(0.00);'cero'", 0, "cero"},
        {"0.00;(0.00);'cero'", 0.001, "cero"},
        {"0;'menos '0", -3, "menos 3"},
        {"0' kg'", 5, "5 kg"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"", 1.5, "1.5"},
    };
    for (const MascaraCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mascara), c.Valor, fs), QString::fromUtf8(c.Texto))
            << c.Mascara << " of " << c.Valor;
}

TEST(FormatFloat, SeparatorsComeFromTheSettings)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    // The mask keeps . for decimals and , for grouping whatever the settings say.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
    EXPECT_EQ(FormatFloat("0.0", -0.25, fs), "-0,3");
}

} // namespace
