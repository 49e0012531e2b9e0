#include "platform/core/Exceptions.h"
#include "platform/dac/DacConnection.h"
#include "platform/data/Params.h"
#include "tests/platform/dac/DacTestContext.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace zafiro::test {
namespace {

using core::EDatabaseError;
using core::Variant;

class DacConnectionTest : public DacBackendTest {
protected:
    void CreateTable()
    {
        Conn->ExecSQL(QStringLiteral("CREATE TABLE T_ITEM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)"));
    }
    // Like any statement, this opens the connection when it is closed, so it can also be used
    // after Close().
    int64_t Count(const QString& pStWhere = QStringLiteral("1 = 1"))
    {
        return Conn->ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM T_ITEM WHERE ") + pStWhere).ToInt64();
    }
};

TEST_P(DacConnectionTest, ConnectsOnFirstUseAndReportsItsDriver)
{
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Conn->DriverName(), FBase->IsPg() ? QStringLiteral("PG") : QStringLiteral("SQLite"));
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT 1 + 1")).ToInt(), 2);
    EXPECT_TRUE(Conn->Connected());
    Conn->Close();
    EXPECT_FALSE(Conn->Connected());
}

TEST_P(DacConnectionTest, ExecutesWithParametersAndCountsRowsAffected)
{
    CreateTable();
    // The values are bound by position, in the order of the markers. The rows get QTY 10, 20 and
    // 30, so the UPDATE below with a limit of 20 touches two of them.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Conn->ExecSQL(QStringLiteral("INSERT INTO T_ITEM (ID, NAME, QTY) VALUES (:ID, :NAME, :QTY)"),
                                {Variant(i), Variant(QStringLiteral("n%1").arg(i)), Variant(i * 10)}),
                  1);
    EXPECT_EQ(Conn->ExecSQL(QStringLiteral("UPDATE T_ITEM SET QTY = QTY + 1 WHERE QTY >= :LIMIT"), {Variant(20)}), 2);
    data::TParams params;
    params.CreateParam(data::TFieldType::ftString, QStringLiteral("NAME"), data::TParamType::ptInput).SetAsString("n1");
    // One parameter serves both markers, as names are matched without regard to case. Only n1 is
    // deleted, which leaves two rows.
    EXPECT_EQ(Conn->ExecSQL(QStringLiteral("DELETE FROM T_ITEM WHERE NAME = :NAME OR NAME = :name"), params), 1);
    EXPECT_EQ(Count(), 2);
    // Matching no row is a normal result of 0, not an error.
    EXPECT_EQ(Conn->ExecSQL(QStringLiteral("UPDATE T_ITEM SET QTY = 0 WHERE ID = -1")), 0);
}

// A text never assigned is a null QString; it must reach the column as '' (the
// column is NOT NULL), by every way of binding. Only a Null value writes NULL.
TEST_P(DacConnectionTest, AnEmptyTextIsBoundAsEmptyTextAndOnlyNullAsNull)
{
    Conn->ExecSQL(QStringLiteral("CREATE TABLE T_TEXT (ID INTEGER NOT NULL, TXT VARCHAR(20) NOT NULL, OPT VARCHAR(20))"));
    // Both ways of binding share this text: a list of values by position for row 1, and named
    // TParams for row 2.
    const QString insert = QStringLiteral("INSERT INTO T_TEXT (ID, TXT, OPT) VALUES (:ID, :TXT, :OPT)");
    EXPECT_EQ(Conn->ExecSQL(insert, {Variant(1), Variant(QString()), Variant(QString())}), 1);
    data::TParams params;
    params.CreateParam(data::TFieldType::ftInteger, QStringLiteral("ID"), data::TParamType::ptInput).SetAsInteger(2);
    params.CreateParam(data::TFieldType::ftString, QStringLiteral("TXT"), data::TParamType::ptInput).SetAsString(QString());
    params.CreateParam(data::TFieldType::ftString, QStringLiteral("OPT"), data::TParamType::ptInput).SetValue(Variant::Null());
    EXPECT_EQ(Conn->ExecSQL(insert, params), 1);
    // Row 1 got its empty text from the value list and row 2 from TParams, so a count of 2 covers
    // both paths.
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM T_TEXT WHERE TXT = ''")).ToInt(), 2);
    // OPT accepts NULL and tells the two cases apart: row 2 was given Variant::Null(), row 1 a
    // null QString that has to arrive as an empty text.
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT ID FROM T_TEXT WHERE OPT IS NULL")).ToInt(), 2);
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT ID FROM T_TEXT WHERE OPT = ''")).ToInt(), 1);
    // An append to an empty text keeps what is appended.
    Conn->ExecSQL(QStringLiteral("UPDATE T_TEXT SET TXT = TXT || :MAS WHERE ID = 1"), {Variant(QStringLiteral("mas"))});
    // In SQL a NULL joined with || gives NULL, so this result also shows that row 1 held an empty
    // text.
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT TXT FROM T_TEXT WHERE ID = 1")).ToString(), QStringLiteral("mas"));
}

TEST_P(DacConnectionTest, WrongParameterCountsAndDriverErrorsRaise)
{
    CreateTable();
    // Too few values and too many are both refused; a marker left without a value is not taken as
    // NULL.
    EXPECT_THROW(Conn->ExecSQL(QStringLiteral("DELETE FROM T_ITEM WHERE ID = :ID")), EDatabaseError);
    EXPECT_THROW(Conn->ExecSQL(QStringLiteral("DELETE FROM T_ITEM WHERE ID = :ID"), {Variant(1), Variant(2)}), EDatabaseError);
    try {
        Conn->ExecSQL(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        // Reached only if no exception came; without it a statement that wrongly succeeded would
        // pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The driver's own text must survive in the message, so that the missing table can be
        // identified. Its case is ignored because a database may fold unquoted names, as
        // PostgreSQL does to lower case.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive)) << e.what();
    }
}

TEST_P(DacConnectionTest, AfterConnectRunsOnceAtEachConnect)
{
    int calls = 0;
    Conn->AfterConnect = [&](dac::TDacConnection* pSender) {
        EXPECT_EQ(pSender, Conn.get());
        ++calls;
        // The hook runs a statement on the connection that is still being set up, and this must
        // not start another connect. The temporary table belongs to the session, so the inserts
        // below succeed only if the hook ran before the first of them.
        pSender->ExecSQL(QStringLiteral("CREATE TEMPORARY TABLE T_SESSION (X INTEGER)"));
    };
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_SESSION (X) VALUES (1)"));
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_SESSION (X) VALUES (2)"));
    EXPECT_EQ(calls, 1);
    Conn->Close();
    // The new session has lost the temporary table, so the hook can create it again without a
    // clash.
    Conn->Open();
    EXPECT_EQ(calls, 2);
}

TEST_P(DacConnectionTest, AFailingAfterConnectFailsTheConnect)
{
    Conn->AfterConnect = [](dac::TDacConnection* pSender) { pSender->ExecSQL(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")); };
    // An error in the hook reaches whoever caused the connect, here a plain SELECT, and the
    // connection ends up closed, not half prepared.
    EXPECT_THROW(Conn->ExecSQL(QStringLiteral("SELECT 1")), EDatabaseError);
    EXPECT_FALSE(Conn->Connected());
    // With the hook removed the same object connects normally, so the failed attempt left nothing
    // behind that blocks a retry.
    Conn->AfterConnect = nullptr;
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT 1")).ToInt(), 1);
}

TEST_P(DacConnectionTest, TransactionsCommitAndRollBack)
{
    CreateTable();
    Conn->StartTransaction();
    EXPECT_TRUE(Conn->InTransaction());
    EXPECT_THROW(Conn->StartTransaction(), EDatabaseError);
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_ITEM (ID) VALUES (1)"));
    Conn->Rollback();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(), 0);

    Conn->StartTransaction(true);
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_ITEM (ID) VALUES (2)"));
    Conn->Commit();
    EXPECT_EQ(Count(), 1);
    auto other = FBase->NewConnection();
    EXPECT_EQ(other->ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM T_ITEM")).ToInt(), 1);
    EXPECT_THROW(Conn->Commit(), EDatabaseError);
}

TEST_P(DacConnectionTest, ClosingRollsBackAnOpenTransaction)
{
    CreateTable();
    Conn->StartTransaction();
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_ITEM (ID) VALUES (1)"));
    Conn->Close();
    EXPECT_FALSE(Conn->InTransaction());
    // Count() connects again, so the 0 comes from the database after the old session has ended.
    EXPECT_EQ(Count(), 0);
}

TEST_P(DacConnectionTest, PortableFunctionsWork)
{
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT 'a' || CHR(13) || CHR(10) || 'b'")).ToString(),
              QStringLiteral("a\r\nb"));
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT UPPER(RTRIM('abc  ')) || SUBSTR('xyz', 2, 1)")).ToString(),
              QStringLiteral("ABCy"));
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT TRIM('  x ')")).ToString(), QStringLiteral("x"));
    if (!FBase->IsPg()) { // PostgreSQL's case rules follow the cluster's locale
        EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT UPPER('ñandú')")).ToString(), QStringLiteral("ÑANDÚ"));
    }
}

TEST_P(DacConnectionTest, AReportedDriverChoosesTheConditionalText)
{
    Conn->SetReportedDriver(QStringLiteral("ORA"));
    EXPECT_EQ(Conn->DriverName(), QStringLiteral("ORA"));
    EXPECT_EQ(Conn->BackendDriver(), FBase->IsPg() ? QStringLiteral("PG") : QStringLiteral("SQLite"));
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT {IF MSSQL}1{fi}{IF ORA}2{fi}")).ToInt(), 2);
}

TEST_P(DacConnectionTest, ASecondThreadIsRefusedWhileConnected)
{
    // Opening here ties the connection to this thread before the worker tries to use it.
    Conn->Open();
    QString message;
    std::thread worker([&] {
        // The exception has to be caught inside the worker, because one that leaves a thread
        // function ends the whole program.
        try {
            Conn->ExecSQL(QStringLiteral("SELECT 1"));
        } catch (const EDatabaseError& e) {
            message = e.Message();
        }
    });
    worker.join();
    // The worker's message is read only after join(), so the two threads never touch it at the
    // same time.
    EXPECT_TRUE(message.contains(QStringLiteral("otro hilo"))) << message.toStdString();
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT 3")).ToInt(), 3); // still fine on its own thread
}

TEST_P(DacConnectionTest, EachThreadMayOpenItsOwnConnection)
{
    CreateTable();
    std::vector<std::thread> workers;
    std::atomic<int> done{0};
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&, t] {
            try {
                auto mine = FBase->NewConnection();
                mine->Params().SetValue(QStringLiteral("BusyTimeout"), QStringLiteral("60000"));
                mine->ExecSQL(QStringLiteral("INSERT INTO T_ITEM (ID) VALUES (:ID)"), {Variant(100 + t)});
                ++done;
            } catch (const core::Exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(Count(), 3);
}

TEST_P(DacConnectionTest, ThePasswordNeverAppearsInAConnectError)
{
    const QString secret = QStringLiteral("Zq9-secret-Pw");
    const QString file = FBase->TempPath(QStringLiteral("pw"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(secret.toUtf8() + "\n");
    f.close();
    ::chmod(QFile::encodeName(file).constData(), 0600);
    dac::TDacConnection bad;
    FBase->Configure(bad);
    bad.Params().SetValue(QStringLiteral("PasswordFile"), file);
    if (FBase->IsPg())
        bad.Params().SetValue(QStringLiteral("User_Name"), QStringLiteral("no_such_role_") + secret.left(3));
    else
        bad.Params().SetValue(QStringLiteral("Database"), FBase->TempPath(QStringLiteral("missing/dir/x.db")));
    try {
        bad.Open();
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se pudo conectar a la base de datos"))) << e.what();
        EXPECT_FALSE(e.Message().contains(secret)) << e.what();
    }
    EXPECT_FALSE(bad.Connected());
}

TEST_P(DacConnectionTest, AnUnknownDriverIsRefusedAtConnect)
{
    dac::TDacConnection other;
    // Any name is accepted while the connection is closed; whether a driver exists for it is
    // decided in Open().
    other.SetDriverName(QStringLiteral("MSSQL"));
    EXPECT_EQ(other.DriverName(), QStringLiteral("MSSQL"));
    EXPECT_THROW(other.Open(), EDatabaseError);
    EXPECT_FALSE(other.Connected());
    Conn->Open();
    // The driver cannot be changed while connected, even to the name of a supported one.
    EXPECT_THROW(Conn->SetDriverName(QStringLiteral("PG")), EDatabaseError);
}

ZAFIRO_ON_EVERY_BACKEND(DacConnectionTest);

} // namespace
} // namespace zafiro::test
