#include "VariantCodec.h"

#include "DecodeBudget.h"
#include "RemoteError.h"
#include "WireReader_p.h"
#include "WireWriter_p.h"

#include <QtEndian>
#include <bit>
#include <cstring>

namespace zafiro::remote {

using core::Variant;

namespace {

// What a heap block costs beyond its content (allocator header and rounding).
constexpr qint64 kBlockOverhead = 32;

// Being noreturn lets ReadVariantAt end with this call instead of a return value.
[[noreturn]] void Invalid(const QString& pStWhat)
{
    throw ERemoteError(QStringLiteral("Mensaje remoto inválido: %1.").arg(pStWhat));
}

} // namespace

// ---- writer ---------------------------------------------------------------------------

void TWireWriter::WriteU8(quint8 v)
{
    FOut.append(char(v));
}

void TWireWriter::WriteU16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    FOut.append(b, 2);
}

void TWireWriter::WriteU32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    FOut.append(b, 4);
}

void TWireWriter::WriteU64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    FOut.append(b, 8);
}

void TWireWriter::WriteDouble(double v)
{
    // Sends the bit pattern, so negative zero, infinities and NaN are not altered by a conversion.
    WriteU64(std::bit_cast<quint64>(v));
}

void TWireWriter::WriteFloat(float v)
{
    WriteU32(std::bit_cast<quint32>(v));
}

// Counts are elements, not bytes, and must fit the 32-bit field; a larger one is refused rather
// than cut short.
void TWireWriter::WriteCount(qsizetype n)
{
    if (n < 0 || quint64(n) > 0xFFFFFFFFull)
        throw ERemoteError(QStringLiteral("No se puede transmitir un valor de %1 elementos.").arg(n));
    WriteU32(quint32(n));
}

void TWireWriter::WriteText(const QString& s)
{
    // The count is in UTF-16 units, so a character outside the basic plane counts as two. "Añ"
    // becomes 00 00 00 02 00 41 00 F1.
    WriteCount(s.size());
    const qsizetype start = FOut.size();
    FOut.resize(start + s.size() * 2);
    // Taken after the resize, which may move the buffer.
    char* p = FOut.data() + start;
    for (QChar c : s) {
        qToBigEndian(c.unicode(), p);
        p += 2;
    }
}

void TWireWriter::WriteBytes(const QByteArray& b)
{
    WriteCount(b.size());
    FOut.append(b);
}

void TWireWriter::WriteVariant(const Variant& v)
{
    WriteVariantAt(v, 0);
}

// pInDepth is the number of arrays already around this value. The tag keeps the exact variant
// type, so types that share a payload, such as OleStr and UString, come back distinct.
void TWireWriter::WriteVariantAt(const Variant& v, int pInDepth)
{
    switch (v.BaseType()) {
    case core::varEmpty: WriteU8(quint8(TWireTag::Empty)); return;
    case core::varNull: WriteU8(quint8(TWireTag::Null)); return;
    // Narrowed as signed, then sent as its two's complement bits: -2 travels as FF FE, and the
    // reader's int16_t cast makes it -2 again.
    case core::varSmallint: WriteU8(quint8(TWireTag::SmallInt)); WriteU16(quint16(int16_t(v.RawInt()))); return;
    case core::varInteger: WriteU8(quint8(TWireTag::Integer)); WriteU32(quint32(int32_t(v.RawInt()))); return;
    case core::varShortInt: WriteU8(quint8(TWireTag::ShortInt)); WriteU8(quint8(int8_t(v.RawInt()))); return;
    case core::varByte: WriteU8(quint8(TWireTag::Byte)); WriteU8(quint8(v.RawInt())); return;
    case core::varWord: WriteU8(quint8(TWireTag::Word)); WriteU16(quint16(v.RawInt())); return;
    case core::varLongWord: WriteU8(quint8(TWireTag::LongWord)); WriteU32(quint32(v.RawInt())); return;
    case core::varInt64: WriteU8(quint8(TWireTag::Int64)); WriteU64(quint64(v.RawInt())); return;
    case core::varUInt64: WriteU8(quint8(TWireTag::UInt64)); WriteU64(v.RawUInt()); return;
    case core::varSingle: WriteU8(quint8(TWireTag::Single)); WriteFloat(float(v.RawDouble())); return;
    case core::varDouble: WriteU8(quint8(TWireTag::Double)); WriteDouble(v.RawDouble()); return;
    case core::varCurrency: WriteU8(quint8(TWireTag::Currency)); WriteDouble(v.RawDouble()); return;
    case core::varDate: WriteU8(quint8(TWireTag::Date)); WriteDouble(v.RawDouble()); return;
    case core::varBoolean: WriteU8(quint8(TWireTag::Boolean)); WriteU8(v.RawBool() ? 1 : 0); return;
    case core::varOleStr: WriteU8(quint8(TWireTag::OleStr)); WriteText(v.RawText()); return;
    case core::varUString: WriteU8(quint8(TWireTag::UString)); WriteText(v.RawText()); return;
    case Variant::kBytesTag: WriteU8(quint8(TWireTag::Bytes)); WriteBytes(v.RawBytes()); return;
    case core::varArray: {
        // The outermost array is at depth 0, so kMaxDepth nested arrays pass and one more is
        // refused. This also bounds the recursion.
        if (pInDepth >= TVariantCodec::kMaxDepth)
            throw ERemoteError(QStringLiteral("No se puede transmitir un arreglo anidado en más de %1 niveles.")
                                   .arg(TVariantCodec::kMaxDepth));
        WriteU8(quint8(TWireTag::Array));
        const auto& elements = v.Elements();
        WriteCount(qsizetype(elements.size()));
        for (const Variant& e : elements)
            WriteVariantAt(e, pInDepth + 1);
        return;
    }
    // Can be reached deep inside an array, after its earlier elements were written;
    // TVariantCodec::Encode removes those bytes.
    default:
        throw ERemoteError(QStringLiteral("No se puede transmitir un valor de tipo %1.")
                               .arg(Variant::TypeName(v.VarType())));
    }
}

// ---- reader ---------------------------------------------------------------------------

TWireReader::TWireReader(const QByteArray& pData, qint64 pInMaxValues, TDecodeAllowance* pAllowance)
    : FData(pData), FValuesLeft(pInMaxValues), FAllowance(pAllowance)
{
}

void TWireReader::Charge(qint64 n)
{
    if (FAllowance)
        FAllowance->Charge(n);
}

// Must come before each access to the data at FPos, since the reads that follow do no checking of
// their own. It throws without moving FPos.
void TWireReader::Need(qint64 n) const
{
    if (n > Remaining())
        throw ERemoteError(QStringLiteral("Mensaje remoto truncado: se esperaban %1 bytes y quedan %2.")
                               .arg(n)
                               .arg(Remaining()));
}

// One budget serves the whole message, nested arrays included. With 10 allowed, an array of three
// arrays of four spends 3, then 4, and fails on the second inner array with 3 left.
void TWireReader::Spend(qint64 n)
{
    if (n > FValuesLeft)
        Invalid(QStringLiteral("contiene demasiados valores"));
    FValuesLeft -= n;
}

quint8 TWireReader::ReadU8()
{
    Need(1);
    return quint8(FData[FPos++]);
}

quint16 TWireReader::ReadU16()
{
    Need(2);
    const quint16 v = qFromBigEndian<quint16>(FData.constData() + FPos);
    FPos += 2;
    return v;
}

quint32 TWireReader::ReadU32()
{
    Need(4);
    const quint32 v = qFromBigEndian<quint32>(FData.constData() + FPos);
    FPos += 4;
    return v;
}

quint64 TWireReader::ReadU64()
{
    Need(8);
    const quint64 v = qFromBigEndian<quint64>(FData.constData() + FPos);
    FPos += 8;
    return v;
}

double TWireReader::ReadDouble()
{
    return std::bit_cast<double>(ReadU64());
}

float TWireReader::ReadFloat()
{
    return std::bit_cast<float>(ReadU32());
}

QString TWireReader::ReadText()
{
    const quint32 units = ReadU32();
    Need(qint64(units) * 2);
    if (units > 0)
        Charge(qint64(units) * 2 + kBlockOverhead);
    QString s(qsizetype(units), Qt::Uninitialized);
    const char* p = FData.constData() + FPos;
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    for (quint32 i = 0; i < units; ++i, p += 2)
        d[i] = qFromBigEndian<quint16>(p);
    FPos += qsizetype(units) * 2;
    return s;
}

QByteArray TWireReader::ReadBytes()
{
    const quint32 n = ReadU32();
    Need(n);
    if (n > 0)
        Charge(qint64(n) + kBlockOverhead);
    QByteArray b(FData.constData() + FPos, qsizetype(n));
    FPos += n;
    return b;
}

Variant TWireReader::ReadVariant()
{
    return ReadVariantAt(0);
}

// Reads a bare count and elements, with no array tag in front. The elements start at depth 0, so
// an array among them has the full nesting allowance.
std::vector<Variant> TWireReader::ReadVariantList()
{
    return ReadElements(0);
}

std::vector<Variant> TWireReader::ReadElements(int pInDepth)
{
    const quint32 count = ReadU32();
    // Each element takes at least its tag byte, so a count above what is left is a lie.
    if (qint64(count) > Remaining())
        Invalid(QStringLiteral("el arreglo declara %1 elementos y solo quedan %2 bytes").arg(count).arg(Remaining()));
    Spend(count);
    Charge(qint64(count) * qint64(sizeof(Variant)) + kBlockOverhead);
    std::vector<Variant> elements;
    elements.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        elements.push_back(ReadVariantAt(pInDepth));
    return elements;
}

// Calls ReadElements for arrays, which calls back here one level deeper. The casts on the integer
// cases restore the sign and select the Variant type that was sent.
Variant TWireReader::ReadVariantAt(int pInDepth)
{
    const quint8 tag = ReadU8();
    switch (TWireTag(tag)) {
    case TWireTag::Empty: return Variant();
    case TWireTag::Null: return Variant::Null();
    case TWireTag::SmallInt: return Variant(int16_t(ReadU16()));
    case TWireTag::Integer: return Variant(int32_t(ReadU32()));
    case TWireTag::ShortInt: return Variant(int8_t(ReadU8()));
    case TWireTag::Byte: return Variant(uint8_t(ReadU8()));
    case TWireTag::Word: return Variant(uint16_t(ReadU16()));
    case TWireTag::LongWord: return Variant(uint32_t(ReadU32()));
    case TWireTag::Int64: return Variant(static_cast<long long>(ReadU64()));
    case TWireTag::UInt64: return Variant(static_cast<unsigned long long>(ReadU64()));
    case TWireTag::Single: return Variant(ReadFloat());
    case TWireTag::Double: return Variant(ReadDouble());
    case TWireTag::Currency: return Variant::Currency(ReadDouble());
    case TWireTag::Date: return Variant(core::TDateTime(ReadDouble()));
    case TWireTag::Boolean: {
        const quint8 b = ReadU8();
        // Just 0 and 1 are accepted, matching what the writer produces, rather than treating any
        // nonzero byte as true.
        if (b > 1)
            Invalid(QStringLiteral("valor lógico %1 no válido").arg(b));
        return Variant(b == 1);
    }
    case TWireTag::OleStr: return Variant::OleStr(ReadText());
    case TWireTag::UString: return Variant(ReadText());
    case TWireTag::Bytes: return Variant::Bytes(ReadBytes());
    case TWireTag::Array:
        if (pInDepth >= TVariantCodec::kMaxDepth)
            Invalid(QStringLiteral("arreglos anidados en más de %1 niveles").arg(TVariantCodec::kMaxDepth));
        return Variant::Array(ReadElements(pInDepth + 1));
    }
    // Reached by a tag that no case matches; the switch has no default for it.
    Invalid(QStringLiteral("tipo de valor desconocido (0x%1)").arg(tag, 2, 16, QLatin1Char('0')));
}

// Leftover bytes mean that sender and reader disagree on the layout, so the message is refused
// even though its value was decoded.
void TWireReader::ExpectEnd() const
{
    if (Remaining() != 0)
        Invalid(QStringLiteral("sobran %1 bytes al final").arg(Remaining()));
}

// ---- codec ----------------------------------------------------------------------------

void TVariantCodec::Encode(const Variant& v, QByteArray& pOut)
{
    // Appends after whatever pOut already holds; this mark lets a failure remove just the new
    // bytes and keep the caller's.
    const qsizetype start = pOut.size();
    try {
        TWireWriter(pOut).WriteVariant(v);
    } catch (...) {
        pOut.truncate(start); // nothing half-written stays in the caller's buffer
        throw;
    }
}

QByteArray TVariantCodec::Encode(const Variant& v)
{
    QByteArray out;
    Encode(v, out);
    return out;
}

Variant TVariantCodec::Decode(const QByteArray& pData, qint64 pInMaxValues)
{
    TWireReader reader(pData, pInMaxValues);
    Variant v = reader.ReadVariant();
    reader.ExpectEnd();
    return v;
}

} // namespace zafiro::remote
