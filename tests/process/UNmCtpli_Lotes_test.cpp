// The run's batches as pure functions: the count and size rule, the condition text, the
// batch statement and the batch array's variant kinds.
#include "process/UNmCtpli_Lotes.h"

#include "platform/core/FormatSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

using core::Variant;

// InFilas and SmMax are the rows and the maximum number of batches; SmLotes and InTamano are the
// expected count and size.
struct TCasoPlan {
    int32_t InFilas;
    int16_t SmMax;
    int16_t SmLotes;
    int32_t InTamano;
};

class PlanDeLotesTest : public ::testing::TestWithParam<TCasoPlan> {};

TEST_P(PlanDeLotesTest, LotesYTamano)
{
    const TCasoPlan& c = GetParam();
    const TPlanLotes p = PlanDeLotes(c.InFilas, c.SmMax);
    EXPECT_EQ(p.SmLotes, c.SmLotes) << c.InFilas << " rows, max " << c.SmMax;
    EXPECT_EQ(p.InTamano, c.InTamano) << c.InFilas << " rows, max " << c.SmMax;
}

// In every case count times size covers the rows. For 25 rows, two batches give 12.5, rounded to
// 12; 2 x 12 = 24 leaves one row out, so there are three batches of 9. With 45 rows and a maximum
// of 4, no fifth batch may be added, so the size rises to 12 and 4 x 12 = 48 covers them.
INSTANTIATE_TEST_SUITE_P(Ejemplos, PlanDeLotesTest,
                         ::testing::Values(TCasoPlan{25, 20, 3, 9},   // 12.5 rounds to 12 (even): one more batch
                                           TCasoPlan{30, 20, 3, 10},  // 10 exactly
                                           TCasoPlan{34, 20, 4, 9},   // 11.33
                                           TCasoPlan{38, 20, 3, 13},  // 12.67
                                           TCasoPlan{9, 20, 1, 9},    // fewer than 20 rows: one batch
                                           TCasoPlan{5, 20, 1, 5},
                                           TCasoPlan{30, 3, 3, 10},
                                           TCasoPlan{35, 3, 3, 12},   // 11.67 with 3: B stays 3
                                           TCasoPlan{45, 4, 4, 12},   // 11.25 wants 5, the maximum holds
                                           TCasoPlan{1000, 1, 1, 1000},
                                           TCasoPlan{7, 1, 1, 7},
                                           TCasoPlan{1000, 20, 20, 50},
                                           TCasoPlan{0, 20, 1, 0}));

// The outer parentheses matter because the condition is later joined to the statement with AND,
// which binds tighter than OR. Without them, only the first pair would be limited by the rest of
// the filter.
TEST(CondicionTest, TerminosEntreParentesisUnidosPorOr)
{
    QString c;
    AgregarACondicion(c, 101, QStringLiteral("1"));
    AgregarACondicion(c, 71234567, QStringLiteral("C-2"));
    CerrarCondicion(c);
    EXPECT_EQ(c, QStringLiteral("((A.COD_EMPL = 101 AND A.NRO_CONT = '1') or (A.COD_EMPL = 71234567 AND A.NRO_CONT = 'C-2'))"));
}

TEST(CondicionTest, ElContratoEsUnLiteralConSusComillasDobladas)
{
    QString c;
    // Each quote is doubled on its own: the single one becomes two and the adjacent pair becomes
    // four. Quotes that already look escaped get no special treatment.
    AgregarACondicion(c, 5, QStringLiteral("O'Neil''s"));
    CerrarCondicion(c);
    EXPECT_EQ(c, QStringLiteral("((A.COD_EMPL = 5 AND A.NRO_CONT = 'O''Neil''''s'))"));
    // A null string still yields a pair of quotes, so the comparison stays complete SQL.
    EXPECT_EQ(LiteralSql(QString()), QStringLiteral("''"));
    EXPECT_EQ(LiteralSql(QStringLiteral("' OR 1=1 --")), QStringLiteral("''' OR 1=1 --'"));
}

TEST(CondicionTest, ElCodigoEsDecimalSimpleConPuntoSeaCualSeaElSeparador)
{
    // The settings are global to the process, so a copy is kept and put back at the end. The
    // EXPECT checks don't leave the test on failure, so the restore is reached.
    const core::TFormatSettings antes = core::FormatSettings();
    core::FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(TextoCodigoEmpleado(101), QStringLiteral("101"));
    // A comma here would split the number in two inside the SQL text, so the local separator must
    // not be used.
    EXPECT_EQ(TextoCodigoEmpleado(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(TextoCodigoEmpleado(-3), QStringLiteral("-3"));
    // Thirteen digits must come out in full, with no exponent or grouping.
    EXPECT_EQ(TextoCodigoEmpleado(1234567890123.0), QStringLiteral("1234567890123"));
    core::FormatSettings() = antes;
}

TEST(SentenciaDelLoteTest, SeCortaAntesDelPrimerOrderByYSeLeAgregaLaCondicion)
{
    // The QBEWHERE marker is an SQL line comment, so the line break after it has to survive;
    // otherwise the rest of the filter would become part of the comment. The mixed-case clause
    // shows that the search ignores case.
    const QString lista = QStringLiteral(" SELECT A.COD_EMPL FROM NM_CTRRE A WHERE 1=1 \r\n--QBEWHERE--\r\n AND 1=1  Order by a.cod_empl ");
    // The outer blanks go, but the two before the old clause stay. The closing parenthesis alone
    // separates the condition from the new ORDER BY.
    EXPECT_EQ(SentenciaDelLote(lista, QStringLiteral("((X))")),
              QStringLiteral("SELECT A.COD_EMPL FROM NM_CTRRE A WHERE 1=1 \r\n--QBEWHERE--\r\n AND 1=1  AND ((X))ORDER BY A.COD_EMPL"));
    // Without an ordering clause the trimmed text is the base.
    EXPECT_EQ(SentenciaDelLote(QStringLiteral(" SELECT 1 WHERE 1=1 "), QStringLiteral("(c)")),
              QStringLiteral("SELECT 1 WHERE 1=1AND (c)ORDER BY A.COD_EMPL"));
}

// The receiver reads the array by position, so the order and the kind of each element are a
// contract between both sides.
TEST(ArregloDelLoteTest, OnceElementosConSusTipos)
{
    TDatosCorrida d;
    d.InSessionID = 77;
    d.DtFecInic = core::EncodeDate(2024, 3, 1);
    d.DtFecFina = core::EncodeDate(2024, 3, 31);
    d.DtFecPago = core::EncodeDate(2024, 4, 5);
    d.BoActCalendario = true;
    d.BoValFecFina = true;
    d.StNombProg = QStringLiteral("ZNmCtpli");
    d.BoVerErrores = false;
    const Variant a = ArregloDelLote(QStringLiteral("SELECT"), d, 3, 10);
    // Stops the test on a wrong length, since the checks below index up to element 10.
    ASSERT_EQ(a.ArrayLength(), 11);
    // Dates must travel as dates, not plain doubles. The batch number is a smallint, while the
    // batch's quantity is a double.
    const core::VarTypeCode tipos[] = {core::varUString, core::varInteger, core::varDate,    core::varDate,
                                       core::varDate,    core::varBoolean, core::varBoolean, core::varUString,
                                       core::varSmallint, core::varBoolean, core::varDouble};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(a[i].VarType(), tipos[i]) << "element " << i;
    EXPECT_EQ(a[0].ToString(), QStringLiteral("SELECT"));
    EXPECT_EQ(a[1].ToInt(), 77);
    EXPECT_DOUBLE_EQ(a[4].ToDate().Val, d.DtFecPago.Val);
    EXPECT_TRUE(a[5].RawBool());
    EXPECT_EQ(a[8].ToInt(), 3);
    // The only false flag among the three, so swapping it with element 5 or 6 would be noticed.
    EXPECT_FALSE(a[9].RawBool());
    EXPECT_DOUBLE_EQ(a[10].ToDouble(), 10.0);
}

} // namespace
} // namespace zafiro::test
