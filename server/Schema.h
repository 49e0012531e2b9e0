#pragma once
// The suite schema as the server knows it: the two dialect files embedded in the binary
// (server/schema.qrc), applying them to a database, and the table and column
// declarations that readers need (which tables belong to a company, which columns hold
// date-times, declared sizes).
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace zafiro::server {

struct TColumnInfo {
    QString Name;     // as declared (upper case for suite tables)
    QString Type;     // VARCHAR, SMALLINT, INTEGER, DOUBLE, TIMESTAMP, BLOB or TEXT
    int Size = 0;     // VARCHAR length, else 0
    bool NotNull = false;
};

struct TTableInfo {
    QString Name;
    std::vector<TColumnInfo> Columns;
    bool HasCompany = false; // has a COD_EMPR column
};

// The schema text of one dialect. Throws core::EInOutError when the resource is missing.
QString SchemaText(bool pBoSqlite);

// The tables of the schema, in file order (parsed once from the SQLite dialect).
const std::vector<TTableInfo>& SuiteTables();
const TTableInfo* FindTable(const QString& pStTable);             // case-insensitive
const TColumnInfo* FindColumn(const QString& pStTable, const QString& pStColumn);
// True when some suite table declares a column of this name as TIMESTAMP.
bool IsTimestampColumnName(const QString& pStColumn);

struct TSchemaResult {
    int InCreadas = 0;    // tables created now
    int InExistentes = 0; // tables that were there already (left as they are)
};

// Creates every missing table and index in one transaction; existing tables are not
// touched, so running it twice changes nothing. On PostgreSQL it then prepares what client
// statements may read (AccesoConsultas.h). Throws core::EDatabaseError.
TSchemaResult ApplySchema(QSqlDatabase& pDb);
// True when every table of the schema exists (and, on PostgreSQL, the client views).
bool SchemaPresent(const QSqlDatabase& pDb);

} // namespace zafiro::server
