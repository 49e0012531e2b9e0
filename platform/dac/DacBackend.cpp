/*
 * Picks the database backend from a driver name, ignoring case and outer spaces, and turns Qt SQL
 * failures into EDatabaseError with the best text available.
 */
#include "platform/dac/DacBackend_p.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacSqlError_p.h"

#include <QSqlError>

namespace zafiro::dac {

std::unique_ptr<TDacBackend> MakeBackend(const QString& pStDriver)
{
    const QString id = pStDriver.trimmed();
    // A blank driver name means SQLite.
    if (id.isEmpty() || id.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return MakeSqliteBackend();
    if (id.compare(QLatin1String("PG"), Qt::CaseInsensitive) == 0)
        return MakePgBackend();
    throw core::EDatabaseError(QStringLiteral("Controlador de base de datos no disponible: %1 (use SQLite o PG)").arg(id));
}

QString SqlErrorText(const QSqlError& pError)
{
    const QString server = pError.databaseText().trimmed();
    // The server's own message is preferred; the driver's text serves when the server gave none.
    return server.isEmpty() ? pError.driverText().trimmed() : server;
}

void ExecOrThrow(QSqlQuery& pQuery, const QString& pStSql)
{
    if (!pQuery.exec(pStSql))
        throw core::EDatabaseError(SqlErrorText(pQuery.lastError()));
}

} // namespace zafiro::dac
