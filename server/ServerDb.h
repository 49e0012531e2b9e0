#pragma once
// Database access shared by every part of the server: opening a connection from a
// location (an SQLite file path or a postgresql:// URL) and moving date-times in and
// out in the form each backend stores them.
//
// Thread: a QSqlDatabase belongs to the thread that opened it; open one per session
// thread and never share it.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace zafiro::server {

// What OpenDatabase does with an SQLite file that does not exist.
enum class TSiNoExiste {
    Crear,   // creates it, readable and writable by its owner alone (it holds password hashes)
    Rehusar, // throws core::EDatabaseError saying to run init-db; no file is left behind
};

// Opens a connection under a unique name. SQLite: WAL journal, busy timeout, foreign keys;
// the -wal and -shm files take the database file's mode. PostgreSQL: the URL's host, port,
// user, password and database. Throws core::EDatabaseError without the password, naming
// the cause in Spanish and what to do (a missing password, a database that does not exist,
// no server at the address), with the database's own text after a Spanish lead.
QSqlDatabase OpenDatabase(const QString& pStLocation, const QString& pStConnectionName,
                          TSiNoExiste pSiNoExiste = TSiNoExiste::Crear);
// Closes the connection and removes it from QtSql's registry.
void CloseDatabase(const QString& pStConnectionName);

bool IsSqlite(const QSqlDatabase& pDb);

// The conversions are the data-access layer's (platform/dac/DacValues.h).
// The value to bind for a date-time: the wall-clock text 'yyyy-MM-dd HH:mm:ss.zzz' on
// both backends (on PostgreSQL an untyped literal that takes the column's type).
QVariant DateValue(const QSqlDatabase& pDb, core::TDateTime pDtValue);

// A client value as a value to bind: Empty and Null bind NULL, an empty text binds '',
// dates as DateValue, bytes as a blob. Throws core::EVariantError for an array.
QVariant BindValue(const QSqlDatabase& pDb, const core::Variant& pVrValor);

// Runs a statement and throws core::EDatabaseError with the driver's message on failure.
// Bound texts that are null QStrings go as '' (dac::BindTextsAsText), never as NULL.
void Exec(QSqlQuery& pQuery);
void Exec(QSqlQuery& pQuery, const QString& pStSql);

} // namespace zafiro::server
