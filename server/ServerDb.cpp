#include "server/ServerDb.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacPassword.h"
#include "platform/dac/DacValues.h"
#include "platform/dac/SqliteSession.h"
#include "server/ConexionPg_p.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <fcntl.h>
#include <unistd.h>

namespace zafiro::server {

namespace {

// The database's own text on one line, after a Spanish lead.
QString TextoDeLaBase(const QString& pStMotor, const QString& pStTexto)
{
    return QStringLiteral("(mensaje de %1: %2)").arg(pStMotor, pStTexto.simplified());
}

// What libpq said when the connection failed, read for its cause and the next step.
QString ExplicarFalloPg(const QUrl& pUrl, const QString& pStTexto)
{
    static const QRegularExpression baseRe(QStringLiteral("database \"([^\"]+)\" does not exist"));
    static const QRegularExpression rolRe(QStringLiteral("role \"([^\"]+)\" does not exist"));
    const QString rol = pUrl.userName().isEmpty() ? QStringLiteral("(el usuario del sistema)") : pUrl.userName();
    const QString base = pUrl.path().mid(1);
    const QString donde = QStringLiteral("%1:%2").arg(pUrl.host()).arg(pUrl.port(5432));
    const QString clave = QStringLiteral("~/.pgpass (o en el archivo que indique PGPASSFILE) o en la URL de la base de datos");
    QString causa;
    if (pStTexto.contains(QStringLiteral("no password supplied")))
        causa = QStringLiteral("falta la clave del rol %1: escríbala en %2").arg(rol, clave);
    else if (pStTexto.contains(QStringLiteral("password authentication failed")))
        causa = QStringLiteral("PostgreSQL no aceptó el rol %1 con esa clave: compruebe que el rol existe y corrija su clave en %2").arg(rol, clave);
    else if (const auto m = baseRe.match(pStTexto); m.hasMatch())
        causa = QStringLiteral("la base de datos %1 no existe: un superusuario debe crearla (CREATE DATABASE %1 OWNER zafiro;) y luego el rol "
                               "del servidor aplicar el esquema con \"zafiro-appserver init-db\" (docs/INSTALL.md)")
                    .arg(m.captured(1));
    else if (const auto r = rolRe.match(pStTexto); r.hasMatch())
        causa = QStringLiteral("el rol %1 no existe: un superusuario debe crearlo (docs/INSTALL.md)").arg(r.captured(1));
    else if (pStTexto.contains(QStringLiteral("no pg_hba.conf entry")))
        causa = QStringLiteral("el servidor PostgreSQL no admite al rol %1 desde este equipo: añada su línea a pg_hba.conf").arg(rol);
    else if (pStTexto.contains(QStringLiteral("could not translate host name")))
        causa = QStringLiteral("no se encontró el equipo %1: corrija el equipo de la URL").arg(pUrl.host());
    else if (pStTexto.contains(QStringLiteral("Connection refused")) || pStTexto.contains(QStringLiteral("timeout expired")))
        causa = QStringLiteral("ningún servidor PostgreSQL acepta conexiones en %1: arránquelo o corrija el equipo y el puerto de la URL").arg(donde);
    else
        causa = QStringLiteral("PostgreSQL rechazó la conexión del rol %1").arg(rol);
    return QStringLiteral("No se pudo conectar a la base de datos %1 en %2: %3 %4").arg(base, donde, causa, TextoDeLaBase(QStringLiteral("PostgreSQL"), pStTexto));
}

// A new SQLite file gets its mode before SQLite opens it; SQLite gives its -wal and -shm
// files the database file's mode.
void PrepararArchivoSqlite(const QString& pStArchivo, TSiNoExiste pSiNoExiste)
{
    if (QFileInfo::exists(pStArchivo))
        return;
    if (pSiNoExiste == TSiNoExiste::Rehusar)
        throw core::EDatabaseError(QStringLiteral("La base de datos %1 no existe: créela con \"zafiro-appserver init-db --db %1\" "
                                                  "(o indique la que ya tiene).")
                                       .arg(pStArchivo));
    const int fd = ::open(QFile::encodeName(pStArchivo).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

QSqlDatabase OpenDatabase(const QString& pStLocation, const QString& pStConnectionName, TSiNoExiste pSiNoExiste)
{
    const bool pg = pStLocation.startsWith(QStringLiteral("postgresql://")) || pStLocation.startsWith(QStringLiteral("postgres://"));
    if (!pg)
        PrepararArchivoSqlite(pStLocation, pSiNoExiste);
    dac::PrepareQtSql();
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
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(pStConnectionName);
        // The location of a PostgreSQL database may carry a password: the message names
        // the host, port, database and role only.
        if (pg) {
            const QUrl url(pStLocation);
            const QString texto = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText();
            throw core::EDatabaseError(ExplicarFalloPg(url, dac::HideSecret(texto, url.password())));
        }
        throw core::EDatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: compruebe que su carpeta existe y que este "
                                                  "usuario puede escribir en ella %2")
                                       .arg(pStLocation, TextoDeLaBase(QStringLiteral("SQLite"), error.text())));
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
        // Passing false fetches the connection without opening it. The inner block destroys this
        // handle before the name is removed.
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
    // Expects a prepared query with its values already bound; the overload taking SQL text skips
    // this step.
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
