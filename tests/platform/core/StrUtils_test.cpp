/*
 * Pins down the text helpers: trimming, case, one-based positions, replacement, Format, and the
 * conversions between texts and numbers. The plain tests need no set-up, while FloatToStr and
 * StrToFloat follow the shared FormatSettings(), so their tests use a fixture and switch the
 * decimal separator partway through. Input that cannot be converted is expected to raise
 * EConvertError, except in StrToIntDef, which returns its default.
 */
#include "tests/support/TestSupport.h"
#include "platform/core/StrUtils.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

TEST(Textos, TrimRemovesEveryCharacterUpToSpace)
{
    EXPECT_EQ(Trim(QString::fromUtf8("\t\n\x01 abc \x1f\r")), "abc");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("   "), "");
    // A no-break space (U+00A0) is above code 32 and stays.
    EXPECT_EQ(Trim(QString::fromUtf8("\u00a0abc ")), QString::fromUtf8("\u00a0abc"));
}

TEST(Textos, UpperCaseIsAsciiOnly)
{
    EXPECT_EQ(UpperCase(QString::fromUtf8("ñandú abc")), QString::fromUtf8("ñANDú ABC"));
    EXPECT_EQ(AnsiUpperCase(QString::fromUtf8("ñandú abc")), QString::fromUtf8("ÑANDÚ ABC"));
    // Only A to Z are lowered, so Ñ and Ú both stay; the replace call builds the expected ÑandÚ
    // abc.
    EXPECT_EQ(LowerCase(QString::fromUtf8("ÑANDÚ ABC")), QString::fromUtf8("Ñandú abc").replace(QString::fromUtf8("ú"), QString::fromUtf8("Ú")));
    EXPECT_EQ(AnsiLowerCase(QString::fromUtf8("ÑANDÚ ABC")), QString::fromUtf8("ñandú abc"));
    EXPECT_TRUE(SameText("Hola", "hOLA"));
    EXPECT_FALSE(SameText(QString::fromUtf8("ñ"), QString::fromUtf8("Ñ")));
}

TEST(Textos, PositionsAreOneBased)
{
    EXPECT_EQ(Pos("b", "abc"), 2);
    EXPECT_EQ(Pos("abc", "abc"), 1);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("B", "abc"), 0);
    // The search starts at position 2, yet the result counts from the start of the text.
    EXPECT_EQ(PosEx("a", "abca", 2), 4);
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    // A count that runs past the end is cut to what is there, and a start past the end gives an
    // empty text.
    EXPECT_EQ(Copy("abcdef", 5, 10), "ef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
}

TEST(Textos, StringReplace)
{
    EXPECT_EQ(StringReplace("Hola MUNDO mundo", "mundo", "X", rfReplaceAll | rfIgnoreCase), "Hola X X");
    EXPECT_EQ(StringReplace("Hola MUNDO mundo", "mundo", "X", rfIgnoreCase), "Hola X mundo");
    EXPECT_EQ(StringReplace("Hola MUNDO mundo", "mundo", "X", rfReplaceAll), "Hola MUNDO X");
    // Inserted text is not searched again; otherwise replacing a with aa would never end.
    EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
    // Unlike UpperCase, the matching here folds Ñ as well, so both words are replaced.
    EXPECT_EQ(ReplaceTextAll(QString::fromUtf8("AÑO año"), QString::fromUtf8("año"), "y"), "y y");
    // Letters whose upper case is longer must not shift what is kept around the match.
    EXPECT_EQ(StringReplace(QString::fromUtf8("Straße Weg"), "weg", "X", rfIgnoreCase), QString::fromUtf8("Straße X"));
    EXPECT_EQ(StringReplace(QString::fromUtf8("ßa ßA"), "a", "-", rfReplaceAll | rfIgnoreCase), QString::fromUtf8("ß- ß-"));
}

TEST(Textos, FormatSpecifiers)
{
    EXPECT_EQ(Format("%d-%s", {5, "a"}), "5-a");
    EXPECT_EQ(Format("%.3d", {7}), "007");
    // The precision counts digits only; the sign comes on top of the three in 007.
    EXPECT_EQ(Format("%.3d", {-7}), "-007");
    EXPECT_EQ(Format("%.3d", {1234}), "1234");
    EXPECT_EQ(Format("%5d|%-5s|", {42, "ab"}), "   42|ab   |");
    EXPECT_EQ(Format("100%%", {}), "100%");
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    EXPECT_EQ(Format("%s", {Variant()}), "");
    EXPECT_EQ(Format("%d", {int64_t(5000000000)}), "5000000000");
}

TEST(Textos, FormatRefusesMismatchedArguments)
{
    // Arguments are not converted to suit the specifier: %d refuses a text and 1.5, and %s refuses
    // the integer 5.
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
    EXPECT_THROW(Format("%d", {1.5}), EConvertError);
    EXPECT_THROW(Format("%s", {5}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
    EXPECT_THROW(Format("%", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}

// The tests on this fixture change the shared FormatSettings(), so they rely on the base class for
// a known . separator at the start.
class Flotantes : public zafiro::test::TInvariantFormatTest {};

TEST_F(Flotantes, FloatToStrGeneralForm)
{
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(-1234.5), "-1234.5");
    EXPECT_EQ(FloatToStr(100), "100");
    EXPECT_EQ(FloatToStr(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FloatToStr(0.00001), "0.00001");
    // Fixed notation gives way to an exponent between 0.00001 and 0.000001. At the upper end 1e15
    // needs 16 digits and takes the exponent, while the 15 digits of 999999999999999 still fit.
    EXPECT_EQ(FloatToStr(0.000001), "1E-6");
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    EXPECT_EQ(FloatToStr(999999999999999.0), "999999999999999");
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(1.5), "1,5");
}

TEST_F(Flotantes, StrToFloatInTheWorkstationSeparator)
{
    EXPECT_EQ(StrToFloat(" 12.5 "), 12.5);
    EXPECT_EQ(StrToFloat("-1e3"), -1000.0);
    EXPECT_THROW(StrToFloat("12,5"), EConvertError);
    // Grouping marks are refused even where they are well placed.
    EXPECT_THROW(StrToFloat("1,234.5"), EConvertError);
    EXPECT_THROW(StrToFloat(""), EConvertError);
    EXPECT_THROW(StrToFloat("12.5x"), EConvertError);
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(StrToFloat("12,5"), 12.5);
    EXPECT_THROW(StrToFloat("12.5"), EConvertError);
}

TEST(Textos, Integers)
{
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    EXPECT_THROW(StrToInt("4.5"), EConvertError);
    // 3000000000 is above 2147483647, the largest 32-bit integer, and is refused, not wrapped.
    EXPECT_THROW(StrToInt("3000000000"), EConvertError);
    EXPECT_EQ(StrToInt64("3000000000"), 3000000000);
}

} // namespace
