/*
 * Fixes the contract of Variant: which type tag each constructor gives, what each value converts
 * to, and how values of different types compare. Conversions either return a value or raise, with
 * EVariantTypeCastError expected where the content has no such reading and EVariantError where a
 * number is out of range or an index or array call does not apply. Equality and ordering work
 * across types, while Identical also looks at the tag. Texts, numbers and dates are read and
 * written through the shared FormatSettings(), which the fixture prepares and some tests change.
 */
#include "tests/support/TestSupport.h"
#include "platform/core/Variant.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

class VariantTest : public zafiro::test::TInvariantFormatTest {};

struct TagCase {
    // Labels the row in a failure message, where the tags alone would be bare numbers.
    const char* Nombre;
    Variant Valor;
    uint16_t VarType;
};

// The C++ type passed in decides the tag, so the explicit casts in the table matter: the same 1 is
// a varByte, a varWord or a varInt64 depending on its cast. Arrays combine varArray with the tag
// of their elements, and a byte block is tagged varArray | varByte.
TEST_F(VariantTest, KeepsItsTypeTags)
{
    const TagCase cases[] = {
        {"empty", Variant(), varEmpty},
        {"null", Variant::Null(), varNull},
        {"int8", Variant(int8_t(-1)), varShortInt},
        {"uint8", Variant(uint8_t(1)), varByte},
        {"int16", Variant(int16_t(1)), varSmallint},
        {"uint16", Variant(uint16_t(1)), varWord},
        {"int32", Variant(int32_t(1)), varInteger},
        {"uint32", Variant(uint32_t(1)), varLongWord},
        {"int64", Variant(int64_t(1)), varInt64},
        {"uint64", Variant(uint64_t(1)), varUInt64},
        {"single", Variant(1.5f), varSingle},
        {"double", Variant(1.5), varDouble},
        {"currency", Variant::Currency(1.5), varCurrency},
        {"date", Variant(TDateTime(45000.0)), varDate},
        {"boolean", Variant(true), varBoolean},
        {"text", Variant(QStringLiteral("a")), varUString},
        {"literal", Variant("a"), varUString},
        {"olestr", Variant::OleStr("a"), varOleStr},
        {"array", Variant::ArrayOf({1, 2}), uint16_t(varArray | varVariant)},
        {"bytes", Variant::Bytes("ab"), uint16_t(varArray | varByte)},
    };
    for (const TagCase& c : cases)
        EXPECT_EQ(c.Valor.VarType(), c.VarType) << c.Nombre;
    // A copy keeps the tag.
    const Variant original(int16_t(7));
    const Variant copia = original;
    EXPECT_EQ(copia.VarType(), varSmallint);
    EXPECT_TRUE(copia.Identical(original));
}

TEST_F(VariantTest, CurrencyKeepsFourDecimals)
{
    // 1.23456 scaled by 10000 is 12345.6, which rounds to 12346 and so reads back as 1.2346.
    EXPECT_DOUBLE_EQ(Variant::Currency(1.23456).ToDouble(), 1.2346);
}

TEST_F(VariantTest, EmptyAndNullAreDistinct)
{
    // A default-constructed Variant is Empty, while Null has to be asked for by name.
    const Variant vacio, nulo = Variant::Null();
    EXPECT_TRUE(vacio.IsEmpty());
    EXPECT_FALSE(vacio.IsNull());
    EXPECT_TRUE(nulo.IsNull());
    EXPECT_FALSE(nulo.IsEmpty());
    EXPECT_TRUE(vacio.IsEmptyOrNull());
    EXPECT_TRUE(nulo.IsEmptyOrNull());
    EXPECT_FALSE(vacio.Identical(nulo));
    // Being unequal is specific to this pair; each of the two equals another of its own kind.
    EXPECT_FALSE(vacio == nulo);
    EXPECT_TRUE(nulo == Variant::Null());
    EXPECT_TRUE(vacio == Variant());

    // Empty converts to zero values; Null refuses every conversion except VarToStr.
    EXPECT_EQ(vacio.ToString(), "");
    EXPECT_EQ(vacio.ToDouble(), 0.0);
    EXPECT_EQ(vacio.ToInt(), 0);
    EXPECT_EQ(double(vacio.ToDate()), 0.0);
    // VarToStr is the way to get text from a value that may be Null; ToString raises on it.
    EXPECT_EQ(VarToStr(nulo), "");
    EXPECT_EQ(VarToStr(vacio), "");
    EXPECT_THROW(nulo.ToString(), EVariantTypeCastError);
    EXPECT_THROW(nulo.ToDouble(), EVariantTypeCastError);
    EXPECT_THROW(nulo.ToInt(), EVariantTypeCastError);
    EXPECT_THROW(nulo.ToDate(), EVariantTypeCastError);
    EXPECT_THROW(nulo.ToBool(), EVariantTypeCastError);
}

TEST_F(VariantTest, ConvertsToText)
{
    EXPECT_EQ(Variant(int32_t(-42)).ToString(), "-42");
    // This is the largest unsigned 64-bit value; a detour through a signed integer or a double
    // would change its digits.
    EXPECT_EQ(Variant(uint64_t(18446744073709551615ull)).ToString(), "18446744073709551615");
    EXPECT_EQ(Variant(1.5).ToString(), "1.5");
    EXPECT_EQ(Variant(0.1).ToString(), "0.1");
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant(false).ToString(), "False");
    // A date with no time part is written without one, while 10:30 brings in the full time with
    // seconds.
    EXPECT_EQ(Variant(EncodeDate(2024, 3, 5)).ToString(), "05/03/2024");
    EXPECT_EQ(Variant(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0)).ToString(), "05/03/2024 10:30:00");
    EXPECT_EQ(Variant(QStringLiteral("año")).ToString(), "año");
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(Variant(1.5).ToString(), "1,5");
}

TEST_F(VariantTest, ConvertsToDouble)
{
    EXPECT_EQ(Variant(int16_t(-3)).ToDouble(), -3.0);
    EXPECT_EQ(Variant("12.5").ToDouble(), 12.5);
    EXPECT_EQ(Variant(" 12.5 ").ToDouble(), 12.5);
    EXPECT_EQ(Variant("1e3").ToDouble(), 1000.0);
    EXPECT_EQ(Variant(true).ToDouble(), -1.0); // the platform's True
    EXPECT_EQ(Variant(TDateTime(45000.5)).ToDouble(), 45000.5);
    EXPECT_THROW(Variant("abc").ToDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant("12,5").ToDouble(), EVariantTypeCastError);
    // An empty text is not the same as an Empty Variant: the text raises here, while Empty
    // converts to 0.0.
    EXPECT_THROW(Variant("").ToDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant::ArrayOf({1}).ToDouble(), EVariantTypeCastError);
    // The block holds the character 1, yet bytes are not read as text, so there is no number to
    // take from it.
    EXPECT_THROW(Variant::Bytes("1").ToDouble(), EVariantTypeCastError);
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(Variant("12,5").ToDouble(), 12.5);
}

TEST_F(VariantTest, ConvertsToDate)
{
    EXPECT_EQ(double(Variant("05/03/2024").ToDate()), double(EncodeDate(2024, 3, 5)));
    // Seconds may be left out of the text and count as zero.
    EXPECT_EQ(double(Variant("05/03/2024 10:30").ToDate()), double(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0)));
    // A number is taken as a day count whose fraction is the time of day, so .25 is 06:00.
    EXPECT_EQ(double(Variant(45000.25).ToDate()), 45000.25);
    EXPECT_EQ(Variant(EncodeDate(2024, 3, 5)).ToDate().Val, EncodeDate(2024, 3, 5).Val);
    // The text has the right shape, but February has no day 31, and the date is not rolled over
    // into March.
    EXPECT_THROW(Variant("31/02/2024").ToDate(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").ToDate(), EVariantTypeCastError);
    EXPECT_THROW(Variant::ArrayOf({1}).ToDate(), EVariantTypeCastError);
}

TEST_F(VariantTest, ConvertsToIntegers)
{
    EXPECT_EQ(Variant(2.5).ToInt(), 2); // ties to even
    EXPECT_EQ(Variant(3.5).ToInt(), 4);
    EXPECT_EQ(Variant(-2.5).ToInt(), -2);
    EXPECT_EQ(Variant("42").ToInt(), 42);
    // A text goes through its numeric value and is then rounded to even, so 4.5 gives 4. StrToInt
    // refuses the same text.
    EXPECT_EQ(Variant("4.5").ToInt(), 4);
    EXPECT_EQ(Variant(true).ToInt(), -1);
    EXPECT_EQ(Variant(int64_t(5000000000)).ToInt64(), 5000000000);
    // Narrowing is checked: 5000000000 fits in 64 bits but not in 32, so ToInt raises where
    // ToInt64 returns it. In the same way 1e19 is above the signed 64-bit limit of about 9.22e18.
    EXPECT_THROW(Variant(int64_t(5000000000)).ToInt(), EVariantError);
    EXPECT_THROW(Variant(3e9).ToInt(), EVariantError);
    EXPECT_THROW(Variant(1e19).ToInt64(), EVariantError);
    EXPECT_THROW(Variant("x1").ToInt(), EVariantTypeCastError);
}

TEST_F(VariantTest, ConvertsToBoolean)
{
    // The words true and false are taken in any case, and a numeric text counts as true when it is
    // not zero. A word that is neither raises and does not fall back to false.
    EXPECT_TRUE(Variant("true").ToBool());
    EXPECT_FALSE(Variant("FALSE").ToBool());
    EXPECT_TRUE(Variant("2").ToBool());
    EXPECT_FALSE(Variant(0.0).ToBool());
    EXPECT_THROW(Variant("quizas").ToBool(), EVariantTypeCastError);
}

TEST_F(VariantTest, ArraysNest)
{
    Variant v = Variant::ArrayOf({1, "dos", Variant::ArrayOf({2.5, Variant::Null()})});
    EXPECT_TRUE(v.IsArray());
    EXPECT_EQ(v.ArrayLength(), 3);
    EXPECT_EQ(v[0].VarType(), varInteger);
    EXPECT_EQ(v[1].ToString(), "dos");
    EXPECT_TRUE(v[2].IsArray());
    EXPECT_EQ(v[2][0].ToDouble(), 2.5);
    EXPECT_TRUE(v[2][1].IsNull());

    // Indexing a non-const Variant reaches the stored element itself, so assigning through two
    // levels changes the nested array in place, tag included.
    v[2][1] = Variant(int16_t(9));
    EXPECT_EQ(v[2][1].VarType(), varSmallint);
    v.Elements().push_back(Variant(true));
    EXPECT_EQ(v.ArrayLength(), 4);

    // After the push_back the length is 4, so valid indexes run from 0 to 3 and 4 is the first one
    // refused.
    EXPECT_THROW(v[4], EVariantError);
    EXPECT_THROW(v[-1], EVariantError);
    EXPECT_THROW(Variant(1).ArrayLength(), EVariantError);
    EXPECT_THROW(Variant(1)[0], EVariantError);
    // A byte block carries the varArray bit in its tag but has no elements to count or index.
    EXPECT_THROW(Variant::Bytes("ab").ArrayLength(), EVariantError);
    EXPECT_THROW(v.ToString(), EVariantTypeCastError);
    EXPECT_EQ(Variant::Array().ArrayLength(), 0);
}

TEST_F(VariantTest, EqualityAcrossNumbersDatesAndTexts)
{
    EXPECT_TRUE(Variant(int16_t(5)) == Variant(int64_t(5)));
    EXPECT_TRUE(Variant(int32_t(5)) == Variant(5.0));
    // A text beside a number is compared by its numeric value when it has one; cinco has none, so
    // it is simply unequal.
    EXPECT_TRUE(Variant(int32_t(5)) == Variant("5"));
    EXPECT_TRUE(Variant("5.0") == Variant(5.0));
    EXPECT_FALSE(Variant("cinco") == Variant(5));
    EXPECT_TRUE(Variant("abc") == Variant::OleStr("abc"));
    EXPECT_FALSE(Variant("abc") == Variant("ABC"));
    EXPECT_TRUE(Variant(EncodeDate(2024, 3, 5)) == Variant(double(EncodeDate(2024, 3, 5))));
    EXPECT_TRUE(Variant("05/03/2024") == Variant(EncodeDate(2024, 3, 5)));
    EXPECT_FALSE(Variant("06/03/2024") == Variant(EncodeDate(2024, 3, 5)));
    EXPECT_TRUE(Variant(uint64_t(7)) == Variant(int32_t(7)));
    // Arrays are equal when their lengths match and their elements are equal by the same loose
    // rule, so 1 matches 1.0 inside them too.
    EXPECT_TRUE(Variant::ArrayOf({1, "a"}) == Variant::ArrayOf({1.0, "a"}));
    EXPECT_FALSE(Variant::ArrayOf({1, "a"}) == Variant::ArrayOf({1}));
    // Zero equals neither Null nor Empty, although Empty converts to 0.
    EXPECT_FALSE(Variant(0) == Variant::Null());
    EXPECT_FALSE(Variant(0) == Variant());
    // Equal but not identical: the tags differ.
    EXPECT_FALSE(Variant(int16_t(5)).Identical(Variant(int32_t(5))));
}

TEST_F(VariantTest, OrderingAcrossNumbersDatesAndTexts)
{
    EXPECT_LT(VarCompare(Variant(1), Variant(2.5)), 0);
    EXPECT_GT(VarCompare(Variant(3.0), Variant(int16_t(2))), 0);
    EXPECT_EQ(VarCompare(Variant(2), Variant(2.0)), 0);
    // As texts the order would be reversed, because the character 1 comes before 9.
    EXPECT_GT(VarCompare(Variant("10"), Variant(9)), 0); // as numbers, not as texts
    EXPECT_LT(VarCompare(Variant("abc"), Variant("abd")), 0);
    EXPECT_GT(VarCompare(Variant("b"), Variant("a")), 0);
    EXPECT_LT(VarCompare(Variant(EncodeDate(2024, 1, 1)), Variant(EncodeDate(2024, 1, 2))), 0);
    EXPECT_GT(VarCompare(Variant(EncodeDate(2024, 1, 2)), Variant(45000.0)), 0);
    EXPECT_LT(VarCompare(Variant::Null(), Variant(-100)), 0);
    EXPECT_LT(VarCompare(Variant(), Variant(-100)), 0);
    // Ordering puts Null and Empty in the same place, below the numbers, even though == tells them
    // apart. Code that needs the difference cannot rely on VarCompare.
    EXPECT_EQ(VarCompare(Variant(), Variant::Null()), 0);
    EXPECT_GT(VarCompare(Variant("x"), Variant(5)), 0); // not a number: compared as texts
    // Turning -5 into an unsigned 64-bit value would give 18446744073709551611 and reverse the
    // result, so the sign has to count.
    EXPECT_LT(VarCompare(Variant(int64_t(-5)), Variant(uint64_t(3))), 0);
}

TEST_F(VariantTest, BytesAreOneBlock)
{
    // The length is passed because the first byte is zero and would end the data if it were read
    // as a C string.
    const QByteArray datos("\x00\x01\xff", 3);
    const Variant v = Variant::Bytes(datos);
    EXPECT_TRUE(v.IsBytes());
    EXPECT_FALSE(v.IsArray());
    EXPECT_EQ(v.BaseType(), Variant::kBytesTag);
    EXPECT_EQ(v.RawBytes(), datos);
    EXPECT_TRUE(v == Variant::Bytes(datos));
    EXPECT_FALSE(v == Variant::Bytes("x"));
    EXPECT_TRUE(v.Identical(Variant::Bytes(datos)));
    EXPECT_THROW(v.ToString(), EVariantTypeCastError);
    EXPECT_THROW(v.ToDate(), EVariantTypeCastError);
}

} // namespace
