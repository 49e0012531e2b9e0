#pragma once
// One database suite, run on every backend: the backend enum, its name printer, the one
// way to instantiate a suite on both, and a fresh database per test (an SQLite file in a
// temporary folder or a fresh database on the test PostgreSQL cluster).
//
// TSchemaDatabase (below) applies the suite schema through the server's own function; a
// test that uses it links zafiro::appserver. TOnEveryBackend is the fixture of such a suite.
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

namespace zafiro::test {

enum class TBackend { SQLite, PG };

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& pInfo)
{
    return pInfo.param == TBackend::SQLite ? "SQLite" : "PG";
}

// Skips the current test on PostgreSQL when no cluster was started.
#define ZAFIRO_REQUIRE_BACKEND(pBackend)                 \
    do {                                                 \
        if ((pBackend) == ::zafiro::test::TBackend::PG)  \
            ZAFIRO_REQUIRE_PG();                         \
    } while (0)

// Instantiates the parameterised suite Suite on SQLite and on PostgreSQL.
#define ZAFIRO_ON_EVERY_BACKEND(Suite)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                    \
                             ::testing::Values(::zafiro::test::TBackend::SQLite, ::zafiro::test::TBackend::PG),  \
                             ::zafiro::test::BackendName)

// A fresh, empty database. On PostgreSQL without a cluster Available() is false (the test
// should have skipped through ZAFIRO_REQUIRE_BACKEND).
class TTestDatabase {
public:
    explicit TTestDatabase(TBackend pBackend) : FBackend(pBackend)
    {
        if (pBackend == TBackend::PG)
            FPg = std::make_unique<ScopedPgDatabase>();
    }
    // A database that the test made itself (on its own cluster, say), at pStLocation.
    TTestDatabase(TBackend pBackend, QString pStLocation) : FBackend(pBackend), FStLocation(std::move(pStLocation)) {}
    TBackend Backend() const { return FBackend; }
    bool IsPg() const { return FBackend == TBackend::PG; }
    bool Available() const { return !Location().isEmpty(); }
    // What the server takes as --db: the SQLite file's path or the postgresql:// URL.
    QString Location() const
    {
        if (!FStLocation.isEmpty())
            return FStLocation;
        return IsPg() ? FPg->Url() : SqliteFile();
    }
    QString SqliteFile() const { return FDir.filePath(QStringLiteral("prueba.db")); }
    // PostgreSQL only: the parts of the URL, for settings written as separate keys.
    QUrl PgUrl() const { return QUrl(Location()); }
    QString PgName() const { return FPg ? FPg->Name() : PgUrl().path().mid(1); }
    QString Folder() const { return FDir.path(); }
    QString TempPath(const QString& pStName) const { return FDir.filePath(pStName); }

private:
    TBackend FBackend;
    QString FStLocation;
    QTemporaryDir FDir;
    std::unique_ptr<ScopedPgDatabase> FPg;
};

// A fresh database with the suite schema, applied by server::ApplySchema, and a QtSql
// connection to it opened by server::OpenDatabase (of this thread; closed with the object).
class TSchemaDatabase : public TTestDatabase {
public:
    explicit TSchemaDatabase(TBackend pBackend) : TTestDatabase(pBackend) { Apply(); }
    TSchemaDatabase(TBackend pBackend, QString pStLocation) : TTestDatabase(pBackend, std::move(pStLocation)) { Apply(); }
    ~TSchemaDatabase()
    {
        if (FConnection.isEmpty())
            return;
        FDb = QSqlDatabase();
        server::CloseDatabase(FConnection);
    }
    TSchemaDatabase(const TSchemaDatabase&) = delete;
    TSchemaDatabase& operator=(const TSchemaDatabase&) = delete;

    QSqlDatabase& Db() { return FDb; }

private:
    void Apply()
    {
        if (!Available())
            return;
        static std::atomic<int> counter{0};
        FConnection = QStringLiteral("prueba_esquema_%1").arg(++counter);
        FDb = server::OpenDatabase(Location(), FConnection);
        server::ApplySchema(FDb);
    }

    QString FConnection;
    QSqlDatabase FDb;
};

// A suite run on every backend (ZAFIRO_ON_EVERY_BACKEND) whose tests each get a fresh
// database in FBase: TDatabase is a TTestDatabase built from the backend. On PostgreSQL
// without a cluster the test is skipped; otherwise Prepare, the suite's own setting up,
// runs on the database.
template <class TDatabase = TSchemaDatabase>
class TOnEveryBackend : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() final
    {
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        FBase = std::make_unique<TDatabase>(GetParam());
        ASSERT_TRUE(FBase->Available());
        Prepare();
    }
    // Tables, rows, a server: whatever every test of the suite starts from.
    virtual void Prepare() {}

    std::unique_ptr<TDatabase> FBase;
};

} // namespace zafiro::test
