#include "platform/data/Params.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

namespace zafiro::data {

using core::Variant;

// Unsigned types go to the next wider signed field type, because a Word of 65535 does not fit in a
// Smallint but does in an Integer. Empty and Null fall to ftUnknown.
TFieldType FieldTypeOfVariant(const Variant& v)
{
    switch (v.BaseType()) {
    case core::varSmallint: case core::varShortInt: case core::varByte: return TFieldType::ftSmallint;
    case core::varInteger: case core::varWord: return TFieldType::ftInteger;
    case core::varLongWord: case core::varInt64: case core::varUInt64: return TFieldType::ftLargeint;
    case core::varSingle: case core::varDouble: return TFieldType::ftFloat;
    case core::varCurrency: return TFieldType::ftCurrency;
    case core::varDate: return TFieldType::ftDateTime;
    case core::varBoolean: return TFieldType::ftBoolean;
    case core::varOleStr: case core::varString: case core::varUString: return TFieldType::ftString;
    case Variant::kBytesTag: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
    }
}

namespace {

bool IsTextParamType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString
        || t == TFieldType::ftFixedWideChar || t == TFieldType::ftMemo || t == TFieldType::ftWideMemo;
}

} // namespace

void TParam::SetValue(const Variant& v)
{
    // A Null maps to ftUnknown as well, so assigning Null first leaves the type open and the next
    // real value decides it.
    if (FDataType == TFieldType::ftUnknown)
        FDataType = FieldTypeOfVariant(v);
    FValue = v;
    FBound = true;
}

QString TParam::AsString() const { return core::VarToStr(FValue); }

// A parameter already typed as ftMemo stays ftMemo; one typed as ftInteger or still unknown
// becomes ftString.
void TParam::SetAsString(const QString& s)
{
    if (!IsTextParamType(FDataType))
        FDataType = TFieldType::ftString;
    FValue = Variant(s);
    FBound = true;
}

int32_t TParam::AsInteger() const { return IsNull() ? 0 : FValue.ToInt(); }

void TParam::SetAsInteger(int32_t i)
{
    FDataType = TFieldType::ftInteger;
    FValue = Variant(i);
    FBound = true;
}

int16_t TParam::AsSmallInt() const
{
    if (IsNull())
        return 0;
    // Read as 64 bits first so that the range can be tested before narrowing: 40000 raises the
    // error instead of wrapping to a negative number.
    const int64_t i = FValue.ToInt64();
    if (i < INT16_MIN || i > INT16_MAX)
        throw core::EVariantError(QStringLiteral("Desbordamiento al convertir el parámetro '%1'").arg(FName));
    return int16_t(i);
}

void TParam::SetAsSmallInt(int16_t i)
{
    FDataType = TFieldType::ftSmallint;
    FValue = Variant(i);
    FBound = true;
}

int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : FValue.ToInt64(); }

void TParam::SetAsLargeInt(int64_t i)
{
    FDataType = TFieldType::ftLargeint;
    FValue = Variant(static_cast<long long>(i));
    FBound = true;
}

double TParam::AsFloat() const { return IsNull() ? 0.0 : FValue.ToDouble(); }

void TParam::SetAsFloat(double x)
{
    FDataType = TFieldType::ftFloat;
    FValue = Variant(x);
    FBound = true;
}

core::TDateTime TParam::AsDateTime() const { return IsNull() ? core::TDateTime(0.0) : FValue.ToDate(); }

void TParam::SetAsDateTime(core::TDateTime dt)
{
    FDataType = TFieldType::ftDateTime;
    FValue = Variant(dt);
    FBound = true;
}

void TParam::SetAsDate(core::TDateTime dt)
{
    FDataType = TFieldType::ftDate;
    FValue = Variant(core::DateOf(dt));
    FBound = true;
}

bool TParam::AsBoolean() const { return IsNull() ? false : FValue.ToBool(); }

void TParam::SetAsBoolean(bool b)
{
    FDataType = TFieldType::ftBoolean;
    FValue = Variant(b);
    FBound = true;
}

// Only the value changes. The bound flag stays as it was, so a parameter that was assigned earlier
// still reports Bound().
void TParam::Clear()
{
    FValue = Variant::Null();
}

TParams::TParams(const TParams& o)
{
    *this = o;
}

TParams& TParams::operator=(const TParams& o)
{
    if (this == &o)
        return *this;
    // The copies are built aside and moved in at the end, so an exception while copying leaves the
    // old list intact.
    std::vector<std::unique_ptr<TParam>> items;
    items.reserve(o.FItems.size());
    for (const auto& p : o.FItems)
        items.push_back(std::make_unique<TParam>(*p));
    FItems = std::move(items);
    return *this;
}

TParam& TParams::Items(int i) const
{
    if (i < 0 || i >= Count())
        throw core::ListIndexError(i);
    return *FItems[size_t(i)];
}

// Nothing stops two parameters from sharing a name; the first one in list order is found.
int TParams::IndexOf(const QString& pStName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (core::SameText(FItems[i]->Name(), pStName))
            return int(i);
    return -1;
}

TParam* TParams::FindParam(const QString& pStName) const
{
    const int i = IndexOf(pStName);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

TParam& TParams::ParamByName(const QString& pStName) const
{
    TParam* p = FindParam(pStName);
    if (!p)
        throw core::EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(pStName));
    return *p;
}

TParam& TParams::Add()
{
    FItems.push_back(std::make_unique<TParam>(QString(), TFieldType::ftUnknown, TParamType::ptInput));
    return *FItems.back();
}

TParam& TParams::Add(const TParam& pParam)
{
    FItems.push_back(std::make_unique<TParam>(pParam));
    return *FItems.back();
}

TParam& TParams::CreateParam(TFieldType pDataType, const QString& pStName, TParamType pParamType)
{
    FItems.push_back(std::make_unique<TParam>(pStName, pDataType, pParamType));
    return *FItems.back();
}

void TParams::Delete(int i)
{
    // Called only for its range check, because erasing at a bad position would be undefined
    // behaviour.
    Items(i);
    FItems.erase(FItems.begin() + i);
}

void TParams::AssignValues(const TParams& src)
{
    for (const auto& s : src.FItems) {
        if (TParam* p = FindParam(s->Name())) {
            // The type goes first, since SetValue infers one only while it is unknown. SetBound
            // goes last, because SetValue has just turned the flag on and an unbound source must
            // stay unbound here.
            if (s->DataType() != TFieldType::ftUnknown)
                p->SetDataType(s->DataType());
            p->SetValue(s->Value());
            p->SetBound(s->Bound());
        }
    }
}

Variant TParams::ParamValues() const
{
    std::vector<Variant> values;
    values.reserve(FItems.size());
    for (const auto& p : FItems)
        values.push_back(p->Value().IsEmpty() ? Variant::Null() : p->Value());
    return Variant::Array(std::move(values));
}

} // namespace zafiro::data
