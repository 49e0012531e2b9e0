#pragma once
// What a client statement may read, as the database enforces it, and the PostgreSQL
// objects that carry the rule.
//
// On both backends every table with COD_EMPR, and every table with a secret column, is
// read through a view of the same name that keeps the company of the call and leaves the
// secret columns (password and ticket hashes) out.
//
// PostgreSQL: client statements run on connections that log in as the least-privileged
// role kRolConsultas. init-db (ApplySchema) creates, owned by the server's own role:
//  - the schema kEsquemaConsultas, usable by kRolConsultas alone, with one security-barrier
//    view per suite table;
//  - the table GN_CNXCL, which maps the backend process of each client connection to the
//    company of its session. The views keep the rows of the company mapped to
//    pg_backend_pid(): a key no client can change (no setting, no grant on GN_CNXCL).
// kRolConsultas may use that schema and select from its views; nothing else of the
// database is granted to it. See docs/SERVER.md for the operator's part (roles, revokes).
#include <QSqlDatabase>
#include <QString>
#include <cstdint>

namespace zafiro::server {

struct TTableInfo;

inline constexpr const char* kEsquemaConsultas = "zafiro_cliente";
inline constexpr const char* kRolConsultas = "zafiro_consulta";

// True iff no client may read the column, through any view (letter case ignored).
bool ColumnaSecreta(const QString& pStColumna);
// True iff clients read the suite table only through its view.
bool TablaConVista(const QString& pStTabla);
// "SELECT <columns but the secret ones> FROM pStOrigen[ WHERE COD_EMPR = pStEmpresa]".
QString SelectDeVista(const TTableInfo& pTabla, const QString& pStOrigen, const QString& pStEmpresa);

// The location of the client statements' database: pStConfigurada when given; else for a
// PostgreSQL URL the same one with the user kRolConsultas and no password (libpq then
// takes it from ~/.pgpass or PGPASSFILE); an SQLite file stays itself.
QString UbicacionConsultas(const QString& pStBaseDatos, const QString& pStConfigurada);

// PostgreSQL, on the server's own connection: creates or refreshes the schema, views,
// mapping table and grants (and the role when missing and the server's role may create
// it). Throws core::EDatabaseError with what the operator must do.
void PrepararAccesoConsultas(QSqlDatabase& pDb);
// True iff the schema of the client views exists.
bool AccesoConsultasPresente(const QSqlDatabase& pDb);

// Maps the client connection whose backend is pInPid to pSmEmpresa (server's connection).
void AsignarEmpresaConexion(QSqlDatabase& pDb, int pInPid, int16_t pSmEmpresa);
// Removes the mapping of a client connection that closes.
void LiberarConexionConsultas(QSqlDatabase& pDb, int pInPid);

// On a client connection: throws core::Exception when its role is a superuser, can read
// a table directly, can take an advisory lock, can read other sessions' activity or the
// server's settings, or has no limit of temporary files (the operator's part is
// missing), so that a wrong BaseDatosConsultas or set-up cannot lift the boundary.
void ComprobarRolConsultas(QSqlDatabase& pDbCliente);

} // namespace zafiro::server
