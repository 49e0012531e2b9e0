#include "server/ConsultaCliente.h"

#include "platform/core/Exceptions.h"
#include "tests/platform/dac/DacResultCases.h"
#include "tests/server/ServidorPrueba.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

class ConsultaClienteTest : public ::testing::TestWithParam<TBase> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBase::Postgres)
            ZAFIRO_REQUIRE_PG();
        Base = std::make_unique<TBasePrueba>(GetParam());
        ASSERT_TRUE(Base->Disponible());
        CrearTablaTipos(Base->Db(), GetParam() == TBase::Postgres);
    }
    std::unique_ptr<server::TConsultaCliente> Cliente(dac::TDacReadLimits pLimites = {})
    {
        static std::atomic<int> n{0};
        return std::make_unique<server::TConsultaCliente>(Base->Location(), QStringLiteral("consulta-%1").arg(++n), 30000,
                                                          std::move(pLimites));
    }
    std::unique_ptr<TBasePrueba> Base;
};

TEST_P(ConsultaClienteTest, TheServerReadsEveryCaseOfTheSharedTable)
{
    auto cliente = Cliente();
    for (const TCasoResultado& caso : CasosResultado()) {
        if (caso.SoloSqlite && GetParam() == TBase::Postgres)
            continue;
        if (caso.Error) {
            try {
                cliente->Consultar(QString::fromUtf8(caso.Sql), {}, 1);
                ADD_FAILURE() << caso.Nombre << ": read";
            } catch (const core::EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(caso.Error))) << e.Message().toStdString();
            }
            continue;
        }
        const core::Variant paquete = cliente->Consultar(QString::fromUtf8(caso.Sql), {}, 1);
        const core::Variant& campo = paquete[0][0];
        ASSERT_GE(paquete[1].ArrayLength(), 1) << caso.Nombre;
        EXPECT_EQ(campo[0].ToString(), QStringLiteral("V"));
        RevisarCaso(caso, data::TFieldType(campo[1].ToInt()), campo[2].ToInt(), paquete[1][0][0]);
    }
}

TEST_P(ConsultaClienteTest, IntegersTravelWithTheWidthOfTheirColumn)
{
    auto cliente = Cliente();
    const core::Variant paquete = cliente->Consultar(QStringLiteral("SELECT C_CORTO, C_ENTERO, C_GRANDE FROM TIPOS_PRUEBA"), {}, 1);
    EXPECT_EQ(paquete[1][0][0].BaseType(), core::varSmallint);
    EXPECT_EQ(paquete[1][0][1].BaseType(), core::varInteger);
    EXPECT_EQ(paquete[1][0][2].BaseType(), core::varInt64);
}

TEST_P(ConsultaClienteTest, AResultBeyondTheLimitIsRefusedAndTheConnectionGoesOn)
{
    auto cliente = Cliente(dac::TDacReadLimits{256 * 1024, 0, nullptr});
    const QString cruce = QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300000)"
                                         " SELECT A.C_TEXTO, N.I FROM TIPOS_PRUEBA A, N");
    try {
        cliente->Consultar(cruce, {}, 1);
        FAIL() << "read";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El resultado de la consulta supera el límite de 256.0 KiB")))
            << e.Message().toStdString();
    }
    const core::Variant paquete = cliente->Consultar(QStringLiteral("SELECT C_VAR FROM TIPOS_PRUEBA"), {}, 1);
    EXPECT_EQ(paquete[1][0][0].ToString(), QStringLiteral("xyz"));
}

TEST_P(ConsultaClienteTest, AValueLongerThanTheLimitIsNeverBuilt)
{
    if (GetParam() == TBase::Postgres)
        GTEST_SKIP() << "PostgreSQL builds its values in its own process";
    auto cliente = Cliente(dac::TDacReadLimits{1024 * 1024, 0, nullptr});
    // At SQLite's length limit printf gives NULL instead of 300 MB; || refuses outright.
    const core::Variant p = cliente->Consultar(QStringLiteral("SELECT printf('%.*c', 300000000, 'x') AS V"), {}, 1);
    EXPECT_TRUE(p[1][0][0].IsNull());
    try {
        cliente->Consultar(QStringLiteral("SELECT printf('%.*c', 600000, 'x') || printf('%.*c', 600000, 'y') AS V"), {}, 1);
        ADD_FAILURE() << "read";
    } catch (const core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("too big"))) << e.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, ConsultaClienteTest, ::testing::Values(TBase::Sqlite, TBase::Postgres), NombreBase);

} // namespace
} // namespace zafiro::test
