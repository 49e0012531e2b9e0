#include "server/ServerDb.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "platform/dac/SqliteSession.h"
#include "server/ConexionPg_p.h"

#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace zafiro::server {

namespace {
const char* const kSqliteText = "yyyy-MM-dd HH:mm:ss.zzz";
}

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
    // PostgreSQL gets the wall-clock text too: QtSql sends a QDateTime as a UTC
    // TIMESTAMPTZ literal, which a TIMESTAMP column stores shifted by the process's
    // time zone while reading it back unshifted. An untyped literal takes the column's
    // type from its context and keeps the value exactly.
    return core::ToQDateTime(pDtValue).toString(QString::fromLatin1(kSqliteText));
}

core::TDateTime ReadDate(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return core::TDateTime(0.0);
    if (v.typeId() == QMetaType::QDateTime)
        return core::FromQDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return core::FromQDate(v.toDate());
    const QString text = v.toString();
    QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(kSqliteText));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return core::FromQDate(d);
    }
    return core::FromQDateTime(dt);
}

QVariant BindValue(const QSqlDatabase& pDb, const core::Variant& v)
{
    switch (v.BaseType()) {
    case core::varEmpty:
    case core::varNull:
        return QVariant();
    case core::varBoolean:
        return IsSqlite(pDb) ? QVariant(v.RawBool() ? 1 : 0) : QVariant(v.RawBool());
    case core::varDate:
        return DateValue(pDb, v.ToDate());
    case core::varSingle:
    case core::varDouble:
    case core::varCurrency:
        return QVariant(v.ToDouble());
    case core::varUInt64:
        return QVariant(qulonglong(v.RawUInt()));
    case core::varArray:
        throw core::EVariantError(QStringLiteral("No se puede usar una lista de valores como parámetro."));
    default:
        break;
    }
    if (v.IsBytes())
        return QVariant(v.RawBytes());
    if (v.IsText())
        return QVariant(dac::BindableText(v.RawText()));
    if (v.IsOrdinal())
        return QVariant(qlonglong(v.ToInt64()));
    return QVariant(v.ToString());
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
