#pragma once
// What differs between the database servers behind a TDacConnection. One backend per
// QtSql driver; the rest of the library speaks to them through this interface only.
#include "platform/dac/DacConnectionParams.h"
#include "platform/data/FieldTypes.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <vector>

namespace zafiro::dac {

// Type of one result column as the database declares it; ftUnknown when it declares
// none (SQLite expressions), in which case the values decide.
struct TColumnType {
    data::TFieldType DataType = data::TFieldType::ftUnknown;
    int Size = 0;
};

// A column of a table, for generated update statements.
struct TTableColumn {
    QString Name; // upper case
    bool NotNull = false;
    bool Key = false;       // part of the primary key
    bool Generated = false; // filled by the database (identity, serial, rowid alias)
};

class TDacBackend {
public:
    virtual ~TDacBackend() = default;
    virtual QString Identifier() const = 0; // "SQLite", "PG"
    virtual QString QtDriver() const = 0;   // "QSQLITE", "QPSQL"
    // Copies the settings into pDb before it opens. pStPassword may be empty.
    virtual void Configure(QSqlDatabase& pDb, const TDacConnectionParams& pParams, const QString& pStPassword) const = 0;
    // Runs right after the driver connected: session settings, functions.
    virtual void Prepare(QSqlDatabase& pDb) const = 0;
    // Where the connection goes, for messages (never a secret).
    virtual QString Describe(const TDacConnectionParams& pParams) const = 0;
    virtual QString BeginStatement(bool pBoImmediate) const = 0;
    virtual std::vector<TColumnType> ColumnTypes(const QSqlQuery& pQuery, int pInCount) const = 0;
    virtual std::vector<TTableColumn> TableColumns(QSqlDatabase& pDb, const QString& pStTable) const = 0;
    // Asks the server to stop the statement whose rows pQuery is reading, so that the rows
    // left need not be fetched to finish it. Best effort; nothing to do for SQLite.
    virtual void Cancel(const QSqlQuery& pQuery) const { Q_UNUSED(pQuery); }
};

// The backend for a driver identifier ("SQLite", "PG"; letter case ignored; empty
// means SQLite). core::EDatabaseError for any other.
std::unique_ptr<TDacBackend> MakeBackend(const QString& pStDriver);
std::unique_ptr<TDacBackend> MakeSqliteBackend();
std::unique_ptr<TDacBackend> MakePgBackend();

// Runs a statement on pDb; core::EDatabaseError with the driver's text on failure.
void ExecOrThrow(QSqlQuery& pQuery, const QString& pStSql);

} // namespace zafiro::dac
