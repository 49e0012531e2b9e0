#pragma once
// SQLite's own boundary for a client statement: while the object lives, the connection's
// authorizer lets a statement do nothing but read.
//  - SQLITE_SELECT (and SQLITE_RECURSIVE, which only reads) is allowed, SQLITE_FUNCTION
//    only for the functions of FuncionPermitida (and LIKE, GLOB); every other action
//    (pragmas, writes, ATTACH, transactions, table-valued functions) is refused.
//  - SQLITE_READ is allowed only on suite tables of "main", on the session's TEMP views
//    and on the statement's own common table expressions; a company table (and a table
//    with a secret column) only when the server's inner view is the one reading it; the
//    password-hash and ticket columns never; the schema tables and any other database
//    never.
// Each company table T has two TEMP views: T, which the client's unqualified names reach,
// reads the inner view NombreVistaInterna(key, T), which reads main.T with the company's
// condition. SQLite names the innermost view or common table expression responsible for
// a read, and a client may name a CTE like a table; the inner view's name carries a
// random key of the connection (NuevaClaveVistas), which no client can know.
// A refused action makes the statement fail while it is prepared ("not authorized").
// LimitarConexionSqlite caps text and blob length, statement length and expression depth.
//
// Thread: the connection's.
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace zafiro::server {

// The connection's sqlite3 handle; nullptr when it is not an open QSQLITE connection.
sqlite3* ManejadorSqlite(const QSqlDatabase& pDb);

// Sets the limits of a connection that runs client statements.
void LimitarConexionSqlite(const QSqlDatabase& pDb);

// A fresh random key for the names of a connection's inner views.
QString NuevaClaveVistas();
// The name of the inner view of a table for a connection's key.
QString NombreVistaInterna(const QString& pStClave, const QString& pStTabla);

class TAutorizadorSqlite {
public:
    TAutorizadorSqlite(const QSqlDatabase& pDb, const QString& pStClave);
    ~TAutorizadorSqlite();
    TAutorizadorSqlite(const TAutorizadorSqlite&) = delete;
    TAutorizadorSqlite& operator=(const TAutorizadorSqlite&) = delete;

private:
    sqlite3* FHandle = nullptr;
    QString FStClave;
};

} // namespace zafiro::server
