/*
 * Checks the defaults of the suite's database and query, how the database takes its parameters
 * from a settings section, and how a provider refers to a dataset. Settings travel from a
 * temporary ini file through TIniFile into the database's Params, and opening a query bound to
 * that database connects it. Loading has to come before that, because a connected database refuses
 * new settings. The tests share no state, and those that read settings write them in a temporary
 * directory of their own.
 */
#include "contracts/SDatabase.h"
#include "contracts/SProvider.h"
#include "contracts/SQuery.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace zafiro;

// Puts the file in a Version subfolder, so a path resolved against the ini file's folder differs
// from one resolved against the temporary directory. The QFile closes on return, which flushes the
// content before a reader opens the path.
QString WriteIni(const QTemporaryDir& pDir, const QByteArray& pContent)
{
    const QString path = pDir.filePath(QStringLiteral("Version/Textos.ini"));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pContent);
    return path;
}

TEST(SDatabase, HasTheSuiteDefaults)
{
    suite::SDatabase db;
    EXPECT_FALSE(db.STransac());
    EXPECT_EQ(db.SIsolationLevel(), 0);
    EXPECT_FALSE(db.LoginPrompt());
    EXPECT_EQ(db.DriverName(), QStringLiteral("SQLite"));
}

TEST(SDatabase, LoadsASettingsSectionAndConnects)
{
    QTemporaryDir dir;
    const core::TIniFile ini(WriteIni(dir, "[BaseDatos]\nDriver=SQLite\nDatabase=datos/lib.db\n[Otra]\nDatabase=/x.db\n"));
    // SQLite creates a missing database file but not its folder.
    QDir(dir.filePath(QStringLiteral("Version"))).mkpath(QStringLiteral("datos"));
    suite::SDatabase db;
    // The section is written [BaseDatos], so the lookup must ignore case.
    db.LoadFromSettings(ini, QStringLiteral("basedatos"));
    // A relative Database is resolved against the folder of the ini file, not the working
    // directory.
    EXPECT_EQ(db.Params().Value(QStringLiteral("Database")), dir.filePath(QStringLiteral("Version/datos/lib.db")));
    suite::SQuery query;
    query.SetConnection(&db);
    query.SetSQL({QStringLiteral("SELECT 5 AS N")});
    // Nothing has connected the database so far; opening the query does it.
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("N")).AsInteger(), 5);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Version/datos/lib.db"))));
    EXPECT_THROW(db.LoadFromSettings(ini, QStringLiteral("Otra")), core::EDatabaseError); // connected
}

TEST(SDatabase, ReadsPostgreSqlSettingsAndNeverAPassword)
{
    QTemporaryDir dir;
    const core::TIniFile ini(WriteIni(dir,
                                      "[PG]\nDriver=PG\nDatabase=zafiro\nServer=db.example\nPort=5433\nUser=ZAFIRO\n"
                                      "PasswordFile=secreto.txt\nPasswordEnv=ZAFIRO_PW\n"
                                      "[Mala]\nDriver=PG\nPassword=abc123\n"));
    suite::SDatabase db;
    db.LoadFromSettings(ini, QStringLiteral("PG"));
    EXPECT_EQ(db.DriverName(), QStringLiteral("PG"));
    EXPECT_EQ(db.Params().Value(QStringLiteral("Server")), QStringLiteral("db.example"));
    EXPECT_EQ(db.Params().Value(QStringLiteral("Port")), QStringLiteral("5433"));
    // The settings key User is stored under the parameter name User_Name.
    EXPECT_EQ(db.Params().Value(QStringLiteral("User_Name")), QStringLiteral("ZAFIRO"));
    EXPECT_EQ(db.Params().Value(QStringLiteral("PasswordFile")), dir.filePath(QStringLiteral("Version/secreto.txt")));
    // The parameter keeps the variable's name, not its value, whereas PasswordFile above became a
    // full path.
    EXPECT_EQ(db.Params().Value(QStringLiteral("PasswordEnv")), QStringLiteral("ZAFIRO_PW"));
    suite::SDatabase bad;
    try {
        bad.LoadFromSettings(ini, QStringLiteral("Mala"));
        ADD_FAILURE() << "accepted a password in the settings";
    } catch (const core::EDatabaseError& e) {
        // The refusal must not repeat the password in its message.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("abc123"))) << e.what();
    }
}

TEST(SQuery, HasTheSuiteDefaults)
{
    suite::SQuery query;
    EXPECT_EQ(query.Company(), 0);
    EXPECT_FALSE(query.DebugMode());
    EXPECT_FALSE(query.SLogSQL());
    EXPECT_EQ(query.Connection(), nullptr);
}

TEST(SProvider, HoldsItsDataSetWithoutOwningIt)
{
    QObject owner;
    auto* provider = new suite::SProvider(&owner);
    EXPECT_EQ(provider->DataSet(), nullptr);
    {
        // The query dies at the end of this block while the provider lives on, so the provider has
        // to drop its pointer by itself, or DataSet() would return a dangling one.
        suite::SQuery query;
        provider->SetDataSet(&query);
        EXPECT_EQ(provider->DataSet(), &query);
    }
    EXPECT_EQ(provider->DataSet(), nullptr);
}

} // namespace
