#pragma once
// The users of an office: creating one as an operator does, with the password stored only
// as its hash (Passwords.h) and access to companies that exist.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

class QTextStream;

namespace zafiro::server {

struct TNuevoUsuario {
    QString StCodigo;             // COD_USUA: 1 to 8 letters, digits or '_', kept in upper case
    QString StNombre;             // NOM_USUA: up to 80 characters
    QString StTipo = QStringLiteral("O"); // TIP_USUA: one letter (the demo's: A administrator, O operator)
    bool BoAuditado = false;      // IND_AUDI
    std::vector<int16_t> Empresas; // GN_USEMP: at least one
    QString StClave;              // never stored, never logged
};

// Throws core::Exception naming the field when a value is out of its limits.
void ValidarUsuario(const TNuevoUsuario& pUsuario);

// In one transaction: the user (active) and its companies. Refuses, writing nothing, a
// user that exists (letter case ignored) or a company that does not. core::Exception with
// the Spanish reason; core::EDatabaseError when the database fails.
void CrearUsuario(QSqlDatabase& pDb, const TNuevoUsuario& pUsuario);

// The subcommand "add-user" (after its name): --db, --user, --name, --companies C[,C...],
// [--type T] [--audit], and the password from --password-file or --password-env (never
// the command line). 0 done, 1 refused or failed, 2 bad options (nothing written).
int RunAddUser(const QStringList& pArgs, QTextStream& pOut, QTextStream& pErr);
int RunAddUser(const QStringList& pArgs);

} // namespace zafiro::server
