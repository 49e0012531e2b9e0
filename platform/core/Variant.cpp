#include "Variant.h"

#include "Exceptions.h"
#include "StrUtils.h"

#include <cmath>
#include <limits>
#include <new>

namespace zafiro::core {

static_assert(sizeof(Variant) <= 32, "a variant's content shares one slot");

const QString& Variant::EmptyText()
{
    static const QString s;
    return s;
}

const QByteArray& Variant::EmptyBytes()
{
    static const QByteArray b;
    return b;
}

void Variant::SetText(uint16_t pWoType, QString pStValue)
{
    new (&FStr) QString(std::move(pStValue));
    FType = pWoType;
}

void Variant::CopyFrom(const Variant& o)
{
    if (o.IsText())
        new (&FStr) QString(o.FStr);
    else if (o.IsBytes())
        new (&FBytes) QByteArray(o.FBytes);
    else if (o.IsArray())
        new (&FArr) std::vector<Variant>(o.FArr);
    else
        FU = o.FU;
    FType = o.FType;
}

void Variant::MoveFrom(Variant& o) noexcept
{
    if (o.IsText())
        new (&FStr) QString(std::move(o.FStr));
    else if (o.IsBytes())
        new (&FBytes) QByteArray(std::move(o.FBytes));
    else if (o.IsArray())
        new (&FArr) std::vector<Variant>(std::move(o.FArr));
    else
        FU = o.FU;
    FType = o.FType;
}

void Variant::Release() noexcept
{
    if (IsText())
        FStr.~QString();
    else if (IsBytes())
        FBytes.~QByteArray();
    else if (IsArray())
        FArr.~vector();
    FType = varEmpty;
    FI = 0;
}

// Through a temporary: o may live inside this variant (an element of its array).
Variant& Variant::operator=(const Variant& o)
{
    if (this != &o) {
        Variant copy(o);
        Release();
        MoveFrom(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept
{
    if (this != &o) {
        Variant taken(std::move(o));
        Release();
        MoveFrom(taken);
    }
    return *this;
}

Variant Variant::Null()
{
    // The second argument selects the private tag constructor; uint16_t(varNull) alone would build
    // a varWord holding the number 1.
    return Variant(uint16_t(varNull), 0);
}

Variant Variant::Currency(double v)
{
    Variant r(uint16_t(varCurrency), 0);
    // Rounds to the nearest ten-thousandth, halves away from zero: 1.23456 becomes 12345.6, then
    // 12346, then 1.2346. The result stays a double, not a scaled integer.
    r.FD = std::round(v * 10000.0) / 10000.0;
    return r;
}

Variant Variant::OleStr(const QString& s)
{
    Variant r;
    r.SetText(varOleStr, s);
    return r;
}

Variant Variant::Array(std::vector<Variant> pElements)
{
    Variant r;
    new (&r.FArr) std::vector<Variant>(std::move(pElements));
    r.FType = varArray;
    return r;
}

Variant Variant::Bytes(QByteArray pBytes)
{
    Variant r;
    new (&r.FBytes) QByteArray(std::move(pBytes));
    r.FType = kBytesTag;
    return r;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> pElements)
{
    return Array(std::vector<Variant>(pElements));
}

Variant VarArrayOf(std::initializer_list<Variant> pElements)
{
    return Variant::ArrayOf(pElements);
}

bool Variant::IsOrdinal() const
{
    switch (FType) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::IsNumeric() const
{
    return IsOrdinal() || FType == varSingle || FType == varDouble || FType == varCurrency || FType == varBoolean;
}

QString Variant::TypeName(uint16_t t)
{
    // Must come before the mask, which drops the array bit: 0x2011 would otherwise be named after
    // its low bits, as "Byte".
    if (t & varArray)
        return QStringLiteral("Array");
    switch (t & varTypeMask) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varBoolean: return QStringLiteral("Boolean");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    default: return QStringLiteral("Unknown");
    }
}

// Being noreturn, it may end a switch case without a return or break. It passes VarType(), so
// arrays and byte blocks are both named "Array".
void Variant::CastError(const char* pChTarget) const
{
    throw EVariantTypeCastError(QStringLiteral("No se puede convertir un variant de tipo (%1) al tipo (%2)")
                                    .arg(TypeName(VarType()), QString::fromLatin1(pChTarget)));
}

int Variant::ArrayLength() const
{
    if (FType != varArray)
        throw EVariantError(QStringLiteral("El variant no es una matriz"));
    return int(FArr.size());
}

const Variant& Variant::operator[](int i) const
{
    if (FType != varArray)
        throw EVariantError(QStringLiteral("El variant no es una matriz"));
    if (i < 0 || i >= int(FArr.size()))
        throw EVariantError(QStringLiteral("Índice de matriz variant fuera de los límites (%1)").arg(i));
    return FArr[size_t(i)];
}

Variant& Variant::operator[](int i)
{
    // Borrows the checks of the const overload; removing const is legal because this object is not
    // const here.
    return const_cast<Variant&>(static_cast<const Variant&>(*this)[i]);
}

const std::vector<Variant>& Variant::Elements() const
{
    if (FType != varArray)
        throw EVariantError(QStringLiteral("El variant no es una matriz"));
    return FArr;
}

std::vector<Variant>& Variant::Elements()
{
    if (FType != varArray)
        throw EVariantError(QStringLiteral("El variant no es una matriz"));
    return FArr;
}

QString Variant::ToString() const
{
    switch (FType) {
    case varEmpty: return QString();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return QString::number(FI);
    // Unsigned values are read through FU; through FI, those from 2^63 upwards would print as
    // negative.
    case varUInt64: return QString::number(FU);
    case varSingle: case varDouble: case varCurrency:
        return FloatToStr(FD);
    case varDate: return DateTimeToStr(TDateTime(FD));
    case varBoolean: return FB ? QStringLiteral("True") : QStringLiteral("False");
    case varOleStr: case varString: case varUString: return FStr;
    // Null, arrays and byte blocks end here. VarToStr intercepts Null before it gets this far.
    default: CastError("String");
    }
}

double Variant::ToDouble() const
{
    switch (FType) {
    case varEmpty: return 0.0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return double(FI);
    case varUInt64: return double(FU);
    case varSingle: case varDouble: case varCurrency: case varDate: return FD;
    // True counts as -1, here and in ToInt64, so a Boolean True equals the number -1 and not 1.
    case varBoolean: return FB ? -1.0 : 0.0;
    case varOleStr: case varString: case varUString: {
        double d = 0;
        if (TryStrToFloat(FStr, d))
            return d;
        CastError("Double");
    }
    default: CastError("Double");
    }
}

int64_t Variant::ToInt64() const
{
    switch (FType) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return FI;
    case varUInt64: return int64_t(FU);
    case varSingle: case varDouble: case varCurrency: case varDate:
        // The bound lies just below 2^63 (about 9.223e18), so the cast stays in range; NaN and
        // infinities are refused as well.
        if (!std::isfinite(FD) || std::fabs(FD) > 9.2e18)
            throw EVariantError(QStringLiteral("Desbordamiento en la conversión de variant"));
        return int64_t(std::nearbyint(FD)); // ties to even, as the platform rounds
    case varBoolean: return FB ? -1 : 0;
    case varOleStr: case varString: case varUString: {
        int64_t i = 0;
        // The integer parse goes first because a double holds whole numbers exactly only up to
        // 2^53; longer digit strings would lose their last digits.
        if (TryStrToInt64(FStr, i))
            return i;
        double d = 0;
        // Texts with a fraction are rounded like floats, so a text worth 2.5 gives 2 and one worth
        // 3.5 gives 4. A number out of range ends in the cast error, not in the overflow error
        // used for floats.
        if (TryStrToFloat(FStr, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return int64_t(std::nearbyint(d));
        CastError("Int64");
    }
    default: CastError("Int64");
    }
}

int32_t Variant::ToInt() const
{
    const int64_t v = ToInt64();
    // The check is made on the 64-bit value before narrowing: 2147483648 raises, 2147483647
    // passes.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EVariantError(QStringLiteral("Desbordamiento en la conversión de variant"));
    return int32_t(v);
}

TDateTime Variant::ToDate() const
{
    switch (FType) {
    case varOleStr: case varString: case varUString: {
        TDateTime d;
        if (TryStrToDateTime(FStr, d))
            return d;
        CastError("Date");
    }
    case varNull: case varArray: CastError("Date");
    default: return TDateTime(ToDouble());
    }
}

bool Variant::ToBool() const
{
    switch (FType) {
    case varBoolean: return FB;
    case varOleStr: case varString: case varUString: {
        if (SameText(FStr, QStringLiteral("True")))
            return true;
        if (SameText(FStr, QStringLiteral("False")))
            return false;
        // After the two words, a text counts by its numeric value: "0" is false, "-1" is true, and
        // a text that is no number raises.
        double d = 0;
        if (TryStrToFloat(FStr, d))
            return d != 0.0;
        CastError("Boolean");
    }
    case varNull: case varArray: CastError("Boolean");
    default: return ToDouble() != 0.0;
    }
}

// Stricter than VarEquals: an Integer 1 and an Int64 1 differ here but are equal there.
bool Variant::Identical(const Variant& o) const
{
    if (FType != o.FType)
        return false;
    switch (FType) {
    case varEmpty: case varNull: return true;
    case varUInt64: return FU == o.FU;
    case varSingle: case varDouble: case varCurrency: case varDate:
        // NaN never equals itself under ==, so two NaN values are matched explicitly.
        return (FD == o.FD) || (std::isnan(FD) && std::isnan(o.FD));
    case varBoolean: return FB == o.FB;
    case varOleStr: case varString: case varUString: return FStr == o.FStr;
    case kBytesTag: return FBytes == o.FBytes;
    case varArray:
        if (FArr.size() != o.FArr.size())
            return false;
        for (size_t i = 0; i < FArr.size(); ++i)
            if (!FArr[i].Identical(o.FArr[i]))
                return false;
        return true;
    // The remaining integer tags all keep their value in FI.
    default: return FI == o.FI;
    }
}

namespace {

bool IsNumberLike(const Variant& v)
{
    return v.IsNumeric() || v.BaseType() == varDate;
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

} // namespace

bool VarEquals(const Variant& a, const Variant& b)
{
    // Null and Empty are settled before any conversion: Null would raise, and Empty would convert
    // to 0 and wrongly match a zero.
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    if (a.IsArray() || b.IsArray()) {
        if (!(a.IsArray() && b.IsArray()) || a.ArrayLength() != b.ArrayLength())
            return false;
        // Elements go through VarEquals again, so nested arrays work and an element 1 matches 1.0.
        for (int i = 0; i < a.ArrayLength(); ++i)
            if (!VarEquals(a[i], b[i]))
                return false;
        return true;
    }
    if (a.IsBytes() || b.IsBytes())
        return a.IsBytes() && b.IsBytes() && a.RawBytes() == b.RawBytes();
    if (a.IsText() && b.IsText())
        return a.RawText() == b.RawText();
    // Comparing as integers keeps values above 2^53 exact. UInt64 is excluded because its value
    // belongs to FU; it is compared as a double below.
    if (a.IsOrdinal() && b.IsOrdinal() && a.BaseType() != varUInt64 && b.BaseType() != varUInt64)
        return a.RawInt() == b.RawInt();
    if (IsNumberLike(a) && IsNumberLike(b))
        return a.ToDouble() == b.ToDouble();
    // One text, one number or date: compare as numbers when the text converts.
    const Variant& text = a.IsText() ? a : b;
    // Exactly one side is a text by now, since every other pairing has already returned.
    const Variant& other = a.IsText() ? b : a;
    double d = 0;
    if (other.BaseType() == varDate) {
        TDateTime t;
        return TryStrToDateTime(text.RawText(), t) && double(t) == other.RawDouble();
    }
    return TryStrToFloat(text.RawText(), d) && d == other.ToDouble();
}

int VarCompare(const Variant& a, const Variant& b)
{
    const bool aNone = a.IsEmptyOrNull(), bNone = b.IsEmptyOrNull();
    // Null and Empty rank as equal to each other here, although VarEquals tells them apart.
    if (aNone || bNone)
        return (aNone && bNone) ? 0 : (aNone ? -1 : 1);
    if (a.IsText() && b.IsText()) {
        const int c = a.RawText().localeAwareCompare(b.RawText());
        // Texts that the locale ranks as equal are separated by their code units, so 0 is returned
        // only for identical texts.
        return c != 0 ? Sign(c) : Sign(a.RawText().compare(b.RawText()));
    }
    // Comparing instead of subtracting avoids overflow between values far apart, such as the
    // 64-bit minimum and 1.
    if (a.IsOrdinal() && b.IsOrdinal() && a.BaseType() != varUInt64 && b.BaseType() != varUInt64)
        return a.RawInt() < b.RawInt() ? -1 : (a.RawInt() > b.RawInt() ? 1 : 0);
    if (IsNumberLike(a) && IsNumberLike(b))
        return Sign(a.ToDouble() - b.ToDouble());
    // Mixed text and number: as numbers when the text converts, else as texts.
    double da = 0, db = 0;
    // ok turns false once a text fails to parse, and the second operand is then not converted. An
    // array or byte block raises a cast error, here or in ToString below.
    bool ok = true;
    if (a.IsText()) ok = TryStrToFloat(a.RawText(), da); else da = a.ToDouble();
    if (ok) { if (b.IsText()) ok = TryStrToFloat(b.RawText(), db); else db = b.ToDouble(); }
    if (ok)
        return Sign(da - db);
    // For example, "abc" against 5 compares "abc" with "5" and gives 1; this fallback ignores the
    // locale.
    return Sign(a.ToString().compare(b.ToString()));
}

QString VarToStr(const Variant& v)
{
    // Only Null is intercepted; arrays and byte blocks still raise from ToString.
    return v.IsNull() ? QString() : v.ToString();
}

bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

} // namespace zafiro::core
