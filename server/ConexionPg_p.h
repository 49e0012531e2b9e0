#pragma once
// The libpq side of a QtSql PostgreSQL connection, for what QtSql does not offer: the
// cancel request of a statement and noticing a connection the server has closed; and
// error texts that are never empty.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

typedef struct pg_conn PGconn;

namespace zafiro::server {

// The connection's PGconn; nullptr when it is not an open QPSQL connection.
PGconn* ManejadorPg(const QSqlDatabase& pDb);

// True iff pDb is a PostgreSQL connection that the server has closed (a restart, a
// terminated backend). Reads what the server already sent, without a round trip.
bool ConexionPerdida(const QSqlDatabase& pDb);

// Sends the server's notices of a PostgreSQL connection to the server log at debug level
// instead of standard error (libpq's default). Does nothing for other connections.
void AvisosAlRegistro(const QSqlDatabase& pDb);

// The database's text of an error; when the driver gives none (a connection that broke
// under a statement), a message that says so.
QString TextoDeError(const QSqlError& pError);

} // namespace zafiro::server
