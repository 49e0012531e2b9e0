/*
 * Converts between an XML DATAPACKET document and field definitions with rows of variants. Reading
 * pulls tokens through one Reader, which builds the fields from METADATA first and then uses them
 * to decode the attributes of each ROW; writing walks the same structure in the same order. Both
 * directions share the type table and KindOf, so a change to one value format must be made in
 * ReadValue and WriteValue together. A Null travels as a missing attribute. Any fault raises
 * EDatabaseError, so callers get a whole result or none.
 */
#include "platform/data/XmlDataPacket.h"

#include "platform/core/Exceptions.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace zafiro::data {

using core::EDatabaseError;
using core::Variant;

namespace {

// Being noreturn, it lets callers go on after a failed test without an else or a dummy return. All
// the reading errors get their common prefix here.
[[noreturn]] void Bad(const QString& reason)
{
    throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: %1").arg(reason));
}

// ---- field types ----

struct TXmlType {
    const char* FieldType;
    const char* SubType; // nullptr: none
    TFieldType Type;
};

// Reading: the first entry that matches fieldtype and SUBTYPE wins. Writing: the first
// entry of the field's type.
const TXmlType kXmlTypes[] = {
    {"string", nullptr, TFieldType::ftString},
    {"string", "FixedChar", TFieldType::ftFixedChar},
    {"string.uni", nullptr, TFieldType::ftWideString},
    {"string.uni", "FixedChar", TFieldType::ftFixedWideChar},
    {"i1", nullptr, TFieldType::ftShortint},
    {"ui1", nullptr, TFieldType::ftByte},
    {"i2", nullptr, TFieldType::ftSmallint},
    {"ui2", nullptr, TFieldType::ftWord},
    {"i4", nullptr, TFieldType::ftInteger},
    {"i4", "Autoinc", TFieldType::ftAutoInc},
    {"ui4", nullptr, TFieldType::ftLongWord},
    {"i8", nullptr, TFieldType::ftLargeint},
    {"r8", nullptr, TFieldType::ftFloat},
    {"r8", "Money", TFieldType::ftCurrency},
    {"r4", nullptr, TFieldType::ftSingle},
    {"r10", nullptr, TFieldType::ftExtended},
    {"fixed", nullptr, TFieldType::ftBCD},
    {"fixedFMT", nullptr, TFieldType::ftFMTBcd},
    {"date", nullptr, TFieldType::ftDate},
    {"time", nullptr, TFieldType::ftTime},
    {"dateTime", nullptr, TFieldType::ftDateTime},
    {"SQLdateTime", nullptr, TFieldType::ftTimeStamp},
    {"boolean", nullptr, TFieldType::ftBoolean},
    {"bin.hex", "Text", TFieldType::ftMemo},
    {"bin.hex", "WideText", TFieldType::ftWideMemo},
    {"bin.hex", "Formatted", TFieldType::ftFmtMemo},
    {"bin.hex", "Binary", TFieldType::ftBlob},
    {"bin.hex", "Graphics", TFieldType::ftGraphic},
    {"bin.hex", nullptr, TFieldType::ftBytes},
    {"bin.hex", "VarBytes", TFieldType::ftVarBytes},
};

// Both texts must match exactly, including letter case. A SUBTYPE that is not listed is refused
// rather than ignored: "i4" with "Money" gives false, although plain "i4" is known. The output is
// left untouched on false.
bool FromXmlType(const QString& fieldType, const QString& subType, TFieldType& out)
{
    for (const TXmlType& t : kXmlTypes) {
        if (fieldType != QLatin1String(t.FieldType))
            continue;
        const bool wantSub = t.SubType != nullptr;
        if ((!wantSub && subType.isEmpty()) || (wantSub && subType == QLatin1String(t.SubType))) {
            out = t.Type;
            return true;
        }
    }
    return false;
}

// Points into the static table, so the result is never freed. Null means the type has no XML form,
// which WriteXmlDataPacket rules out before it writes anything.
const TXmlType* ToXmlType(TFieldType type)
{
    for (const TXmlType& t : kXmlTypes)
        if (t.Type == type)
            return &t;
    return nullptr;
}

// The types whose WIDTH is stored in bytes, two for each character. ReadFields halves the number
// and WriteXmlDataPacket doubles it.
bool IsWideText(TFieldType t) { return t == TFieldType::ftWideString || t == TFieldType::ftFixedWideChar; }

enum class Kind { Text, Integer, Float, Date, Time, DateTime, Boolean, Binary, Memo, WideMemo };

// Groups the field types by the way their values are spelled in an attribute. Currency and the BCD
// types share the floating-point spelling, so their values pass through a double. A type without a
// case here counts as text.
Kind KindOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftShortint: case TFieldType::ftByte: case TFieldType::ftSmallint: case TFieldType::ftWord:
    case TFieldType::ftInteger: case TFieldType::ftAutoInc: case TFieldType::ftLongWord: case TFieldType::ftLargeint:
        return Kind::Integer;
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftSingle: case TFieldType::ftExtended:
    case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
        return Kind::Float;
    case TFieldType::ftDate: return Kind::Date;
    case TFieldType::ftTime: return Kind::Time;
    case TFieldType::ftDateTime: case TFieldType::ftTimeStamp: return Kind::DateTime;
    case TFieldType::ftBoolean: return Kind::Boolean;
    case TFieldType::ftMemo: case TFieldType::ftFmtMemo: return Kind::Memo;
    case TFieldType::ftWideMemo: return Kind::WideMemo;
    case TFieldType::ftBlob: case TFieldType::ftGraphic: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
        return Kind::Binary;
    default:
        return Kind::Text;
    }
}

// ---- values ----

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString DateText(core::TDateTime dt)
{
    uint16_t y, m, d;
    core::DecodeDate(dt, y, m, d);
    return QStringLiteral("%1%2%3").arg(y, 4, 10, QLatin1Char('0')).arg(TwoDigits(m), TwoDigits(d));
}

// The milliseconds follow the seconds with no separator, always as three digits: 40 ms after
// 09:05:07 is written 09:05:07040.
QString TimeText(core::TDateTime dt)
{
    uint16_t h, n, s, ms;
    core::DecodeTime(dt, h, n, s, ms);
    return QStringLiteral("%1:%2:%3%4").arg(TwoDigits(h), TwoDigits(n), TwoDigits(s)).arg(ms, 3, 10, QLatin1Char('0'));
}

bool ParseDate(const QStringView s, core::TDateTime& out)
{
    // The digit test comes before toInt because toInt would also take signs and blanks, as in
    // "+202". It also keeps the year within 0 to 9999, so the casts to 16 bits lose nothing.
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok1, ok2, ok3;
    const int y = s.mid(0, 4).toInt(&ok1), m = s.mid(4, 2).toInt(&ok2), d = s.mid(6, 2).toInt(&ok3);
    return ok1 && ok2 && ok3 && core::TryEncodeDate(uint16_t(y), uint16_t(m), uint16_t(d), out);
}

bool ParseTime(const QStringView s, core::TDateTime& out)
{
    // The pattern checks only the shape, so 25:00:00 gets past it and is left to TryEncodeTime.
    // The last group takes three digits or none; a single extra digit does not match.
    static const QRegularExpression rx(QStringLiteral("\\A([0-9]{2}):([0-9]{2}):([0-9]{2})([0-9]{3})?\\z"));
    const QRegularExpressionMatch m = rx.match(s.toString());
    if (!m.hasMatch())
        return false;
    const int ms = m.capturedLength(4) ? m.capturedView(4).toInt() : 0;
    return core::TryEncodeTime(uint16_t(m.capturedView(1).toInt()), uint16_t(m.capturedView(2).toInt()),
                               uint16_t(m.capturedView(3).toInt()), uint16_t(ms), out);
}

bool ParseDateTime(const QStringView s, core::TDateTime& out)
{
    const qsizetype t = s.indexOf(u'T');
    // A date without a time part is accepted and means midnight.
    if (t < 0)
        return ParseDate(s, out);
    core::TDateTime d, tm;
    if (!ParseDate(s.left(t), d) || !ParseTime(s.mid(t + 1), tm))
        return false;
    out = core::TDateTime(d.Val + tm.Val);
    return true;
}

// Decodes one attribute into the variant for its field; the row number is 1-based and serves only
// the error text. Null never comes from here, because an absent attribute is not passed in. An
// empty attribute is thus an empty string for a text field and an error for a number or a date.
Variant ReadValue(const QStringView text, const TFieldDef& def, int row)
{
    // Declared to return a Variant, though Bad always throws, so that it can stand in the
    // conditional expressions below. The quoted value is cut to 40 characters to keep messages
    // short when a large memo is at fault.
    auto fail = [&]() -> Variant {
        const QString shown = text.size() > 40 ? text.left(40).toString() + QStringLiteral("…") : text.toString();
        Bad(QStringLiteral("el valor '%1' del campo '%2' no es válido (registro %3)").arg(shown, def.Name()).arg(row));
    };
    bool ok = false;
    switch (KindOf(def.DataType())) {
    case Kind::Text:
        // Not trimmed, unlike the numbers below: leading and trailing blanks belong to the data.
        return Variant(text.toString());
    case Kind::Integer: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? Variant(v) : fail();
    }
    case Kind::Float: {
        // "nan" and "inf" read as numbers, but no field of ours holds them.
        const double v = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? Variant(v) : fail();
    }
    case Kind::Date: case Kind::Time: case Kind::DateTime: {
        core::TDateTime dt;
        const Kind k = KindOf(def.DataType());
        ok = k == Kind::Date ? ParseDate(text, dt) : (k == Kind::Time ? ParseTime(text, dt) : ParseDateTime(text, dt));
        return ok ? Variant(dt) : fail();
    }
    case Kind::Boolean:
        // WriteValue produces only TRUE and FALSE; the digits and other letter cases are accepted
        // on input.
        if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0 || text == u"1")
            return Variant(true);
        if (text.compare(u"FALSE", Qt::CaseInsensitive) == 0 || text == u"0")
            return Variant(false);
        return fail();
    case Kind::Binary: case Kind::Memo: case Kind::WideMemo: {
        // With the abort option a character outside the Base64 alphabet is an error, where the
        // default would skip it. The length test also demands the padding: "QUI=" decodes to two
        // bytes, but "QUI" fails.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || text.size() % 4 != 0)
            return fail();
        const QByteArray& bytes = *decoded;
        if (KindOf(def.DataType()) == Kind::Binary)
            return Variant::Bytes(bytes);
        if (KindOf(def.DataType()) == Kind::WideMemo) {
            // Each UTF-16 unit takes two bytes, so an odd count cannot be text, and the division
            // below would silently drop the last byte.
            if (bytes.size() % 2 != 0)
                return fail();
            return Variant(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
        }
        // Older packets carry single-byte text: fall back to Latin-1 when not UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion runs when the result is assigned to a QString, so hasError means
        // something only after this line; holding the result in an auto variable would defer it.
        // Stateless makes a sequence cut off at the end count as an error too. A lone byte E9, for
        // example, is not valid UTF-8 and becomes "é" through Latin-1.
        QString s = utf8(bytes);
        if (utf8.hasError())
            s = QString::fromLatin1(bytes);
        return Variant(s);
    }
    }
    return fail();
}

// The inverse of ReadValue for a value that is not Null; the caller skips Nulls. Byte variants in
// text and memo fields are taken as UTF-8.
QString WriteValue(const Variant& v, TFieldType type)
{
    switch (KindOf(type)) {
    case Kind::Text: return v.IsBytes() ? QString::fromUtf8(v.RawBytes()) : v.ToString();
    case Kind::Integer: return QString::number(v.ToInt64());
    // The shortest form that reads back as the same double: 0.1 is written as 0.1 and not with
    // seventeen digits.
    case Kind::Float: return QString::number(v.ToDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date: return DateText(v.ToDate());
    case Kind::Time: return TimeText(v.ToDate());
    case Kind::DateTime: return DateText(v.ToDate()) + u'T' + TimeText(v.ToDate());
    case Kind::Boolean: return v.ToBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Binary:
        return QString::fromLatin1((v.IsBytes() ? v.RawBytes() : v.ToString().toUtf8()).toBase64());
    case Kind::Memo:
        return QString::fromLatin1((v.IsBytes() ? v.RawBytes() : v.ToString().toUtf8()).toBase64());
    case Kind::WideMemo: {
        const QString s = v.IsBytes() ? QString::fromUtf8(v.RawBytes()) : v.ToString();
        // Copies the string's UTF-16 units in the machine's own byte order. The size counts units,
        // hence the factor of two, and the count is always even as ReadValue requires.
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2).toBase64());
    }
    }
    return v.ToString();
}

// ---- reading ----

constexpr int kMaxXmlSkipDepth = 64;

// Forward-only parser for a single packet. When NextChild returns true the cursor stands on a
// child's start tag, and that child must be consumed up to its end tag before NextChild is called
// again for the parent. The read methods and SkipElement all leave the cursor on the end tag of
// the element they were entered on.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : R(xml) {}

    // Usable once per Reader: it consumes the stream and moves the result out at the end.
    TPacketData Run()
    {
        if (!NextElement())
            Bad(QStringLiteral("el documento no tiene elemento raíz"));
        if (R.name() != u"DATAPACKET")
            Bad(QStringLiteral("el elemento raíz es '%1' y no DATAPACKET").arg(R.name()));
        CheckAttributes();
        bool metadata = false;
        while (NextChild()) {
            // METADATA must come once and before any ROWDATA, because rows cannot be decoded
            // without the fields. Several ROWDATA elements are allowed and their rows are
            // appended; a packet with none gives zero rows.
            if (R.name() == u"METADATA" && !metadata) {
                ReadMetadata();
                metadata = true;
            } else if (R.name() == u"ROWDATA" && metadata) {
                ReadRows();
            } else {
                Unexpected();
            }
        }
        if (!metadata)
            Bad(QStringLiteral("falta el elemento METADATA"));
        // Nothing but comments and blanks may follow the root.
        while (!R.atEnd()) {
            R.readNext();
            Check();
            if (R.isStartElement())
                Unexpected();
        }
        Check();
        return std::move(Out);
    }

private:
    // Every token passes here: DTDs (and with them entity declarations) and entity
    // references are refused before the reader could expand anything.
    void Check()
    {
        if (R.tokenType() == QXmlStreamReader::DTD)
            Bad(QStringLiteral("no se admiten declaraciones DOCTYPE"));
        // Predefined entities such as lt and amp do not arrive as this token; the stream reader
        // has already turned them into characters.
        if (R.tokenType() == QXmlStreamReader::EntityReference)
            Bad(QStringLiteral("no se admiten referencias a entidades ('%1')").arg(R.name()));
        // atEnd() is also true after an error, so a loop that ends on it proves nothing by itself.
        // This test is what tells a finished document from a broken one.
        if (R.hasError()) {
            const QString what = R.error() == QXmlStreamReader::PrematureEndOfDocumentError
                ? QStringLiteral("el documento está incompleto")
                : R.errorString();
            Bad(QStringLiteral("%1 (línea %2, columna %3)").arg(what).arg(R.lineNumber()).arg(R.columnNumber()));
        }
        // All data sits in attributes, so only blanks may appear between tags.
        if (R.isCharacters() && !R.isWhitespace())
            Bad(QStringLiteral("texto inesperado en la línea %1").arg(R.lineNumber()));
    }

    // Finds the root only. Unlike NextChild it does not stop at end tags, so it cannot tell where
    // an element finishes.
    bool NextElement()
    {
        while (!R.atEnd()) {
            R.readNext();
            Check();
            if (R.isStartElement())
                return true;
        }
        Check();
        return false;
    }

    // Next child element of the current one; false at its end tag.
    bool NextChild()
    {
        while (true) {
            R.readNext();
            Check();
            if (R.isStartElement())
                return true;
            // The end tag is not checked against a name. It belongs to the current element only if
            // every earlier child was consumed completely.
            if (R.isEndElement())
                return false;
            if (R.atEnd()) {
                Check();
                Bad(QStringLiteral("el documento está incompleto"));
            }
        }
    }

    [[noreturn]] void Unexpected()
    {
        Bad(QStringLiteral("elemento inesperado '%1' en la línea %2").arg(R.name()).arg(R.lineNumber()));
    }

    // Has to run while the cursor is still on the start tag, as moving on discards the attributes.
    // Names are cut to 64 characters in the message because only values are measured here.
    void CheckAttributes()
    {
        for (const QXmlStreamAttribute& a : R.attributes())
            if (a.value().size() > kMaxXmlAttributeChars)
                Bad(QStringLiteral("el valor del atributo '%1' supera el máximo de %2 caracteres")
                        .arg(a.name().left(64))
                        .arg(kMaxXmlAttributeChars));
    }

    // Skips the rest of the current element without recursion: a hostile packet may
    // nest millions of levels. Nothing the packet carries nests this deep.
    void SkipElement()
    {
        // Counts the open descendants. With one childless child, NextChild gives true (depth 1),
        // false (back to 0) and false again, and that last one is the element's own end tag. The
        // 65th nested level raises the error.
        int depth = 0;
        while (true) {
            if (NextChild()) {
                if (++depth > kMaxXmlSkipDepth)
                    Bad(QStringLiteral("elementos anidados a más de %1 niveles (línea %2)").arg(kMaxXmlSkipDepth).arg(R.lineNumber()));
            } else if (depth-- == 0) {
                return;
            }
        }
    }

    // Requires exactly one FIELDS element. PARAMS may appear any number of times, before or after
    // it, and its content is dropped.
    void ReadMetadata()
    {
        CheckAttributes();
        bool fields = false;
        while (NextChild()) {
            if (R.name() == u"FIELDS" && !fields) {
                ReadFields();
                fields = true;
            } else if (R.name() == u"PARAMS") {
                CheckAttributes();
                SkipElement();
            } else {
                Unexpected();
            }
        }
        if (!fields)
            Bad(QStringLiteral("falta el elemento FIELDS"));
    }

    // Adds each FIELD to Out.Defs and records its position under its attrname, which is the key
    // that the ROW attributes use.
    void ReadFields()
    {
        while (NextChild()) {
            if (R.name() != u"FIELD")
                Unexpected();
            CheckAttributes();
            if (Out.Defs.Count() >= kMaxXmlFields)
                Bad(QStringLiteral("el paquete tiene más de %1 campos").arg(kMaxXmlFields));
            // A copy, taken before SkipElement moves the cursor and the reader's own list is lost.
            const QXmlStreamAttributes at = R.attributes();
            const QString attrName = at.value(QLatin1String("attrname")).toString();
            const QString fieldName = at.value(QLatin1String("fieldname")).toString();
            const QString type = at.value(QLatin1String("fieldtype")).toString();
            const QString sub = at.value(QLatin1String("SUBTYPE")).toString();
            if (attrName.isEmpty())
                Bad(QStringLiteral("un campo no tiene attrname (línea %1)").arg(R.lineNumber()));
            // The two names may differ: with attrname "F1" and fieldname "Full name", the
            // definition is called "Full name" while the rows carry the value under F1.
            const QString name = fieldName.isEmpty() ? attrName : fieldName;
            TFieldType ft = TFieldType::ftUnknown;
            if (!FromXmlType(type, sub, ft))
                Bad(sub.isEmpty() ? QStringLiteral("tipo de campo desconocido '%1' en el campo '%2'").arg(type, name)
                                  : QStringLiteral("tipo de campo desconocido '%1' (SUBTYPE '%2') en el campo '%3'").arg(type, sub, name));
            int size = 0;
            if (at.hasAttribute(QLatin1String("WIDTH"))) {
                bool ok = false;
                size = at.value(QLatin1String("WIDTH")).toInt(&ok);
                if (!ok || size < 0)
                    Bad(QStringLiteral("WIDTH no válido en el campo '%1'").arg(name));
                // A wide text of WIDTH 40 holds 20 characters.
                if (IsWideText(ft))
                    size /= 2; // the packet counts bytes
            }
            const bool required = at.value(QLatin1String("required")).compare(u"true", Qt::CaseInsensitive) == 0;
            // Caught and raised again through Bad so that a definition refused by the list is
            // reported as a fault of the packet.
            try {
                Out.Defs.Add(name, ft, size, required);
            } catch (const EDatabaseError& e) {
                Bad(e.Message());
            }
            // Without this test the insert would overwrite the earlier position, and that field
            // would stay Null in every row with no error.
            if (AttrIndex.contains(attrName))
                Bad(QStringLiteral("attrname duplicado '%1'").arg(attrName));
            AttrIndex.insert(attrName, Out.Defs.Count() - 1);
            // Consumes whatever the FIELD contains and its end tag, so the loop can go on to the
            // next one.
            SkipElement();
        }
    }

    void ReadRows()
    {
        CheckAttributes();
        while (NextChild()) {
            if (R.name() != u"ROW")
                Unexpected();
            CheckAttributes();
            // Both limits are tested before the row is allocated. The second bounds the total
            // number of cells: with 10 rows of 5 fields loaded, the next row is tested as 55.
            if (int(Out.Rows.size()) >= kMaxXmlRows)
                Bad(QStringLiteral("el paquete tiene más de %1 registros").arg(kMaxXmlRows));
            if ((qsizetype(Out.Rows.size()) + 1) * Out.Defs.Count() > kMaxXmlValues)
                Bad(QStringLiteral("el paquete tiene más de %1 valores").arg(kMaxXmlValues));
            const int rowNo = int(Out.Rows.size()) + 1;
            // Starts with every field Null, so a field whose attribute is missing from the ROW
            // needs no further handling.
            std::vector<Variant> values(size_t(Out.Defs.Count()), Variant::Null());
            for (const QXmlStreamAttribute& a : R.attributes()) {
                // RowState is handled before the field lookup and so is reserved: a field with
                // that attrname would never receive a value. This is why the writer refuses the
                // name.
                if (a.name() == u"RowState") {
                    // Only complete rows load; pending changes carry partial rows.
                    if (a.value() != u"0" && a.value() != u"4")
                        Bad(QStringLiteral("el registro %1 lleva cambios pendientes (RowState %2)").arg(rowNo).arg(a.value()));
                    continue;
                }
                const auto it = AttrIndex.constFind(a.name().toString());
                if (it == AttrIndex.constEnd())
                    Bad(QStringLiteral("el registro %1 tiene el atributo desconocido '%2'").arg(rowNo).arg(a.name().left(64)));
                values[size_t(*it)] = ReadValue(a.value(), Out.Defs[*it], rowNo);
            }
            Out.Rows.push_back(std::move(values));
            // Expected to return false, which consumes the ROW's end tag and shows that it has no
            // children. Without the call, the loop above would take that end tag for the end of
            // ROWDATA.
            if (NextChild())
                Unexpected();
        }
    }

    QXmlStreamReader R;
    TPacketData Out;
    // Maps an attrname to the position in Out.Defs, which is also the position in each row. The
    // keys are case-sensitive, as XML names are.
    QHash<QString, int> AttrIndex;
};

// XML 1.0 cannot carry these characters in an attribute, not even escaped.
bool HasNonXmlChar(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return true;
        if (c == 0xFFFE || c == 0xFFFF)
            return true;
        // Characters beyond 16 bits are stored as a high and a low surrogate. A proper pair is
        // stepped over as one; either half alone is refused, including a high one at the end of
        // the text.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

// Stricter than XML itself: only ASCII letters, digits and a few signs, so "Full name" and "Año"
// are refused. Names that begin with xml in any letter case are reserved by the standard.
bool IsXmlName(const QString& s)
{
    static const QRegularExpression rx(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_.\\-]*\\z"));
    return rx.match(s).hasMatch() && !s.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

} // namespace

TPacketData ParseXmlDataPacket(const QByteArray& pXml)
{
    // Tested before a Reader exists, so an oversized document costs no parsing at all.
    if (pXml.size() > kMaxXmlPacketBytes)
        Bad(QStringLiteral("el documento supera el máximo de %1 bytes").arg(kMaxXmlPacketBytes));
    return Reader(pXml).Run();
}

QByteArray WriteXmlDataPacket(const TFieldDefs& pDefs, const std::vector<std::vector<Variant>>& pRows)
{
    // All definitions are checked before the first element is written. The field name itself
    // becomes the attribute name in each ROW, as no separate fieldname is written, and the type
    // check is what allows t to be used below without a null test.
    for (int i = 0; i < pDefs.Count(); ++i) {
        if (!IsXmlName(pDefs[i].Name()) || pDefs[i].Name() == QLatin1String("RowState"))
            throw EDatabaseError(QStringLiteral("El nombre de campo '%1' no se puede guardar en un paquete de datos XML").arg(pDefs[i].Name()));
        if (!ToXmlType(pDefs[i].DataType()))
            throw EDatabaseError(QStringLiteral("El tipo %1 del campo '%2' no se puede guardar en un paquete de datos XML")
                                     .arg(FieldTypeName(pDefs[i].DataType()), pDefs[i].Name()));
    }
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (int i = 0; i < pDefs.Count(); ++i) {
        const TFieldDef& f = pDefs[i];
        const TXmlType* t = ToXmlType(f.DataType());
        // An empty element stays open for attributes until the next element is written, so
        // everything about the field must be added right after this call.
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name());
        w.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(t->FieldType));
        if (t->SubType)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QString::fromLatin1(t->SubType));
        // Only text fields carry a WIDTH. A wide text of 20 characters is written as 40 bytes,
        // which ReadFields halves again.
        if (f.Size() > 0 && KindOf(f.DataType()) == Kind::Text)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(IsWideText(f.DataType()) ? f.Size() * 2 : f.Size()));
        if (f.Required())
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
    }
    w.writeEndElement(); // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (size_t r = 0; r < pRows.size(); ++r) {
        const auto& row = pRows[r];
        // A shorter row would be read past its end by the loop below, and a longer one would lose
        // values without notice.
        if (int(row.size()) != pDefs.Count())
            throw EDatabaseError(QStringLiteral("El registro %1 tiene %2 valores y hay %3 campos").arg(r + 1).arg(row.size()).arg(pDefs.Count()));
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (int i = 0; i < pDefs.Count(); ++i) {
            // Leaving the attribute out is how Null is stored. An empty string is still written,
            // as an empty attribute, so the two remain distinct after reading.
            if (row[size_t(i)].IsEmptyOrNull())
                continue;
            const QString text = WriteValue(row[size_t(i)], pDefs[i].DataType());
            // Tests the finished text rather than the variant. Binary and memo values are Base64
            // by now and pass, so in practice this concerns plain text fields.
            if (HasNonXmlChar(text))
                throw EDatabaseError(QStringLiteral("El valor del campo '%1' del registro %2 contiene caracteres que no se pueden guardar en un paquete de datos XML")
                                         .arg(pDefs[i].Name())
                                         .arg(r + 1));
            w.writeAttribute(pDefs[i].Name(), text);
        }
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    // The stream writer only records a failure and carries on, so one test after the last write
    // covers the whole document.
    if (w.hasError())
        throw EDatabaseError(QStringLiteral("No se pudo escribir el paquete de datos XML"));
    return out;
}

} // namespace zafiro::data
