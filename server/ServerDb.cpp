#include "server/ServerDb.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "platform/dac/DacValues.h"
#include "platform/dac/SqliteSession.h"
#include "server/ConexionPg_p.h"

#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace zafiro::server {

QSqlDatabase OpenDatabase(const QString& pStLocation, const QString& pStConnectionName)
{
    const bool pg = pStLocation.startsWith(QStringLiteral("postgresql://")) || pStLocation.startsWith(QStringLiteral("postgres://"));
    QSqlDatabase db = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), pStConnectionName);
    if (pg) {
        const QUrl url(pStLocation);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        const QString options = QUrlQuery(url).queryItemValue(QStringLiteral("options"));
        if (!options.isEmpty())
            db.setConnectOptions(options);
    } else {
        db.setDatabaseName(pStLocation);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(pStConnectionName);
        // The location of a PostgreSQL database may carry a password: name only the host.
        const QString where = pg ? QUrl(pStLocation).host() : pStLocation;
        throw core::EDatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(where, why));
    }
    if (!pg)
        dac::PrepareSqliteSession(db, 30000);
    else
        AvisosAlRegistro(db);
    return db;
}

void CloseDatabase(const QString& pStConnectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(pStConnectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(pStConnectionName);
}

bool IsSqlite(const QSqlDatabase& pDb)
{
    return pDb.driverName() == QStringLiteral("QSQLITE");
}

QVariant DateValue(const QSqlDatabase& pDb, core::TDateTime pDtValue)
{
    Q_UNUSED(pDb);
    return dac::DateTimeText(pDtValue);
}

QVariant BindValue(const QSqlDatabase& pDb, const core::Variant& v)
{
    Q_UNUSED(pDb);
    if (v.IsArray())
        throw core::EVariantError(QStringLiteral("No se puede usar una lista de valores como parámetro."));
    return dac::ToQtValue(v, data::TFieldType::ftUnknown, QStringLiteral("?"));
}

namespace {
[[noreturn]] void Falla(const QSqlQuery& pQuery)
{
    const QString texto = pQuery.lastError().text().trimmed();
    throw core::EDatabaseError(texto.isEmpty() ? TextoDeError(pQuery.lastError()) : texto);
}
} // namespace

void Exec(QSqlQuery& pQuery)
{
    dac::BindTextsAsText(pQuery);
    if (!pQuery.exec())
        Falla(pQuery);
}

void Exec(QSqlQuery& pQuery, const QString& pStSql)
{
    if (!pQuery.exec(pStSql))
        Falla(pQuery);
}

} // namespace zafiro::server
