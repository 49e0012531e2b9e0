/*
 * Reads the test environment and sets up two kinds of scoped state: a redirected ZAFIRO_HOME, and
 * a throwaway database. Each constructor changes something outside the object and its destructor
 * reverts it. The database class works through short-lived admin connections to the cluster named
 * by PgUrl(), while FName records whether there is anything to drop.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <atomic>

namespace zafiro::test {

QString PgUrl()
{
    return qEnvironmentVariable("ZAFIRO_TEST_PG");
}

QString SourceDir()
{
    // The environment wins (ctest sets it); a test run by hand falls back to the tree it
    // was configured from.
    const QString env = qEnvironmentVariable("ZAFIRO_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(ZAFIRO_CONFIGURED_SOURCE_DIR) : env;
}

QString BinaryDir()
{
    const QString env = qEnvironmentVariable("ZAFIRO_BINARY_DIR");
    return env.isEmpty() ? QStringLiteral(ZAFIRO_CONFIGURED_BINARY_DIR) : env;
}

ScopedSettingsHome::ScopedSettingsHome()
{
    // Whether the variable was set is kept apart from its value, since qgetenv returns an empty
    // array for both unset and empty.
    FHadOld = qEnvironmentVariableIsSet("ZAFIRO_HOME");
    FOld = qgetenv("ZAFIRO_HOME");
    qputenv("ZAFIRO_HOME", FDir.path().toLocal8Bit());
}

ScopedSettingsHome::~ScopedSettingsHome()
{
    if (FHadOld)
        qputenv("ZAFIRO_HOME", FOld);
    else
        qunsetenv("ZAFIRO_HOME");
}

void ScopedSettingsHome::WriteFile(const QString& rel, const QByteArray& content) const
{
    const QString path = FDir.path() + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(content);
}

namespace {

// Opens a maintenance connection on the cluster's own database.
QSqlDatabase AdminConnection(const QUrl& url, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    // The URL path keeps its leading slash, so "/postgres" gives "postgres".
    db.setDatabaseName(url.path().mid(1));
    return db;
}

} // namespace

ScopedPgDatabase::ScopedPgDatabase()
{
    const QString base = PgUrl();
    if (base.isEmpty())
        return;
    static std::atomic<int> counter{0};
    // The process id separates test programs running in parallel and the counter separates objects
    // within one: process 4321 gets t_4321_0, then t_4321_1. Lowercase letters, digits and
    // underscores need no quoting in the SQL below.
    FName = QStringLiteral("t_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(counter++);
    const QUrl url(base);
    const QString conn = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = AdminConnection(url, conn);
        if (!db.open()) {
            ADD_FAILURE() << "cannot reach PostgreSQL: " << db.lastError().text().toStdString();
            // An empty name leaves Url() empty and makes the destructor do nothing.
            FName.clear();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(FName))) {
                ADD_FAILURE() << q.lastError().text().toStdString();
                FName.clear();
            }
        }
    }
    // The connection can be removed only once the block above has destroyed the handle and query
    // using it.
    QSqlDatabase::removeDatabase(conn);
    if (!FName.isEmpty()) {
        QUrl mine = url;
        mine.setPath(QLatin1Char('/') + FName);
        FUrl = mine.toString();
    }
}

ScopedPgDatabase::~ScopedPgDatabase()
{
    if (FName.isEmpty())
        return;
    const QString conn = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = AdminConnection(QUrl(PgUrl()), conn);
        if (db.open()) {
            QSqlQuery q(db);
            // FORCE ends sessions still connected to the database, which would otherwise block the
            // drop.
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FName));
        }
    }
    QSqlDatabase::removeDatabase(conn);
}

} // namespace zafiro::test
