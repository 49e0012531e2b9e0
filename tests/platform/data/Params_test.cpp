/*
 * Covers query parameters both as single values and as an ordered list. A list finds its
 * parameters by name, ignoring case, or by a position counted from zero. A parameter takes its
 * type from the setter used and converts its value when read as another type. The last test copies
 * a list and then passes values between lists by name.
 */
#include "platform/data/Params.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace zafiro::data;
using zafiro::core::Variant;

namespace {

TEST(ParamsTest, ByNameAndByPosition)
{
    TParams ps;
    ps.CreateParam(TFieldType::ftDateTime, "FECINIC", TParamType::ptInput);
    ps.CreateParam(TFieldType::ftDateTime, "FECFINA", TParamType::ptInput);
    // CreateParam returns a reference to the parameter inside the list, so it can be read or
    // filled in directly.
    TParam& out = ps.CreateParam(TFieldType::ftInteger, "PIN_RESU", TParamType::ptOutput);
    EXPECT_EQ(ps.Count(), 3);
    // Comparing addresses shows that both lookups reach the same object, not equal copies.
    EXPECT_EQ(&ps.ParamByName("fecfina"), &ps[1]);
    EXPECT_EQ(ps.FindParam("NADA"), nullptr);
    EXPECT_EQ(ps.IndexOf("PIN_RESU"), 2);
    EXPECT_EQ(out.ParamType(), TParamType::ptOutput);
    try {
        ps.ParamByName("NADA");
        FAIL() << "no error";
    } catch (const zafiro::core::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Parámetro 'NADA' no encontrado"));
    }
    // A bad position, negative ones included, raises EListError, whereas an unknown name raises
    // EDatabaseError.
    EXPECT_THROW(ps.Items(3), zafiro::core::EListError);
    EXPECT_THROW(ps[-1], zafiro::core::EListError);
    // Deleting closes the gap, so FECFINA moves from position 1 to 0; saved positions are stale
    // after this.
    ps.Delete(0);
    EXPECT_EQ(ps[0].Name(), QString("FECFINA"));
}

TEST(ParamsTest, TypedValuesSetTheirTypeAndNullReadsAsZero)
{
    TParam p("P");
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.AsInteger(), 0);
    EXPECT_EQ(p.AsString(), QString());
    EXPECT_EQ(p.AsFloat(), 0.0);
    p.SetAsInteger(5);
    EXPECT_EQ(p.DataType(), TFieldType::ftInteger);
    EXPECT_EQ(p.AsString(), QString("5"));
    p.SetAsString("7");
    EXPECT_EQ(p.DataType(), TFieldType::ftString);
    EXPECT_EQ(p.AsInteger(), 7);
    p.SetAsFloat(2.5);
    EXPECT_EQ(p.DataType(), TFieldType::ftFloat);
    p.SetAsDateTime(zafiro::core::EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));
    EXPECT_EQ(p.DataType(), TFieldType::ftDateTime);
    EXPECT_DOUBLE_EQ(p.AsDateTime().Val, zafiro::core::EncodeDateTime(2024, 5, 1, 10, 0, 0, 0).Val);
    // The date setter drops the time of day: 10:00 goes in and midnight of the same day comes out.
    p.SetAsDate(zafiro::core::EncodeDateTime(2024, 5, 1, 10, 0, 0, 0));
    EXPECT_DOUBLE_EQ(p.AsDateTime().Val, zafiro::core::EncodeDate(2024, 5, 1).Val);
    // Clear removes the value but keeps the last type, here the date type of the previous setter.
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.DataType(), TFieldType::ftDate);

    // A string setter does not always switch the type: a parameter already declared as wide string
    // stays one.
    TParam w("W", TFieldType::ftWideString);
    w.SetAsString("x");
    EXPECT_EQ(w.DataType(), TFieldType::ftWideString);
    TParam v("V");
    // A plain value brings its own type, so a 16-bit integer gives ftSmallint, and assigning it
    // marks the parameter as bound.
    v.SetValue(Variant(int16_t(3)));
    EXPECT_EQ(v.DataType(), TFieldType::ftSmallint);
    EXPECT_TRUE(v.Bound());
    TParam t("T");
    // Any text is stored as it is; the failure comes when it is read as a number.
    t.SetAsString("doce");
    EXPECT_THROW(t.AsInteger(), zafiro::core::Exception);
}

TEST(ParamsTest, CopiesAreDeepAndValuesAssignByName)
{
    TParams a;
    a.CreateParam(TFieldType::ftInteger, "A", TParamType::ptInput).SetAsInteger(1);
    a.CreateParam(TFieldType::ftString, "B", TParamType::ptInput).SetAsString("x");
    TParams b = a;
    b.ParamByName("A").SetAsInteger(2);
    EXPECT_EQ(a.ParamByName("A").AsInteger(), 1);

    TParams c;
    c.CreateParam(TFieldType::ftUnknown, "b", TParamType::ptInput);
    c.CreateParam(TFieldType::ftUnknown, "Z", TParamType::ptInput);
    // Values go to parameters of the same name: "b" receives the text and the type of B, and Z has
    // no partner and stays Null. A is not added, so the list still holds two.
    c.AssignValues(b);
    EXPECT_EQ(c.ParamByName("B").AsString(), QString("x"));
    EXPECT_EQ(c.ParamByName("B").DataType(), TFieldType::ftString);
    EXPECT_TRUE(c.ParamByName("Z").IsNull());
    const Variant values = c.ParamValues();
    ASSERT_EQ(values.ArrayLength(), 2);
    EXPECT_TRUE(values[1].IsNull());
}

} // namespace
