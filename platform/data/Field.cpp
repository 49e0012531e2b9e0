/*
 * Converts values between the type a field keeps and the types callers ask for. A field holds no
 * value itself: the typed getters and setters go through AsVariant and SetAsVariant, which ask the
 * dataset to read or write the current record. CoerceValue needs no field or dataset, so filter
 * literals can be converted by the same rules. Changes of label or visibility are passed on to the
 * dataset.
 */
#include "platform/data/Field.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/data/DataSet.h"

#include <limits>

namespace zafiro::data {

using core::EDatabaseError;
using core::Variant;

TField::TField(TDataSet* pDataSet, const TFieldDef& pDef, int pInIndex)
    : FDataSet(pDataSet), FName(pDef.Name()), FDataType(pDef.DataType()), FSize(pDef.Size()),
      FIndex(pInIndex), FRequired(pDef.Required())
{
}

// Only name, type, size and position follow the new definition; the label, tag, visibility and
// provider flags set on the field are kept.
void TField::Redefine(const TFieldDef& pDef, int pInIndex)
{
    FName = pDef.Name();
    FDataType = pDef.DataType();
    FSize = pDef.Size();
    FIndex = pInIndex;
}

void TField::SetVisible(bool v)
{
    // An unchanged value returns early, so a repeated call causes no layout change.
    if (FVisible == v)
        return;
    FVisible = v;
    if (FDataSet)
        FDataSet->FieldLayoutChanged();
}

void TField::SetDisplayLabel(const QString& pStValue)
{
    if (FDisplayLabel == pStValue)
        return;
    FDisplayLabel = pStValue;
    if (FDataSet)
        FDataSet->FieldLayoutChanged();
}

void TField::SetGeneratedByDatabase(bool v)
{
    if (v) {
        FAutoGenerate = TAutoRefreshFlag::arAutoInc;
        FReadOnly = true;
        // Only the pfInUpdate bit changes, in both branches; pfInWhere and pfInKey stay as they
        // were set.
        FProviderFlags &= ~TProviderFlags(TProviderFlag::pfInUpdate);
    } else {
        FAutoGenerate = TAutoRefreshFlag::arNone;
        FReadOnly = false;
        FProviderFlags |= TProviderFlag::pfInUpdate;
    }
}

namespace {

template <typename T>
Variant Ranged(const Variant& v, const QString& name)
{
    // Goes through int64_t so that the range is tested before narrowing. For ftByte, 300 exceeds
    // 255 and raises the error; a bare cast would store 44.
    const int64_t i = v.ToInt64();
    if (i < int64_t(std::numeric_limits<T>::min()) || i > int64_t(std::numeric_limits<T>::max()))
        throw EDatabaseError(QStringLiteral("%1 no es un valor válido para el campo '%2'. El rango permitido es de %3 a %4")
                                 .arg(i)
                                 .arg(name)
                                 .arg(int64_t(std::numeric_limits<T>::min()))
                                 .arg(int64_t(std::numeric_limits<T>::max())));
    return Variant(T(i));
}

bool IsBinaryType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftBytes: case TFieldType::ftVarBytes: case TFieldType::ftBlob: case TFieldType::ftGraphic:
        return true;
    default:
        return false;
    }
}

} // namespace

Variant TField::CoerceValue(TFieldType t, const Variant& v, const QString& name)
{
    // Comes before the type choices, so a missing value stays Null whatever the type and does not
    // turn into 0 or an empty text.
    if (v.IsEmptyOrNull())
        return Variant::Null();
    if (IsTextFieldType(t)) {
        if (v.IsText())
            return Variant(v.RawText());
        // Bytes are read as UTF-8, the encoding the binary branch below writes, so a text survives
        // the way there and back.
        if (v.IsBytes())
            return Variant(QString::fromUtf8(v.RawBytes()));
        return Variant(v.ToString());
    }
    if (IsBinaryType(t)) {
        if (v.IsBytes())
            return v;
        return Variant::Bytes(v.ToString().toUtf8());
    }
    switch (t) {
    case TFieldType::ftSmallint: return Ranged<int16_t>(v, name);
    case TFieldType::ftInteger: case TFieldType::ftAutoInc: return Ranged<int32_t>(v, name);
    case TFieldType::ftWord: return Ranged<uint16_t>(v, name);
    case TFieldType::ftLongWord: return Ranged<uint32_t>(v, name);
    case TFieldType::ftShortint: return Ranged<int8_t>(v, name);
    case TFieldType::ftByte: return Ranged<uint8_t>(v, name);
    case TFieldType::ftLargeint: return Variant(static_cast<long long>(v.ToInt64()));
    case TFieldType::ftFloat: case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
    case TFieldType::ftExtended: case TFieldType::ftSingle:
        return Variant(v.ToDouble());
    case TFieldType::ftCurrency: return Variant::Currency(v.ToDouble());
    // ftDate passes through DateOf, while ftTime and the date-and-time types keep the whole value
    // from ToDate.
    case TFieldType::ftDate: return Variant(core::DateOf(v.ToDate()));
    case TFieldType::ftTime: case TFieldType::ftDateTime: case TFieldType::ftTimeStamp:
        return Variant(v.ToDate());
    case TFieldType::ftBoolean: return Variant(v.ToBool());
    // Text and binary types have returned above; what is left, such as ftUnknown, is kept
    // unconverted.
    default: return v;
    }
}

// Wider than IsBinaryType for memos and narrower for ftBytes and ftVarBytes, which are binary but
// not blobs here.
bool TField::IsBlob() const
{
    switch (FDataType) {
    case TFieldType::ftBlob: case TFieldType::ftMemo: case TFieldType::ftGraphic: case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

Variant TField::AsVariant() const
{
    return FDataSet->GetFieldValue(FIndex);
}

void TField::SetAsVariant(const Variant& v)
{
    FDataSet->SetFieldValue(*this, v);
}

bool TField::IsNull() const
{
    return AsVariant().IsEmptyOrNull();
}

QString TField::AsString() const
{
    return TextOf(AsVariant());
}

QString TField::TextOf(const Variant& v) const
{
    if (v.IsEmptyOrNull())
        return QString();
    if (v.IsBytes())
        return QString::fromUtf8(v.RawBytes());
    // One date value can give three texts: the field's type decides whether date, time or both are
    // shown.
    if (v.BaseType() == core::varDate) {
        if (FDataType == TFieldType::ftDate)
            return core::DateToStr(v.ToDate());
        if (FDataType == TFieldType::ftTime)
            return core::TimeToStr(v.ToDate());
        return core::DateTimeToStr(v.ToDate());
    }
    return v.ToString();
}

void TField::SetAsString(const QString& s)
{
    // An empty text clears a non-text field, as typing nothing in a grid cell does.
    if (s.isEmpty() && !IsTextFieldType(FDataType))
        SetAsVariant(Variant::Null());
    else
        SetAsVariant(Variant(s));
}

int32_t TField::AsInteger() const
{
    // Read once, so the null test and the conversion use the same value.
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? 0 : v.ToInt();
}

void TField::SetAsInteger(int32_t i) { SetAsVariant(Variant(i)); }

int64_t TField::AsLargeInt() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? 0 : v.ToInt64();
}

void TField::SetAsLargeInt(int64_t i) { SetAsVariant(Variant(static_cast<long long>(i))); }

double TField::AsFloat() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDouble();
}

void TField::SetAsFloat(double x) { SetAsVariant(Variant(x)); }

core::TDateTime TField::AsDateTime() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? core::TDateTime(0.0) : v.ToDate();
}

void TField::SetAsDateTime(core::TDateTime dt) { SetAsVariant(Variant(dt)); }

bool TField::AsBoolean() const
{
    const Variant v = AsVariant();
    return v.IsEmptyOrNull() ? false : v.ToBool();
}

void TField::SetAsBoolean(bool b) { SetAsVariant(Variant(b)); }

QByteArray TField::AsBytes() const
{
    const Variant v = AsVariant();
    if (v.IsEmptyOrNull())
        return QByteArray();
    if (v.IsBytes())
        return v.RawBytes();
    return v.ToString().toUtf8();
}

void TField::SetAsBytes(const QByteArray& b) { SetAsVariant(Variant::Bytes(b)); }

QString TField::DisplayText() const
{
    return DisplayTextOf(AsVariant());
}

QString TField::DisplayTextOf(const Variant& v) const
{
    // Binary content is shown as its type name without the leading ft, so a filled ftBlob field
    // gives (Blob). Memos are no binary type here and show their text.
    if (IsBinaryType(FDataType) && !v.IsEmptyOrNull())
        return QStringLiteral("(%1)").arg(FieldTypeName(FDataType).mid(2));
    return TextOf(v);
}

} // namespace zafiro::data
