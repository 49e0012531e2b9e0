#include "platform/dac/DacValues.h"

#include "platform/dac/DacBind.h"
#include "platform/core/Exceptions.h"

#include <QDateTime>
#include <cstdio>

namespace zafiro::dac {

namespace {

using core::Variant;
using data::TFieldType;

// DateTimeText writes this form and ParseDateTimeText tries it first, so the two must agree.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QMetaType MetaTypeOf(TFieldType t)
{
    // Serves the typed nulls of ToQtValue. Date types fall to the default, QString, because dates
    // are bound as text; ftLongWord needs LongLong, as its upper half does not fit an Int.
    switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftShortint:
    case TFieldType::ftByte: case TFieldType::ftAutoInc:
        return QMetaType(QMetaType::Int);
    case TFieldType::ftLargeint: case TFieldType::ftLongWord: return QMetaType(QMetaType::LongLong);
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
    case TFieldType::ftSingle: case TFieldType::ftExtended:
        return QMetaType(QMetaType::Double);
    case TFieldType::ftBoolean: return QMetaType(QMetaType::Bool);
    case TFieldType::ftBlob: case TFieldType::ftGraphic: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
        return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

QString TimeText(core::TDateTime v)
{
    return core::ToQDateTime(v).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

QString DateTimeText(core::TDateTime pDtValue)
{
    // Written by hand: QDateTime's pattern formatting costs microseconds, and the
    // settlement binds a date for every mark it writes.
    uint16_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    core::DecodeDate(pDtValue, y, m, d);
    if (y == 0)
        return core::ToQDateTime(pDtValue).toString(kStampFormat);
    core::DecodeTime(pDtValue, h, n, s, ms);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(y), unsigned(m),
                                     unsigned(d), unsigned(h), unsigned(n), unsigned(s), unsigned(ms));
    return QString::fromLatin1(text, length);
}

bool ParseDateTimeText(const QString& pStText, core::TDateTime& pDtValue)
{
    // The forms are tried from the exact stored one to the looser ISO ones, ending with a bare
    // time. pDtValue is left untouched when none matches.
    const QString text = pStText.trimmed();
    QDateTime dt = QDateTime::fromString(text, kStampFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid()) {
        // Rebuilt from date and time alone, which drops any offset in the text:
        // 2024-05-01T10:00:00Z stays 10:00 and is not moved to local time.
        pDtValue = core::FromQDateTime(QDateTime(dt.date(), dt.time()));
        return true;
    }
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) {
        pDtValue = core::FromQDate(d);
        return true;
    }
    const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid()) {
        // A time alone is a fraction of a day: 12:00 is 43200000 of 86400000 ms, so 0.5.
        pDtValue = core::TDateTime(t.msecsSinceStartOfDay() / core::MSecsPerDay);
        return true;
    }
    return false;
}

bool IsDateType(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp || t == TFieldType::ftTime;
}

QVariant ToQtValue(const Variant& v, TFieldType pType, const QString& pStName)
{
    // A null still carries a type, so that the driver knows what kind of null it binds.
    if (v.IsEmptyOrNull())
        return QVariant(MetaTypeOf(pType));
    const uint16_t base = v.BaseType();
    // Dates come before the switch, as a plain number in a date field is a day count too: 0.25 for
    // a ftTime becomes 06:00:00.000. A date value is bound as text even when the field is of
    // another type.
    if (base == core::varDate || (IsDateType(pType) && (v.IsNumeric() || base == core::varDate))) {
        const core::TDateTime dt(v.ToDouble());
        return pType == TFieldType::ftTime ? TimeText(dt) : DateTimeText(dt);
    }
    // From here pType plays no part: an integer meant for a text field is still bound as an
    // integer.
    switch (base) {
    case core::varSmallint: case core::varInteger: case core::varShortInt: case core::varByte: case core::varWord:
        return QVariant(int(v.RawInt()));
    // An unsigned 32-bit value may exceed int, as 4000000000 does, and so goes as 64 bits.
    case core::varLongWord: case core::varInt64: return QVariant(qlonglong(v.RawInt()));
    case core::varUInt64: return QVariant(qulonglong(v.RawUInt()));
    case core::varSingle: case core::varDouble: case core::varCurrency: return QVariant(v.RawDouble());
    case core::varBoolean: return QVariant(v.RawBool());
    case core::varOleStr: case core::varString: case core::varUString: return QVariant(BindableText(v.RawText()));
    case Variant::kBytesTag: return QVariant(v.RawBytes());
    default:
        throw core::EDatabaseError(QStringLiteral("El parámetro '%1' tiene un valor de tipo no admitido (%2)")
                                       .arg(pStName, Variant::TypeName(v.VarType())));
    }
}

Variant FromQtValue(const QVariant& q, TFieldType pType, const QString& pStName)
{
    if (!q.isValid() || q.isNull())
        return Variant::Null();
    const int id = q.typeId();
    // A date column may arrive as a native date, a number or a text, depending on driver and
    // storage, so the value's own type decides how it is read. Text comes last and is the one form
    // that can be refused.
    if (IsDateType(pType)) {
        core::TDateTime dt;
        if (id == QMetaType::QDateTime) {
            const QDateTime v = q.toDateTime();
            dt = core::FromQDateTime(QDateTime(v.date(), v.time())); // wall clock as stored
        } else if (id == QMetaType::QDate) {
            dt = core::FromQDate(q.toDate());
        } else if (id == QMetaType::QTime) {
            dt = core::TDateTime(q.toTime().msecsSinceStartOfDay() / core::MSecsPerDay);
        } else if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int) {
            dt = core::TDateTime(q.toDouble());
        } else if (!ParseDateTimeText(q.toString(), dt)) {
            throw core::EDatabaseError(
                QStringLiteral("El campo %1 no contiene una fecha válida: '%2'").arg(pStName, q.toString().left(40)));
        }
        return Variant(dt);
    }
    switch (pType) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: case TFieldType::ftLongWord: case TFieldType::ftShortint: case TFieldType::ftByte: {
        // SQLite keeps whatever a column is given: a text or a number beyond the declared
        // width must not read as 0 or wrap round. The field's range check follows.
        bool ok = false;
        const qlonglong n = q.toLongLong(&ok);
        if (!ok)
            throw core::EDatabaseError(
                QStringLiteral("El campo %1 no contiene un número entero válido: '%2'").arg(pStName, q.toString().left(40)));
        // 64 bits whatever the field type; the result reader narrows it to the column's width
        // afterwards.
        return Variant(static_cast<long long>(n));
    }
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
    case TFieldType::ftSingle: case TFieldType::ftExtended:
        return Variant(q.toDouble());
    case TFieldType::ftBoolean:
        // Only these three spellings, in any case and with blanks around them, count as true;
        // every other text reads as false.
        if (id == QMetaType::QString) {
            const QString s = q.toString().trimmed().toLower();
            return Variant(s == QLatin1String("t") || s == QLatin1String("true") || s == QLatin1String("1"));
        }
        return Variant(q.toBool());
    case TFieldType::ftBlob: case TFieldType::ftGraphic: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
        return Variant::Bytes(q.toByteArray());
    case TFieldType::ftUnknown:
        // With no declared type the value keeps the kind the driver gave it.
        // TDacResultReader::ReadAll later picks one type for the column from these values, so
        // turning numbers into text here would make the column text.
        switch (id) {
        case QMetaType::Int: return Variant(int32_t(q.toInt()));
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::UInt: return Variant(int64_t(q.toLongLong()));
        case QMetaType::Double: return Variant(q.toDouble());
        case QMetaType::Bool: return Variant(q.toBool());
        case QMetaType::QByteArray: return Variant::Bytes(q.toByteArray());
        default: return Variant(q.toString());
        }
    default:
        // Bytes in a text column are read as UTF-8.
        if (id == QMetaType::QByteArray)
            return Variant(QString::fromUtf8(q.toByteArray()));
        return Variant(q.toString());
    }
}

} // namespace zafiro::dac
