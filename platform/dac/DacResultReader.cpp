#include "platform/dac/DacResultReader.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacRowSource_p.h"
#include "platform/dac/DacSqlError_p.h"
#include "platform/dac/DacValues.h"
#include "platform/data/DataPacket.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zafiro::dac {

using core::Variant;
using data::TFieldType;

namespace {

constexpr qint64 kRowBytes = 5; // an array's tag and count

std::unique_ptr<TDacBackend> BackendOf(const QSqlQuery& pQuery)
{
    const QSqlDriver* driver = pQuery.driver();
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL)
        return MakePgBackend();
    if (driver && driver->dbmsType() == QSqlDriver::SQLite)
        return MakeSqliteBackend();
    throw core::EDatabaseError(QStringLiteral("Controlador de base de datos no disponible para leer el resultado"));
}

class TQuerySource final : public TDacRowSource {
public:
    explicit TQuerySource(QSqlQuery& pQuery) : FQuery(pQuery), FBackend(BackendOf(pQuery)), FRecord(pQuery.record())
    {
        FTypes = FBackend->ColumnTypes(pQuery, FRecord.count());
    }
    int ColumnCount() const override { return FRecord.count(); }
    QString ColumnName(int i) const override { return FRecord.fieldName(i); }
    TColumnType ColumnTypeOf(int i) const override { return FTypes[size_t(i)]; }
    bool Next() override
    {
        if (FQuery.next())
            return true;
        const QSqlError e = FQuery.lastError();
        if (e.type() != QSqlError::NoError)
            throw core::EDatabaseError(SqlErrorText(e));
        return false;
    }
    QVariant Value(int i) const override { return FQuery.value(i); }
    void Cancel() override { FBackend->Cancel(FQuery); }

private:
    QSqlQuery& FQuery;
    std::unique_ptr<TDacBackend> FBackend;
    QSqlRecord FRecord;
    std::vector<TColumnType> FTypes;
};

bool IsIntegerType(TFieldType t)
{
    return t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}

// The type a value of an undeclared column stands for.
TFieldType TypeOfValue(const Variant& v)
{
    if (v.IsBytes())
        return TFieldType::ftBlob;
    // Tested ahead of the ordinals, so that a column of booleans is typed ftBoolean and not
    // ftInteger.
    if (v.BaseType() == core::varBoolean)
        return TFieldType::ftBoolean;
    if (v.IsOrdinal()) {
        const int64_t n = v.ToInt64();
        return (n >= INT32_MIN && n <= INT32_MAX) ? TFieldType::ftInteger : TFieldType::ftLargeint;
    }
    if (v.IsNumeric())
        return TFieldType::ftFloat;
    return TFieldType::ftWideString;
}

// Folds the types of a column's values into one that holds them all. 1, 3000000000 and 2.5 go
// ftInteger, ftLargeint, ftFloat; a text after them makes it ftWideString, which no later value
// can undo.
TFieldType Merge(TFieldType pFound, TFieldType t)
{
    if (pFound == TFieldType::ftUnknown || pFound == t)
        return t;
    if (IsIntegerType(pFound) && IsIntegerType(t))
        return TFieldType::ftLargeint;
    if ((IsIntegerType(pFound) || pFound == TFieldType::ftFloat) && (IsIntegerType(t) || t == TFieldType::ftFloat))
        return TFieldType::ftFloat;
    return TFieldType::ftWideString; // mixed: keep everything as text
}

// A value of an undeclared column as a value of the type decided for it.
Variant Coerce(const Variant& v, TFieldType t)
{
    if (v.IsEmptyOrNull())
        return v;
    switch (t) {
    case TFieldType::ftInteger: return Variant(int32_t(v.ToInt64()));
    case TFieldType::ftLargeint: return Variant(static_cast<long long>(v.ToInt64()));
    case TFieldType::ftFloat: return Variant(v.ToDouble());
    // Merge yields these two only when all non-null values agree, so there is nothing to convert.
    case TFieldType::ftBlob: case TFieldType::ftBoolean: return v;
    default: return v.IsText() ? v : Variant(v.IsBytes() ? QString::fromUtf8(v.RawBytes()) : v.ToString());
    }
}

// Integers keep the width of their column, so that they travel with its tag.
Variant Narrow(Variant v, TFieldType t)
{
    if (!v.IsOrdinal())
        return v;
    // FromQtValue hands over every declared integer in 64 bits. One outside the column's range,
    // such as 40000 in a ftSmallint, stays that wide instead of wrapping.
    const int64_t n = v.ToInt64();
    if (t == TFieldType::ftSmallint && n >= INT16_MIN && n <= INT16_MAX)
        return Variant(int16_t(n));
    if (t == TFieldType::ftInteger && n >= INT32_MIN && n <= INT32_MAX)
        return Variant(int32_t(n));
    return v;
}

// CHAR(n) holds n characters: PostgreSQL pads its values, SQLite keeps what was stored.
Variant Padded(Variant v, const TDacColumn& c)
{
    if (c.DataType != TFieldType::ftFixedChar || c.Size <= 0 || !v.IsText() || v.RawText().size() >= c.Size)
        return v;
    return Variant(v.RawText().leftJustified(c.Size, QLatin1Char(' ')));
}

QString LimitText(qint64 pInBytes)
{
    if (pInBytes >= 1024 * 1024)
        return QStringLiteral("%1 MiB").arg(double(pInBytes) / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 KiB").arg(double(pInBytes) / 1024.0, 0, 'f', 1);
}

} // namespace

qint64 WireBytes(const Variant& v)
{
    switch (v.BaseType()) {
    case core::varEmpty: case core::varNull: return 1;
    case core::varShortInt: case core::varByte: case core::varBoolean: return 2;
    case core::varSmallint: case core::varWord: return 3;
    case core::varInteger: case core::varLongWord: case core::varSingle: return 5;
    case core::varInt64: case core::varUInt64: case core::varDouble: case core::varCurrency: case core::varDate: return 9;
    // Text costs a tag, a four-byte count and two bytes per UTF-16 unit: "abc" takes 5 + 6 = 11.
    case core::varOleStr: case core::varUString: return 5 + 2 * qint64(v.RawText().size());
    case Variant::kBytesTag: return 5 + qint64(v.RawBytes().size());
    case core::varArray: {
        qint64 n = 5;
        for (const Variant& e : v.Elements())
            n += WireBytes(e);
        return n;
    }
    default: return 1;
    }
}

qint64 MemoryBytes(const Variant& v)
{
    qint64 n = qint64(sizeof(Variant));
    // Capacity, not size: the spare room of a buffer is held in memory as well.
    if (v.IsText())
        n += 2 * qint64(v.RawText().capacity()) + 24;
    else if (v.IsBytes())
        n += qint64(v.RawBytes().capacity()) + 24;
    else if (v.IsArray())
        for (const Variant& e : v.Elements())
            n += MemoryBytes(e);
    return n;
}

bool TDacSharedBudget::Take(qint64 pInBytes)
{
    // A failed exchange reloads left, so the loop tests the request again against what other
    // threads have left over. Nothing is taken unless the whole amount fits.
    qint64 left = FLeft.load();
    while (left >= pInBytes)
        if (FLeft.compare_exchange_weak(left, left - pInBytes))
            return true;
    return false;
}

TDacReservation& TDacReservation::operator=(TDacReservation&& o) noexcept
{
    if (this != &o) {
        // What this object holds goes back to its own budget before the pointer is replaced.
        // Zeroing the source's count keeps its destructor from giving the same bytes back twice.
        Release();
        FBudget = std::move(o.FBudget);
        FBytes = std::exchange(o.FBytes, 0);
    }
    return *this;
}

bool TDacReservation::Grow(qint64 pInBytes)
{
    if (!FBudget || !FBudget->Take(pInBytes))
        return false;
    FBytes += pInBytes;
    return true;
}

void TDacReservation::Release()
{
    if (FBudget && FBytes > 0)
        FBudget->Give(FBytes);
    FBytes = 0;
}

std::unique_ptr<TDacRowSource> QuerySource(QSqlQuery& pQuery)
{
    return std::make_unique<TQuerySource>(pQuery);
}

TDacResultReader::TDacResultReader(QSqlQuery& pQuery, TDacReadLimits pLimits) : TDacResultReader(QuerySource(pQuery), std::move(pLimits)) {}

TDacResultReader::TDacResultReader(TDacPgStatement& pStatement, TDacReadLimits pLimits)
    : TDacResultReader(PgStatementSource(pStatement), std::move(pLimits))
{
}

TDacResultReader::TDacResultReader(std::unique_ptr<TDacRowSource> pSource, TDacReadLimits pLimits)
    : FSource(std::move(pSource)), FLimits(pLimits), FReserved(pLimits.Shared)
{
    const int n = FSource->ColumnCount();
    FColumns.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const TColumnType type = FSource->ColumnTypeOf(i);
        QString name = FSource->ColumnName(i).toUpper();
        if (name.isEmpty())
            name = QStringLiteral("COLUMN%1").arg(i + 1);
        const QString base = name;
        for (int k = 1;; ++k) {
            bool taken = false;
            for (int j = 0; j < i && !taken; ++j)
                taken = FColumns[size_t(j)].Name == name;
            if (!taken)
                break;
            name = QStringLiteral("%1_%2").arg(base).arg(k);
        }
        FColumns[size_t(i)] = TDacColumn{name, type.DataType, type.Size};
    }
}

TDacResultReader::~TDacResultReader() = default;

void TDacResultReader::Refuse(const QString& pStWhy)
{
    FSource->Cancel();
    throw core::EDatabaseError(pStWhy);
}

bool TDacResultReader::Next(std::vector<Variant>& pRow)
{
    if (!FSource->Next())
        return false;
    if (FLimits.MaxRows > 0 && FRows >= FLimits.MaxRows)
        Refuse(QStringLiteral("El resultado de la consulta supera el límite de %1 filas; restrinja la consulta.").arg(FLimits.MaxRows));
    const size_t n = FColumns.size();
    pRow.resize(n);
    qint64 bytes = kRowBytes;
    qint64 memory = qint64(sizeof(std::vector<Variant>));
    for (size_t i = 0; i < n; ++i) {
        const TDacColumn& c = FColumns[i];
        pRow[i] = Padded(Narrow(FromQtValue(FSource->Value(int(i)), c.DataType, c.Name), c.DataType), c);
        bytes += WireBytes(pRow[i]);
        memory += MemoryBytes(pRow[i]);
    }
    ++FRows;
    FBytes += bytes;
    FMemory += memory;
    if (FLimits.MaxBytes > 0 && std::max(FBytes, FMemory) > FLimits.MaxBytes)
        Refuse(QStringLiteral("El resultado de la consulta supera el límite de %1 (%2 filas leídas); "
                                                  "restrinja la consulta.")
                                       .arg(LimitText(FLimits.MaxBytes))
                                       .arg(FRows));
    const qint64 beyond = FMemory - FLimits.FreeBytes - FReserved.Bytes();
    if (FLimits.Shared && beyond > 0 && !FReserved.Grow(std::max<qint64>(beyond, 256 * 1024)))
        Refuse(QStringLiteral("El servidor está ocupado con otros resultados grandes (%1 filas leídas); "
                                                  "restrinja la consulta o inténtelo más tarde.")
                                       .arg(FRows));
    return true;
}

TDacResult TDacResultReader::ReadAll()
{
    TDacResult result;
    std::vector<Variant> row;
    while (Next(row))
        result.Rows.push_back(std::move(row));
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TDacColumn& c = FColumns[i];
        if (c.DataType != TFieldType::ftUnknown)
            continue;
        // Nulls have no say in the type; a column with nothing but nulls, or with no rows, becomes
        // ftWideString.
        TFieldType found = TFieldType::ftUnknown;
        for (const auto& r : result.Rows)
            if (!r[i].IsEmptyOrNull())
                found = Merge(found, TypeOfValue(r[i]));
        c.DataType = found == TFieldType::ftUnknown ? TFieldType::ftWideString : found;
        // A second pass, since the last row may still change the type that the first one
        // suggested.
        for (auto& r : result.Rows)
            r[i] = Coerce(r[i], c.DataType);
    }
    result.Columns = FColumns;
    result.Bytes = FBytes;
    // The reservation has to outlive the reader, because the rows do.
    result.Reserved = std::move(FReserved);
    return result;
}

core::Variant PacketOf(TDacResult&& pResult)
{
    data::TFieldDefs defs;
    for (const TDacColumn& c : pResult.Columns)
        defs.Add(c.Name, c.DataType, c.Size);
    return data::PacketToVariant(defs, std::move(pResult.Rows));
}

bool ReadFirstRow(QSqlQuery& pQuery, std::vector<Variant>& pRow)
{
    const bool found = TDacResultReader(pQuery).Next(pRow);
    pQuery.finish();
    return found;
}

void FinishStatement(QSqlQuery& pQuery)
{
    pQuery.finish();
}

} // namespace zafiro::dac
