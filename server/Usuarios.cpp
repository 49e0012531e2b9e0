#include "server/Usuarios.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "server/Passwords.h"
#include "server/ServerDb.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace zafiro::server {

namespace {

qint64 Contar(QSqlDatabase& pDb, const QString& pStSql, const QVariant& pValor)
{
    QSqlQuery q(pDb);
    q.prepare(pStSql);
    q.addBindValue(pValor);
    Exec(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

void ValidarUsuario(const TNuevoUsuario& pUsuario)
{
    static const QRegularExpression codigo(QStringLiteral("^[A-Z0-9_]{1,8}$"));
    if (!codigo.match(pUsuario.StCodigo).hasMatch())
        throw core::Exception(QStringLiteral("El código de usuario \"%1\" no es válido: de 1 a 8 letras, dígitos o _.").arg(pUsuario.StCodigo));
    if (pUsuario.StNombre.trimmed().isEmpty() || pUsuario.StNombre.size() > 80)
        throw core::Exception(QStringLiteral("El nombre del usuario debe tener de 1 a 80 caracteres."));
    if (pUsuario.StTipo.size() != 1 || !pUsuario.StTipo.at(0).isLetter())
        throw core::Exception(QStringLiteral("El tipo de usuario debe ser una letra (A administrador, O operador): \"%1\".").arg(pUsuario.StTipo));
    if (pUsuario.Empresas.empty())
        throw core::Exception(QStringLiteral("El usuario necesita al menos una empresa."));
    if (pUsuario.StClave.isEmpty())
        throw core::Exception(QStringLiteral("La clave del usuario no puede estar vacía."));
}

void CrearUsuario(QSqlDatabase& pDb, const TNuevoUsuario& pUsuario)
{
    ValidarUsuario(pUsuario);
    // Hashing takes a while and needs no transaction.
    const QString hash = HashPassword(pUsuario.StClave);
    if (!pDb.transaction())
        throw core::EDatabaseError(QStringLiteral("No se pudo iniciar la transacción del usuario."));
    try {
        if (Contar(pDb, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"), pUsuario.StCodigo) > 0)
            throw core::Exception(QStringLiteral("El usuario %1 ya existe.").arg(pUsuario.StCodigo));
        for (int16_t e : pUsuario.Empresas)
            if (Contar(pDb, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = ?"), int(e)) == 0)
                throw core::Exception(QStringLiteral("La empresa %1 no existe en la base de datos.").arg(e));
        QSqlQuery q(pDb);
        q.prepare(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, PAS_HASH, TIP_USUA, IND_AUDI, IND_ACTI, ACT_USUA, ACT_HORA, ACT_ESTA)"
                                 " VALUES (?, ?, ?, ?, ?, 'S', 'ADMIN', ?, 'A')"));
        for (const QVariant& v : {QVariant(pUsuario.StCodigo), QVariant(pUsuario.StNombre.trimmed()), QVariant(hash),
                                  QVariant(pUsuario.StTipo.toUpper()), QVariant(pUsuario.BoAuditado ? QStringLiteral("S") : QStringLiteral("N")),
                                  DateValue(pDb, core::Now())})
            q.addBindValue(v);
        Exec(q);
        for (int16_t e : pUsuario.Empresas) {
            QSqlQuery a(pDb);
            a.prepare(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (?, ?)"));
            a.addBindValue(pUsuario.StCodigo);
            a.addBindValue(int(e));
            Exec(a);
        }
        if (!pDb.commit())
            throw core::EDatabaseError(QStringLiteral("No se pudo confirmar el usuario %1.").arg(pUsuario.StCodigo));
    } catch (...) {
        pDb.rollback();
        throw;
    }
}

} // namespace zafiro::server
