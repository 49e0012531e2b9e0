#include "platform/core/Exceptions.h"
#include "platform/dac/DacQuery.h"
#include "platform/dac/DacUpdateSQL.h"
#include "platform/data/Field.h"
#include "tests/platform/dac/DacTestContext.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

using core::EDatabaseError;
using core::Variant;

class DacCachedUpdatesTest : public DacBackendTest {
protected:
    void Prepare() override
    {
        DacBackendTest::Prepare();
        Conn->ExecSQL(QStringLiteral("CREATE TABLE T_LOG (ID %1, NAME VARCHAR(20) NOT NULL UNIQUE, QTY INTEGER)")
                          .arg(FBase->GeneratedKey()));
        Query = std::make_unique<dac::TDacQuery>();
        Query->SetConnection(Conn.get());
        Query->SetCachedUpdates(true);
    }
    void TearDown() override
    {
        Query.reset();
        DacBackendTest::TearDown();
    }
    int Rows(const QString& pStWhere = QStringLiteral("1 = 1"))
    {
        return Conn->ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM T_LOG WHERE ") + pStWhere).ToInt();
    }
    void Post(const Variant& pName, int pInQty = 1)
    {
        Query->Append();
        Query->FieldByName(QStringLiteral("NAME")).SetValue(pName);
        Query->FieldByName(QStringLiteral("QTY")).SetAsInteger(pInQty);
        Query->Post();
    }
    void OpenEmptyBuffer()
    {
        Query->SetSQL({QStringLiteral("SELECT ID, NAME, QTY"), QStringLiteral("FROM T_LOG"), QStringLiteral("WHERE 1 = 0")});
        Query->Open();
    }

    std::unique_ptr<dac::TDacQuery> Query;
};

TEST_P(DacCachedUpdatesTest, PostsWaitInTheBufferUntilApplied)
{
    OpenEmptyBuffer();
    // The ID must be known as database-generated, since Post never gives it a value.
    EXPECT_TRUE(Query->FieldByName(QStringLiteral("ID")).GeneratedByDatabase());
    for (const char* name : {"a", "b", "c"})
        Post(QString::fromLatin1(name));
    EXPECT_EQ(Query->ChangeCount(), 3);
    EXPECT_TRUE(Query->UpdatesPending());
    EXPECT_EQ(Rows(), 0);
    // A limit of -1 lets the send go on however many rows fail; the result is the number of
    // failures.
    EXPECT_EQ(Query->ApplyUpdates(-1), 0);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Query->ChangeCount(), 0);
    Query->CommitUpdates();
    EXPECT_FALSE(Query->UpdatesPending());
    EXPECT_EQ(Query->ApplyUpdates(-1), 0); // nothing left to send
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Rows(QStringLiteral("ID IS NULL")), 0); // numbered by the database
}

// Four rows are posted and two fail, dup on the unique name and the last on the Null. Row b comes
// after dup and must still be written, so one failure cannot undo or block the others.
TEST_P(DacCachedUpdatesTest, FailedRowsAreCountedAndKeptPending)
{
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_LOG (NAME, QTY) VALUES ('dup', 0)"));
    OpenEmptyBuffer();
    Post(QStringLiteral("a"));
    Post(QStringLiteral("dup"));
    Post(QStringLiteral("b"));
    Post(Variant::Null());
    EXPECT_EQ(Query->ApplyUpdates(-1), 2);
    EXPECT_EQ(Query->ApplyErrors().size(), 2);
    EXPECT_EQ(Rows(), 3); // dup, a, b
    EXPECT_EQ(Query->ChangeCount(), 2);

    // The cause goes away; only the failed rows are sent again.
    Conn->ExecSQL(QStringLiteral("DELETE FROM T_LOG WHERE NAME = 'dup'"));
    // The Null row was appended last, so Last() lands on it. The dup row needs no edit, because
    // the name it clashed with has just been deleted.
    Query->Last();
    Query->Edit();
    Query->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("was null"));
    Query->Post();
    EXPECT_EQ(Query->ApplyUpdates(-1), 0);
    EXPECT_EQ(Rows(), 4);
    // A second copy here would mean that a row already written had been sent again.
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'a'")), 1);
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'was null'")), 1);
    Query->CommitUpdates();
    EXPECT_EQ(Query->ChangeCount(), 0);
}

TEST_P(DacCachedUpdatesTest, TheErrorLimitStopsTheSend)
{
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_LOG (NAME, QTY) VALUES ('dup', 0)"));
    OpenEmptyBuffer();
    Post(QStringLiteral("dup"));
    Post(QStringLiteral("x"));
    // With a limit of 0 the first failure ends the send. Both rows stay pending, since dup failed
    // and x was never tried, and this depends on dup being posted first.
    EXPECT_EQ(Query->ApplyUpdates(0), 1);
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'x'")), 0); // not reached
    EXPECT_EQ(Query->ChangeCount(), 2);
    EXPECT_EQ(Query->ApplyUpdates(1), 1); // one failure allowed: the rest goes
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'x'")), 1);
    EXPECT_EQ(Query->ChangeCount(), 1);
}

TEST_P(DacCachedUpdatesTest, InsideACallersTransactionTheCallerDecides)
{
    OpenEmptyBuffer();
    Post(QStringLiteral("a"));
    Conn->StartTransaction();
    // ApplyUpdates finds a transaction already open and must leave it open; the Rollback then
    // takes back rows that were reported as applied.
    EXPECT_EQ(Query->ApplyUpdates(), 0);
    EXPECT_TRUE(Conn->InTransaction());
    Conn->Rollback();
    EXPECT_EQ(Rows(), 0);
}

TEST_P(DacCachedUpdatesTest, ModifiesAndDeletesByTheKey)
{
    for (const char* name : {"a", "b", "c"})
        Conn->ExecSQL(QStringLiteral("INSERT INTO T_LOG (NAME, QTY) VALUES (:N, 1)"), {Variant(QString::fromLatin1(name))});
    // The order by name fixes the cursor moves below: First is a, Next is b, and Last is c.
    Query->SetSQL({QStringLiteral("SELECT ID, NAME, QTY FROM T_LOG ORDER BY NAME")});
    Query->Open();
    // The key flag lets the generated statements find a row by its ID.
    EXPECT_TRUE(Query->FieldByName(QStringLiteral("ID")).ProviderFlags().testFlag(data::TProviderFlag::pfInKey));
    Query->First();
    Query->Edit();
    Query->FieldByName(QStringLiteral("QTY")).SetAsInteger(42);
    Query->Post();
    Query->Next();
    Query->Delete();
    Query->Last();
    Query->Edit();
    Query->FieldByName(QStringLiteral("QTY")).SetAsInteger(7);
    Query->Post();
    Conn->ExecSQL(QStringLiteral("DELETE FROM T_LOG WHERE NAME = 'c'")); // someone else
    // The row for c is gone, so its update matches nothing and counts as an error, not as a quiet
    // success. The changes to a and b still go through.
    EXPECT_EQ(Query->ApplyUpdates(), 1);
    ASSERT_EQ(Query->ApplyErrors().size(), 1);
    EXPECT_TRUE(Query->ApplyErrors()[0].contains(QStringLiteral("no se encontró"))) << Query->ApplyErrors()[0].toStdString();
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'a' AND QTY = 42")), 1);
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'b'")), 0);
}

TEST_P(DacCachedUpdatesTest, AnUpdateObjectWritesInsteadOfTheGeneratedStatement)
{
    dac::TDacUpdateSQL update;
    // UPPER makes the source of the write visible: a generated insert would store abc, not ABC.
    // :NEW_QTY is filled from the QTY field, so the prefix is not part of the field name.
    update.InsertSQL().Add(QStringLiteral("INSERT INTO T_LOG (NAME, QTY) VALUES (UPPER(:NAME), :NEW_QTY)"));
    update.ModifySQL().Add(QStringLiteral("UPDATE T_LOG SET QTY = :QTY WHERE NAME = :OLD_NAME"));
    Query->SetUpdateObject(&update);
    OpenEmptyBuffer();
    Post(QStringLiteral("abc"), 3);
    EXPECT_EQ(Query->ApplyUpdates(), 0);
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'ABC' AND QTY = 3")), 1);
    // This closes the first round, so that x is the only row in the next one.
    Query->CommitUpdates();

    update.InsertSQL().SetText(QStringLiteral("INSERT INTO T_LOG (NAME) VALUES (:NO_SUCH_FIELD)"));
    Post(QStringLiteral("x"));
    // A parameter that matches no field is reported like a failed row: it is counted and named in
    // the message, and nothing is thrown.
    EXPECT_EQ(Query->ApplyUpdates(), 1);
    EXPECT_TRUE(Query->ApplyErrors()[0].contains(QStringLiteral("NO_SUCH_FIELD")));
}

TEST_P(DacCachedUpdatesTest, WithoutCachedUpdatesPostsWriteAtOnce)
{
    Conn->ExecSQL(QStringLiteral("INSERT INTO T_LOG (NAME, QTY) VALUES ('dup', 0)"));
    Query->SetCachedUpdates(false);
    Query->SetUpdateTableName(QStringLiteral("T_LOG"));
    OpenEmptyBuffer();
    Post(QStringLiteral("now"));
    EXPECT_EQ(Rows(QStringLiteral("NAME = 'now'")), 1);
    Query->Append();
    Query->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("dup"));
    // Without the buffer the database refuses the row inside Post itself, so the error arrives as
    // an exception and not as a count.
    EXPECT_THROW(Query->Post(), EDatabaseError);
    EXPECT_EQ(int(Query->State()), int(data::TDataSetState::dsInsert)); // the entry is not lost
    Query->Cancel();
}

TEST_P(DacCachedUpdatesTest, AJoinHasNoTableToWriteTo)
{
    Query->SetSQL({QStringLiteral("SELECT A.NAME FROM T_LOG A JOIN T_LOG B ON A.ID = B.ID")});
    Query->Open();
    Query->Append();
    Query->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("z"));
    // Posting into the buffer works even with no table to write to; the problem shows up only when
    // the row is sent, and the message names the property to set.
    Query->Post();
    EXPECT_EQ(Query->ApplyUpdates(), 1);
    EXPECT_TRUE(Query->ApplyErrors()[0].contains(QStringLiteral("UpdateTableName")));
}

ZAFIRO_ON_EVERY_BACKEND(DacCachedUpdatesTest);

} // namespace
} // namespace zafiro::test
