/*
 * Encodes values to bytes and back and expects the same kind and content, then feeds the decoder
 * damaged bytes and expects ERemoteError. Fixed lists cover the limits and each named fault, while
 * TVariantGenerator supplies random values and edits. Its seeds are fixed, so a failing run can be
 * repeated. The round trip is the common yardstick, and even bytes that decode by chance must
 * survive it.
 */
#include "RemoteTestSupport.h"

#include "platform/remote/RemoteError.h"
#include "platform/remote/VariantCodec.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace zafiro;
using namespace zafiro::remote;
using core::Variant;

namespace {

// Returns a new value built from the bytes alone, so whatever Encode leaves out shows up as a
// difference.
Variant RoundTrip(const Variant& v)
{
    return TVariantCodec::Decode(TVariantCodec::Encode(v));
}

QByteArray Hex(const char* pChHex)
{
    return QByteArray::fromHex(pChHex);
}

} // namespace

TEST(VariantCodec, KeepsEveryKindAndTag)
{
    // Holds the extreme values of the integer types and the empty form of text, bytes and array.
    // The smallest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int.
    // The byte string gives its length 3, as its first byte is NUL and would end it.
    const std::vector<Variant> values = {
        Variant(),
        Variant::Null(),
        Variant(int8_t(-128)),
        Variant(uint8_t(255)),
        Variant(int16_t(-32768)),
        Variant(uint16_t(65535)),
        Variant(int32_t(-2147483647 - 1)),
        Variant(uint32_t(4294967295u)),
        Variant(static_cast<long long>(INT64_MIN)),
        Variant(static_cast<unsigned long long>(UINT64_MAX)),
        Variant(1.5f),
        Variant(-0.0),
        Variant(std::nan("")),
        Variant(std::numeric_limits<double>::infinity()),
        Variant::Currency(1234567.8912),
        Variant(core::TDateTime(45123.75)),
        Variant(true),
        Variant(false),
        Variant(QStringLiteral("Preliquidación")),
        Variant::OleStr(QStringLiteral("Preliquidación")),
        Variant(QString()),
        Variant::OleStr(QString()),
        Variant::Bytes(QByteArray("\x00\xff\x10", 3)),
        Variant::Bytes(QByteArray()),
        Variant::Array(),
        Variant::ArrayOf({Variant(), Variant::Null(), Variant::ArrayOf({Variant(int16_t(1)), Variant::Array()})}),
    };
    for (const Variant& v : values) {
        SCOPED_TRACE(Variant::TypeName(v.VarType()).toStdString());
        const Variant back = RoundTrip(v);
        // Has to hold for NaN too, which == would call different from itself.
        EXPECT_TRUE(back.Identical(v));
        EXPECT_EQ(back.BaseType(), v.BaseType());
    }
    // Tags that convert into each other still arrive apart.
    EXPECT_FALSE(RoundTrip(Variant()).Identical(Variant::Null()));
    // The number is equal in both, so only the tag can make them differ.
    EXPECT_FALSE(RoundTrip(Variant(int16_t(5))).Identical(Variant(int32_t(5))));
    EXPECT_FALSE(RoundTrip(Variant::OleStr(QStringLiteral("a"))).Identical(Variant(QStringLiteral("a"))));
    // -0.0 == 0.0 is true, so the lost sign would go unseen without signbit.
    EXPECT_TRUE(std::signbit(RoundTrip(Variant(-0.0)).RawDouble()));
}

TEST(VariantCodec, KeepsAnyUtf16CodeUnits)
{
    // Holds a NUL, a lone high surrogate (D800 before 0041), a lone low one (DFFF) and a proper
    // pair (DBFF DC00). A detour through UTF-8 would replace the lone ones.
    const char16_t units[] = {0x0000, 0xD800, 0x0041, 0xDFFF, 0xDBFF, 0xDC00, 0xFFFE, 0xFFFF, 0x00F1};
    // The length is passed because the first unit is NUL, where a terminated string would end at
    // once.
    const QString text(reinterpret_cast<const QChar*>(units), std::size(units));
    EXPECT_EQ(RoundTrip(Variant(text)).RawText(), text);
    EXPECT_EQ(RoundTrip(Variant::OleStr(text)).RawText(), text);

    test::TVariantGenerator gen(20240601);
    for (int i = 0; i < 500; ++i) {
        const QString s = gen.RandomText(200);
        // ASSERT stops at the first mismatch instead of reporting hundreds.
        ASSERT_EQ(RoundTrip(Variant(s)).RawText(), s);
    }
}

TEST(VariantCodec, RandomNestedValuesRoundTrip)
{
    test::TVariantGenerator gen(7411);
    for (int i = 0; i < 2000; ++i) {
        // Depth 5 stays far below kMaxDepth, so no generated value can be refused for its nesting.
        const Variant v = gen.Random(5);
        const Variant back = RoundTrip(v);
        ASSERT_TRUE(back.Identical(v)) << "value " << i;
    }
}

// Checks both sides of the limit: kMaxDepth arrays around the number 7 pass, one more throws.
TEST(VariantCodec, ArraysNestUpToTheLimit)
{
    Variant deepest = Variant(int32_t(7));
    for (int i = 0; i < TVariantCodec::kMaxDepth; ++i)
        deepest = Variant::ArrayOf({deepest});
    EXPECT_TRUE(RoundTrip(deepest).Identical(deepest));

    const Variant tooDeep = Variant::ArrayOf({deepest});
    // Encode with a target adds to a buffer that may already hold data, so on failure the earlier
    // content must be left as it was.
    QByteArray out("keep");
    EXPECT_THROW(TVariantCodec::Encode(tooDeep, out), ERemoteError);
    EXPECT_EQ(out, QByteArray("keep")); // nothing half-written
}

// Each input is refused with a message that names the fault.
struct TBadInput {
    const char* Name;
    QByteArray Data;
    // A fragment of the expected message, so the test shows that the input failed for the intended
    // reason.
    const char* MessagePart;
};

TEST(VariantCodec, RefusesMalformedInput)
{
    // Builds arrays of one element inside each other. The loop includes kMaxDepth itself, so it
    // writes one header more than the limit allows, and the final 00 is the innermost value.
    QByteArray nested;
    for (int i = 0; i <= TVariantCodec::kMaxDepth; ++i)
        nested += Hex("2200000001");
    nested += Hex("00");

    // The declared lengths exceed the data on purpose: an array that claims 4294967295 elements
    // must be refused from its count, before room is made for them. In 0000 the first byte is a
    // whole value, so one byte is left over.
    const std::vector<TBadInput> cases = {
        {"empty input", QByteArray(), "truncado"},
        {"unknown tag", Hex("7f"), "tipo de valor desconocido (0x7f)"},
        {"truncated integer", Hex("0300"), "truncado"},
        {"truncated double", Hex("05000000"), "truncado"},
        {"text longer than input", Hex("2000000010") + QByteArray(4, 'a'), "truncado"},
        {"text length near 4 GiB", Hex("20ffffffff0041"), "truncado"},
        {"bytes longer than input", Hex("21000000ff00"), "truncado"},
        {"array count above remaining bytes", Hex("22ffffffff00"), "el arreglo declara 4294967295 elementos"},
        {"array shorter than its count", Hex("22000000030000"), "el arreglo declara 3 elementos"},
        {"nesting above the limit", nested, "anidados en más de 64 niveles"},
        {"Boolean other than 0 or 1", Hex("0b02"), "valor lógico 2 no válido"},
        {"bytes left over", Hex("0000"), "sobran 1 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            TVariantCodec::Decode(c.Data);
            // Reached only when Decode returned, which for this input is the failure.
            ADD_FAILURE() << "decoded";
        } catch (const ERemoteError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.MessagePart))) << e.Message().toStdString();
        }
    }
}

TEST(VariantCodec, BoundsTheNumberOfValues)
{
    // 1000 empties take 1005 bytes on the wire but would make 1000 variants.
    const Variant many = Variant::Array(std::vector<Variant>(1000));
    // The second argument of Decode caps the values. 1000 lets the 1000 elements pass, so the
    // array around them does not use up the allowance; 999 is one too few.
    const QByteArray data = TVariantCodec::Encode(many);
    EXPECT_TRUE(TVariantCodec::Decode(data, 1000).Identical(many));
    EXPECT_THROW(TVariantCodec::Decode(data, 999), ERemoteError);
}

// Decoding arbitrary input ends in a value or an ERemoteError, never in a crash, another
// exception or a value that changes when encoded again.
TEST(VariantCodec, FuzzedInputDecodesOrFailsCleanly)
{
    test::TVariantGenerator gen(0x5EED);
    // A reference to the generator's own engine, so raw draws and gen.Int() advance the same
    // seeded sequence.
    auto& rnd = gen.Engine();
    int decoded = 0, refused = 0;
    // Counts a decoded input only after it also survived a second round trip. ASSERT_TRUE leaves
    // just the lambda, so the loops go on after a failure.
    auto check = [&](const QByteArray& data) {
        try {
            const Variant v = TVariantCodec::Decode(data);
            ASSERT_TRUE(TVariantCodec::Decode(TVariantCodec::Encode(v)).Identical(v));
            ++decoded;
        } catch (const ERemoteError&) {
            ++refused;
        }
    };

    // First round: raw noise of 0 to 48 bytes, so the empty input occurs as well.
    for (int i = 0; i < 3000; ++i) {
        QByteArray data(gen.Int(0, 48), Qt::Uninitialized);
        for (char& c : data)
            c = char(rnd());
        // Bias the first byte to known tags so the decoder goes deep, not just refuses.
        if (!data.isEmpty() && gen.Int(0, 1))
            data[0] = char(std::array<int, 6>{0x02, 0x08, 0x0B, 0x20, 0x21, 0x22}[gen.Int(0, 5)]);
        check(data);
    }
    // Second round: valid encodings with one to four edits, which get past the first checks more
    // often than noise does.
    for (int i = 0; i < 3000; ++i) {
        QByteArray data = TVariantCodec::Encode(gen.Random(4));
        const int edits = gen.Int(1, 4);
        // The size is tested before each edit because a cut at position 0 empties the data, and
        // gen.Int(0, -1) would have no valid range. The emptied input is still checked.
        for (int k = 0; k < edits && !data.isEmpty(); ++k) {
            // Always the index of an existing byte, so the inserts land before it and never at the
            // very end.
            const int at = gen.Int(0, int(data.size()) - 1);
            switch (gen.Int(0, 4)) {
            case 0: data[at] = char(rnd()); break;                               // overwrite
            case 1: data[at] = char(data[at] ^ (1 << gen.Int(0, 7))); break;      // flip a bit
            case 2: data.truncate(at); break;                                     // cut short
            case 3: data.insert(at, char(rnd())); break;                          // insert
            default: data.insert(at, QByteArray::fromHex("ffffffff")); break;     // huge length
            }
        }
        check(data);
    }
    // Guards the test itself: if one outcome never came up, the loops would have exercised only
    // half of the decoder.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}
