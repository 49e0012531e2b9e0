#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/Field.h"
#include "tests/platform/dac/DacTestContext.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

using core::EDatabaseError;
using core::Variant;
using data::TFieldType;

class DacQueryTest : public DacBackendTest {
protected:
    void Prepare() override
    {
        DacBackendTest::Prepare();
        Conn->ExecSQL(QStringLiteral("CREATE TABLE T_KIND (ID INTEGER NOT NULL PRIMARY KEY, COD SMALLINT, NAME VARCHAR(20), "
                                     "FIX CHAR(8), STAMP TIMESTAMP, AMOUNT DOUBLE PRECISION, NOTE TEXT)"));
        Query = std::make_unique<dac::TDacQuery>();
        Query->SetName(QStringLiteral("QryPrueba"));
        Query->SetConnection(Conn.get());
    }
    void TearDown() override
    {
        Query.reset();
        DacBackendTest::TearDown();
    }
    void Insert(int pInId, core::TDateTime pDtStamp)
    {
        Query->SQL().Clear();
        Query->SQL().Add(QStringLiteral("INSERT INTO T_KIND (ID, COD, NAME, FIX, STAMP, AMOUNT, NOTE)"));
        Query->SQL().Add(QStringLiteral("VALUES (:ID, :COD, :NAME, :FIX, :STAMP, :AMOUNT, :NOTE)"));
        Query->ParamByName(QStringLiteral("ID")).SetAsInteger(pInId);
        Query->ParamByName(QStringLiteral("COD")).SetAsSmallInt(7);
        Query->ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("nombre %1").arg(pInId));
        Query->ParamByName(QStringLiteral("FIX")).SetAsString(QStringLiteral("ABC"));
        Query->ParamByName(QStringLiteral("STAMP")).SetAsDateTime(pDtStamp);
        Query->ParamByName(QStringLiteral("AMOUNT")).SetAsFloat(12.5);
        Query->ParamByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("línea 1\r\nlínea 2"));
        Query->ExecSQL();
        EXPECT_EQ(Query->RowsAffected(), 1);
    }

    std::unique_ptr<dac::TDacQuery> Query;
};

TEST_P(DacQueryTest, OpenGivesUpperCaseFieldsTypedFromTheColumns)
{
    Insert(1, core::EncodeDateTime(2024, 3, 5, 13, 45, 30, 123));
    Query->SetSQL({QStringLiteral("select id, cod, name, fix, stamp, amount, note from t_kind")});
    Query->Open();
    struct {
        const char* Name;
        TFieldType Type;
        int Size;
    } expected[] = {
        {"ID", TFieldType::ftInteger, 0},   {"COD", TFieldType::ftSmallint, 0}, {"NAME", TFieldType::ftString, 20},
        {"FIX", TFieldType::ftFixedChar, 8}, {"STAMP", TFieldType::ftDateTime, 0}, {"AMOUNT", TFieldType::ftFloat, 0},
        {"NOTE", TFieldType::ftMemo, 0},
    };
    ASSERT_EQ(Query->FieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const data::TField& f = Query->Fields()[i];
        EXPECT_EQ(f.FieldName(), QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(int(f.DataType()), int(expected[i].Type)) << expected[i].Name;
        EXPECT_EQ(f.Size(), expected[i].Size) << expected[i].Name;
    }
    EXPECT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("nombre 1"));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("COD")).AsInteger(), 7);
    EXPECT_DOUBLE_EQ(Query->FieldByName(QStringLiteral("AMOUNT")).AsFloat(), 12.5);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("NOTE")).AsString(), QStringLiteral("línea 1\r\nlínea 2"));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("FIX")).AsString().trimmed(), QStringLiteral("ABC"));
}

TEST_P(DacQueryTest, DateTimesRoundTripToTheMillisecond)
{
    const core::TDateTime stamp = core::EncodeDateTime(2024, 2, 29, 23, 59, 58, 7);
    Insert(1, stamp);
    Insert(2, core::EncodeDate(1999, 12, 31));
    Query->SetSQL({QStringLiteral("SELECT ID, STAMP, CAST(STAMP AS VARCHAR(30)) AS TXT FROM T_KIND WHERE STAMP = :P")});
    Query->ParamByName(QStringLiteral("P")).SetAsDateTime(stamp);
    Query->Open();
    ASSERT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_EQ(DateTimeToStr(Query->FieldByName(QStringLiteral("STAMP")).AsDateTime()), DateTimeToStr(stamp));
    EXPECT_NEAR(double(Query->FieldByName(QStringLiteral("STAMP")).AsDateTime()), double(stamp), 0.5 / core::MSecsPerDay);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("TXT")).AsString(), QStringLiteral("2024-02-29 23:59:58.007"));
    Query->Close();
    Query->ParamByName(QStringLiteral("P")).SetAsDate(core::EncodeDate(1999, 12, 31));
    Query->Open();
    ASSERT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("ID")).AsInteger(), 2);
}

TEST_P(DacQueryTest, ParametersFollowTheTextAndKeepTheirValues)
{
    Insert(1, core::EncodeDate(2024, 1, 1));
    Insert(2, core::EncodeDate(2024, 1, 2));
    Query->SQL().Clear();
    Query->SQL().Add(QStringLiteral("SELECT COUNT(*) AS CONTEO FROM T_KIND"));
    Query->SQL().Add(QStringLiteral("WHERE ID = :ID -- or :NOT_A_PARAM"));
    ASSERT_EQ(Query->ParamCount(), 1);
    Query->ParamByName(QStringLiteral("id")).SetAsInteger(2);
    Query->SQL().Add(QStringLiteral("   OR (ID = :ID + 0 AND NAME <> ':X') OR NAME = :NAME"));
    ASSERT_EQ(Query->ParamCount(), 2);
    EXPECT_EQ(Query->ParamByName(QStringLiteral("ID")).AsInteger(), 2); // kept across the change
    EXPECT_EQ(Query->Params()[1].Name(), QStringLiteral("NAME"));
    EXPECT_EQ(int(Query->Params()[1].ParamType()), int(data::TParamType::ptInput));
    try {
        Query->Open();
        ADD_FAILURE() << "opened with an unassigned parameter";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se ha asignado el parámetro 'NAME'"));
    }
    EXPECT_FALSE(Query->Active());
    Query->ParamByName(QStringLiteral("NAME")).SetValue(Variant::Null());
    Query->Open();
    EXPECT_EQ(Query->FieldByName(QStringLiteral("CONTEO")).AsInteger(), 1);
    Query->Close();
    Query->ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("nombre 1"));
    Query->Open();
    EXPECT_EQ(Query->FieldByName(QStringLiteral("CONTEO")).AsInteger(), 2);
}

TEST_P(DacQueryTest, ExecSqlCountsRowsAndOpenRefusesWritingStatements)
{
    Insert(1, core::EncodeDate(2024, 1, 1));
    Insert(2, core::EncodeDate(2024, 1, 2));
    Query->SetSQL({QStringLiteral("UPDATE T_KIND SET AMOUNT = AMOUNT * 2 WHERE ID >= :ID")});
    Query->ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    Query->Prepare();
    EXPECT_TRUE(Query->Prepared());
    Query->ExecSQL();
    EXPECT_EQ(Query->RowsAffected(), 2);
    Query->ParamByName(QStringLiteral("ID")).SetAsInteger(2);
    Query->ExecSQL(); // prepared once, run twice
    EXPECT_EQ(Query->RowsAffected(), 1);

    Query->SetSQL({QStringLiteral("DELETE FROM T_KIND")});
    EXPECT_FALSE(Query->Prepared());
    EXPECT_THROW(Query->Open(), EDatabaseError);
    EXPECT_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM T_KIND")).ToInt(), 2); // nothing ran
    EXPECT_DOUBLE_EQ(Conn->ExecSQLScalar(QStringLiteral("SELECT AMOUNT FROM T_KIND WHERE ID = 2")).ToDouble(), 50.0);
}

TEST_P(DacQueryTest, DriverErrorsComeAsDatabaseErrorsAndLeaveTheQueryClosed)
{
    Query->SetSQL({QStringLiteral("SELECT NO_SUCH_COLUMN FROM T_KIND")});
    try {
        Query->Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no_such_column"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_FALSE(Query->Active());
    Query->SetSQL({QStringLiteral("SELECT 'unclosed FROM T_KIND")});
    EXPECT_THROW(Query->Open(), EDatabaseError);
    dac::TDacQuery lonely;
    lonely.SetSQL({QStringLiteral("SELECT 1")});
    EXPECT_THROW(lonely.Open(), EDatabaseError);
}

TEST_P(DacQueryTest, StatementTextsOfOtherDriversAreChosenByTheReportedDriver)
{
    Query->SQL().Add(QStringLiteral(" UPDATE GN_DLOGE SET "));
    Query->SQL().Add(QStringLiteral("{IF MSSQL}"));
    Query->SQL().Add(QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "));
    Query->SQL().Add(QStringLiteral("{fi}"));
    Query->SQL().Add(QStringLiteral("{IF ORA}"));
    Query->SQL().Add(QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO, RMT_ERRO = :PIN_RMT_ERRO "));
    Query->SQL().Add(QStringLiteral("{fi}"));
    Query->SQL().Add(QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR "));
    Conn->SetReportedDriver(QStringLiteral("MSSQL"));
    Query->SetConnection(nullptr);
    Query->SetConnection(Conn.get());
    EXPECT_TRUE(Query->ResolvedText().contains(QStringLiteral("NVARCHAR(MAX)")));
    EXPECT_EQ(Query->ParamCount(), 2);
    Conn->SetReportedDriver(QStringLiteral("ORA"));
    EXPECT_TRUE(Query->ResolvedText().contains(QStringLiteral("CHR(13)||CHR(10)")));
    EXPECT_FALSE(Query->ResolvedText().contains(QStringLiteral("NVARCHAR")));
    Query->SetConnection(nullptr);
    Query->SetConnection(Conn.get());
    EXPECT_EQ(Query->ParamCount(), 3);
    EXPECT_NE(Query->FindParam(QStringLiteral("PIN_RMT_ERRO")), nullptr);
}

TEST_P(DacQueryTest, ClosingTheConnectionKeepsTheRowsAndReprepares)
{
    Insert(1, core::EncodeDate(2024, 1, 1));
    Query->SetSQL({QStringLiteral("SELECT ID FROM T_KIND WHERE ID = :ID")});
    Query->ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    Query->Open();
    Conn->Close();
    EXPECT_FALSE(Query->Prepared());
    EXPECT_EQ(Query->FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    Query->Close();
    Query->Open(); // reconnects on first use
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(Query->RecordCount(), 1);
}

ZAFIRO_ON_EVERY_BACKEND(DacQueryTest);

// SQLite stores whatever a column is given. A value the declared integer type cannot
// hold is refused when read, never turned into 0 or wrapped into another number.
TEST(DacQuerySqlite, IntegerColumnsHoldingOtherValuesAreRefusedOnOpen)
{
    TDacTestContext ctx(TBackend::SQLite);
    auto conn = ctx.NewConnection();
    conn->ExecSQL(QStringLiteral("CREATE TABLE T_RARO (ID INTEGER, COD SMALLINT)"));
    dac::TDacQuery qry;
    qry.SetConnection(conn.get());
    qry.SetSQL({QStringLiteral("SELECT ID, COD FROM T_RARO")});
    struct {
        const char* Insert;
        const char* Motivo;
    } casos[] = {
        {"INSERT INTO T_RARO VALUES (1, 70000)", "70000 no es un valor válido para el campo 'COD'"},
        {"INSERT INTO T_RARO VALUES (1, 'abc')", "El campo COD no contiene un número entero válido: 'abc'"},
        {"INSERT INTO T_RARO VALUES (4294967296, 1)", "4294967296 no es un valor válido para el campo 'ID'"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Insert);
        conn->ExecSQL(QStringLiteral("DELETE FROM T_RARO"));
        conn->ExecSQL(QString::fromUtf8(c.Insert));
        try {
            qry.Open();
            ADD_FAILURE() << "opened with " << qry.FieldByName(QStringLiteral("COD")).AsString().toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Motivo))) << e.Message().toStdString();
        }
        EXPECT_FALSE(qry.Active());
    }
    conn->ExecSQL(QStringLiteral("DELETE FROM T_RARO"));
    conn->ExecSQL(QStringLiteral("INSERT INTO T_RARO VALUES (-2147483648, -32768)"));
    qry.Open();
    EXPECT_EQ(qry.FieldByName(QStringLiteral("ID")).AsInteger(), INT32_MIN);
    EXPECT_EQ(qry.FieldByName(QStringLiteral("COD")).AsInteger(), -32768);
}


} // namespace
} // namespace zafiro::test
