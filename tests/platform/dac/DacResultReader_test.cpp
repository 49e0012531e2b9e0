#include "platform/core/Exceptions.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/Field.h"
#include "tests/platform/dac/DacResultCases.h"
#include "tests/platform/dac/DacTestContext.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

using core::Variant;

class DacResultReaderTest : public DacBackendTest {
protected:
    void Prepare() override
    {
        DacBackendTest::Prepare();
        Conn->Open();
        QSqlDatabase db = Conn->Database();
        CrearTablaTipos(db, FBase->IsPg());
        Query = std::make_unique<dac::TDacQuery>();
        Query->SetName(QStringLiteral("QryTipos"));
        Query->SetConnection(Conn.get());
    }
    void TearDown() override
    {
        Query.reset();
        DacBackendTest::TearDown();
    }
    std::unique_ptr<dac::TDacQuery> Query;
};

TEST_P(DacResultReaderTest, TheClientReadsEveryCaseOfTheSharedTable)
{
    for (const TCasoResultado& caso : CasosResultado()) {
        if (!CasoAplica(caso, FBase->IsPg()))
            continue;
        Query->Close();
        Query->SetSQL({QString::fromUtf8(caso.Sql)});
        if (caso.Error) {
            try {
                Query->Open();
                ADD_FAILURE() << caso.Nombre << ": opened";
            } catch (const core::EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(caso.Error))) << e.Message().toStdString();
            }
            continue;
        }
        Query->Open();
        ASSERT_EQ(Query->FieldCount(), 1) << caso.Nombre;
        const data::TField& f = Query->Fields()[0];
        RevisarCaso(caso, f.DataType(), f.Size(), f.Value());
    }
}

TEST_P(DacResultReaderTest, AResultBeyondTheLimitIsRefusedWhileItIsRead)
{
    // 200,000 rows, of which the reader may only hold a few.
    Query->SetSQL({QStringLiteral("SELECT A.C_TEXTO, B.C_VAR FROM TIPOS_PRUEBA A, TIPOS_PRUEBA B"),
                   QStringLiteral("{IF SQLite}, (WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 200000)"
                                  " SELECT I FROM N) C{fi}"),
                   QStringLiteral("{IF PG}, generate_series(1, 200000) C{fi}")});
    Query->SetReadLimits(dac::TDacReadLimits{64 * 1024, 0, nullptr});
    try {
        Query->Open();
        FAIL() << "opened";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El resultado de la consulta supera el límite de 64.0 KiB")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(Query->Active());

    Query->SetReadLimits(dac::TDacReadLimits{0, 3, nullptr});
    EXPECT_THROW(Query->Open(), core::EDatabaseError);
    // The same query within the limits opens.
    Query->SetSQL({QStringLiteral("SELECT C_TEXTO FROM TIPOS_PRUEBA")});
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 1);
}

TEST_P(DacResultReaderTest, ASharedBudgetRefusesWhatNoOneResultPassesAlone)
{
    auto budget = std::make_shared<dac::TDacSharedBudget>(512 * 1024);
    // Another reader holds nearly all of it.
    dac::TDacReservation otra(budget);
    ASSERT_TRUE(otra.Grow(500 * 1024));
    Query->SetSQL({QStringLiteral("SELECT C_TEXTO, C_VAR FROM TIPOS_PRUEBA"),
                   QStringLiteral("{IF SQLite}, (WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1000)"
                                  " SELECT I FROM N) C{fi}"),
                   QStringLiteral("{IF PG}, generate_series(1, 1000) C{fi}")});
    Query->SetReadLimits(dac::TDacReadLimits{64LL * 1024 * 1024, 0, budget, 64 * 1024});
    try {
        Query->Open();
        FAIL() << "opened";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El servidor está ocupado con otros resultados grandes")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(budget->Left(), 12 * 1024); // what the refused read drew came back
    otra.Release();
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 1000);
    EXPECT_EQ(budget->Left(), 512 * 1024); // the dataset keeps its rows; the read is over
}

TEST(DacWireBytes, MatchesTheRemoteCodecLayout)
{
    // The sizes the codec writes (VariantCodec.h); its own tests hold the layout.
    EXPECT_EQ(dac::WireBytes(Variant::Null()), 1);
    EXPECT_EQ(dac::WireBytes(Variant(int16_t(1))), 3);
    EXPECT_EQ(dac::WireBytes(Variant(int32_t(1))), 5);
    EXPECT_EQ(dac::WireBytes(Variant(static_cast<long long>(1))), 9);
    EXPECT_EQ(dac::WireBytes(Variant(1.5)), 9);
    EXPECT_EQ(dac::WireBytes(Variant(true)), 2);
    EXPECT_EQ(dac::WireBytes(Variant("abc")), 5 + 6);
    EXPECT_EQ(dac::WireBytes(Variant::Bytes(QByteArray(10, 'x'))), 15);
    EXPECT_EQ(dac::WireBytes(Variant::ArrayOf({Variant(int32_t(1)), Variant::Null()})), 5 + 5 + 1);
}

ZAFIRO_ON_EVERY_BACKEND(DacResultReaderTest);

} // namespace
} // namespace zafiro::test
