#pragma once
// Reads the rows of an executed statement, for the client's queries and for the server's
// providers alike: one type mapping, one value conversion, one read loop.
//
// Types: from the column declarations (SQLite's declared type, PostgreSQL's type code);
// a column that declares none (an SQLite expression) takes the type of its values once
// all are read: integers ftInteger (ftLargeint beyond 32 bits), numbers ftFloat, blobs
// ftBlob, anything mixed ftWideString (its values then read as text).
// A CHAR(n) value comes padded to n characters on both backends, as PostgreSQL gives it.
//
// Limits: rows and their bytes are counted as they come: the bytes on the wire (the
// layout of the remote codec) and the bytes held in memory, the larger of the two
// counting against MaxBytes. The reader stops with core::EDatabaseError ("El resultado
// de la consulta supera ...") as soon as a limit is passed, before the rest of the result
// is fetched. PostgreSQL streams a forward-only query row by row, so nothing beyond the
// limit reaches memory there either, and the statement is cancelled rather than drained
// (inside a transaction of the caller's, PostgreSQL then holds that transaction failed). A shared budget bounds what all the readers of a
// process hold at once: past its first FreeBytes, a result draws on the budget, and is
// refused when the budget is spent (a big result waits for no one; small ones never
// touch the budget).
//
// Thread: the query's.
#include "platform/core/Variant.h"
#include "platform/data/FieldTypes.h"

#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <utility>
#include <cstdint>
#include <memory>
#include <vector>

namespace zafiro::dac {

inline constexpr qint64 kDefaultMaxResultBytes = 64LL * 1024 * 1024; // the remote frame limit

class TDacSharedBudget {
public:
    explicit TDacSharedBudget(qint64 pInBytes) : FLeft(pInBytes) {}
    bool Take(qint64 pInBytes);
    void Give(qint64 pInBytes) { FLeft.fetch_add(pInBytes); }
    qint64 Left() const { return FLeft.load(); }

private:
    std::atomic<qint64> FLeft;
};

// Bytes drawn from a shared budget, given back when the holder goes.
class TDacReservation {
public:
    TDacReservation() = default;
    explicit TDacReservation(std::shared_ptr<TDacSharedBudget> pBudget) : FBudget(std::move(pBudget)) {}
    TDacReservation(TDacReservation&& o) noexcept : FBudget(std::move(o.FBudget)), FBytes(std::exchange(o.FBytes, 0)) {}
    TDacReservation& operator=(TDacReservation&& o) noexcept;
    ~TDacReservation() { Release(); }
    bool Grow(qint64 pInBytes); // false when the budget cannot give them
    void Release();
    qint64 Bytes() const { return FBytes; }

private:
    std::shared_ptr<TDacSharedBudget> FBudget;
    qint64 FBytes = 0;
};

struct TDacReadLimits {
    qint64 MaxBytes = kDefaultMaxResultBytes; // 0 or less: no limit
    qint64 MaxRows = 0;                       // 0 or less: no limit
    std::shared_ptr<TDacSharedBudget> Shared; // none: no shared bound
    qint64 FreeBytes = 1024 * 1024;           // what a result holds before it draws on Shared
};

struct TDacColumn {
    QString Name; // upper case; unique within the result (COLUMNn for an unnamed one)
    data::TFieldType DataType = data::TFieldType::ftUnknown;
    int Size = 0;
};

struct TDacResult {
    std::vector<TDacColumn> Columns;
    std::vector<std::vector<core::Variant>> Rows;
    qint64 Bytes = 0;         // on the wire
    TDacReservation Reserved; // drawn from the shared budget while the rows live
};

class TDacRowSource;
class TDacPgStatement;

class TDacResultReader {
public:
    // pQuery must have been executed (forward-only is best) and return rows.
    TDacResultReader(QSqlQuery& pQuery, TDacReadLimits pLimits = {});
    // The rows of a statement run through libpq (DacPgStatement.h), once executed.
    TDacResultReader(TDacPgStatement& pStatement, TDacReadLimits pLimits = {});
    ~TDacResultReader();
    TDacResultReader(const TDacResultReader&) = delete;
    TDacResultReader& operator=(const TDacResultReader&) = delete;

    // As declared; ftUnknown for a column that declares no type.
    const std::vector<TDacColumn>& Columns() const { return FColumns; }

    // The next row, converted; false after the last. core::EDatabaseError for a fetch
    // failure, a value that does not fit its column's type, or a limit passed.
    bool Next(std::vector<core::Variant>& pRow);

    qint64 RowCount() const { return FRows; }
    qint64 ByteCount() const { return FBytes; }
    qint64 MemoryCount() const { return FMemory; }

    // Every remaining row, with the types of undeclared columns decided from the values.
    TDacResult ReadAll();

private:
    TDacResultReader(std::unique_ptr<TDacRowSource> pSource, TDacReadLimits pLimits);
    [[noreturn]] void Refuse(const QString& pStWhy);

    std::unique_ptr<TDacRowSource> FSource;
    TDacReadLimits FLimits;
    std::vector<TDacColumn> FColumns;
    qint64 FRows = 0;
    qint64 FBytes = 0;
    qint64 FMemory = 0;
    TDacReservation FReserved;
};

// The remote data packet of a result (platform/data/DataPacket.h); the rows are moved.
core::Variant PacketOf(TDacResult&& pResult);

// The first row of an executed statement, read as TDacResultReader reads every row; false
// when the statement returned none. The statement is finished after it, unread rows and
// all: an open statement would keep SQLite's read snapshot, and a write on the same
// connection would then fail at once ("database is locked") after another commit.
bool ReadFirstRow(QSqlQuery& pQuery, std::vector<core::Variant>& pRow);

// pQuery.finish(), out of line: QSqlQuery is only declared here.
void FinishStatement(QSqlQuery& pQuery);

// Every row of an executed statement, read as TDacResultReader reads them, each handed to
// pFnRow(const std::vector<core::Variant>&); the statement is finished after the last one,
// for the same reason.
template <class TFnRow>
void ForEachRow(QSqlQuery& pQuery, TFnRow&& pFnRow)
{
    {
        TDacResultReader reader(pQuery);
        std::vector<core::Variant> row;
        while (reader.Next(row))
            pFnRow(static_cast<const std::vector<core::Variant>&>(row));
    }
    FinishStatement(pQuery);
}

// The bytes a value takes in the remote codec's layout, and in memory.
qint64 WireBytes(const core::Variant& pValue);
qint64 MemoryBytes(const core::Variant& pValue);

} // namespace zafiro::dac
