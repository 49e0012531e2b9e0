#include "server/ConsultaCliente.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/AccesoConsultas.h"
#include "tests/platform/dac/DacResultCases.h"
#include "tests/server/ServidorPrueba.h"

#include <gtest/gtest.h>

// Client statements may read only the suite's tables (through the company views), so the
// shared table of cases, which needs a table of every declared type, is read by the
// server's own connection into the same packet; the limits run on the client statements'
// connection, within its boundary.
namespace zafiro::test {
namespace {

class ConsultaClienteTest : public TOnEveryBackend<TBasePrueba> {
protected:
    void Prepare() override
    {
        CrearTablaTipos(FBase->Db(), GetParam() == TBackend::PG);
    }
    std::unique_ptr<server::TConsultaCliente> Cliente(dac::TDacReadLimits pLimites = {})
    {
        static std::atomic<int> n{0};
        return std::make_unique<server::TConsultaCliente>(
            server::UbicacionConsultas(FBase->Location(), QString()), QStringLiteral("consulta-%1").arg(++n), 30000,
            [this]() -> QSqlDatabase& { return FBase->Db(); }, std::move(pLimites));
    }
    // A client statement refused at a result limit of pInLimite bytes (pStLimite as the
    // message writes it), and the same client served again after it.
    void RefusedAtTheLimitThenServed(qint64 pInLimite, const QString& pStSql, const QString& pStLimite)
    {
        auto cliente = Cliente(dac::TDacReadLimits{pInLimite, 0, nullptr});
        try {
            cliente->Consultar(pStSql, {}, 1);
            ADD_FAILURE() << "read";
        } catch (const core::EDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El resultado de la consulta supera el límite de ") + pStLimite))
                << e.Message().toStdString();
        }
        const core::Variant paquete = cliente->Consultar(QStringLiteral("SELECT 'xyz' AS V"), {}, 1);
        EXPECT_EQ(paquete[1][0][0].ToString(), QStringLiteral("xyz"));
    }
    // The packet of a statement read on the server's own connection.
    core::Variant Leer(const QString& pStSql)
    {
        QSqlQuery q(FBase->Db());
        q.setForwardOnly(true);
        if (!q.exec(pStSql))
            throw core::EDatabaseError(q.lastError().text());
        return dac::PacketOf(dac::TDacResultReader(q).ReadAll());
    }
};

TEST_P(ConsultaClienteTest, TheServerReadsEveryCaseOfTheSharedTable)
{
    for (const TCasoResultado& caso : CasosResultado()) {
        if (!CasoAplica(caso, FBase->IsPg()))
            continue;
        if (caso.Error) {
            try {
                Leer(QString::fromUtf8(caso.Sql));
                ADD_FAILURE() << caso.Nombre << ": read";
            } catch (const core::EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(caso.Error))) << e.Message().toStdString();
            }
            continue;
        }
        const core::Variant paquete = Leer(QString::fromUtf8(caso.Sql));
        const core::Variant& campo = paquete[0][0];
        ASSERT_GE(paquete[1].ArrayLength(), 1) << caso.Nombre;
        EXPECT_EQ(campo[0].ToString(), QStringLiteral("V"));
        RevisarCaso(caso, data::TFieldType(campo[1].ToInt()), campo[2].ToInt(), paquete[1][0][0]);
    }
}

TEST_P(ConsultaClienteTest, IntegersTravelWithTheWidthOfTheirColumn)
{
    // Reads three integer columns of different sizes in one row; each has to keep its own variant
    // type instead of being widened to the largest.
    const core::Variant paquete = Leer(QStringLiteral("SELECT C_CORTO, C_ENTERO, C_GRANDE FROM TIPOS_PRUEBA"));
    EXPECT_EQ(paquete[1][0][0].BaseType(), core::varSmallint);
    EXPECT_EQ(paquete[1][0][1].BaseType(), core::varInteger);
    EXPECT_EQ(paquete[1][0][2].BaseType(), core::varInt64);
}

TEST_P(ConsultaClienteTest, AResultBeyondTheLimitIsRefusedAndTheConnectionGoesOn)
{
    RefusedAtTheLimitThenServed(256 * 1024,
                                QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300000)"
                                               " SELECT 'largo' AS T, N.I FROM N"),
                                QStringLiteral("256.0 KiB"));
}

TEST_P(ConsultaClienteTest, AValueLongerThanTheLimitIsNeverBuilt)
{
    if (GetParam() == TBackend::PG)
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

// libpq hands over a row only whole, so a value PostgreSQL built is held once before it
// can be counted; it is refused as soon as its row has come, and the session goes on.
TEST_P(ConsultaClienteTest, OnPostgresAValueLongerThanTheLimitIsRefusedWithItsRow)
{
    if (GetParam() != TBackend::PG)
        GTEST_SKIP() << "SQLite never builds it (AValueLongerThanTheLimitIsNeverBuilt)";
    RefusedAtTheLimitThenServed(1024 * 1024, QStringLiteral("SELECT rpad('x', 3000000, 'x') AS V"), QStringLiteral("1.0 MiB"));
}

ZAFIRO_ON_EVERY_BACKEND(ConsultaClienteTest);

} // namespace
} // namespace zafiro::test
