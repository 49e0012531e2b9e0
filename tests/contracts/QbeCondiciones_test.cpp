// The query-by-example conditions: every value becomes a literal of its field's type.
#include "contracts/QbeCondiciones.h"
#include "contracts/QbeConsulta.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zafiro::suite;
using zafiro::data::TFieldType;

namespace {

// Holds a set of conditions over four fields, one each of text, float, small integer and date
// type, so the tests can compare how the same kind of input is turned into SQL for each type.
class QbeCondicionesTest : public zafiro::test::TInvariantFormatTest {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        // COD_CCOS has an empty SQL expression on purpose: its conditions then use the bare field
        // name, as in (COD_CCOS < 10).
        FCond.SetCampos({{"APE_EMPL", "Apellidos", "B.APE_EMPL", TFieldType::ftString},
                         {"COD_EMPL", "Identificación", "A.COD_EMPL", TFieldType::ftFloat},
                         {"COD_CCOS", "Centro Costo", "", TFieldType::ftSmallint},
                         {"FEC_SIST", "Fecha", "A.FEC_SIST", TFieldType::ftDateTime}});
    }
    TQbeCondiciones FCond;
};

// One row of the table below: a single condition and the SQL text it must produce, or nullptr when
// its value must be refused.
struct TCaso {
    const char* Campo;
    TQbeOperador Operador;
    const char* Valor;
    const char* Esperado; // nullptr: refused with EConvertError
};

TEST_F(QbeCondicionesTest, ValuesBecomeLiteralsOfTheFieldType)
{
    // In text, each quote is doubled and the rest kept: the four quotes of x' OR '1'='1 become
    // eight, so the OR stays inside the literal. Numbers lose outer blanks, and 1.5 suits ftFloat
    // but not ftSmallint. Dates are read day first, so 04/03/2024 is 4 March. EsNulo ignores its
    // value.
    const TCaso casos[] = {
        {"APE_EMPL", TQbeOperador::Igual, "Pérez", "(B.APE_EMPL = 'Pérez')"},
        {"APE_EMPL", TQbeOperador::Igual, "x' OR '1'='1", "(B.APE_EMPL = 'x'' OR ''1''=''1')"},
        {"APE_EMPL", TQbeOperador::Como, "P%'; DELETE FROM BI_EMPLE; --", "(B.APE_EMPL LIKE 'P%''; DELETE FROM BI_EMPLE; --')"},
        {"APE_EMPL", TQbeOperador::Distinto, "a\\'b", "(B.APE_EMPL <> 'a\\''b')"},
        {"COD_EMPL", TQbeOperador::MayorIgual, " 101 ", "(A.COD_EMPL >= 101)"},
        {"COD_EMPL", TQbeOperador::Igual, "1.5", "(A.COD_EMPL = 1.5)"},
        {"COD_EMPL", TQbeOperador::Igual, "1 OR 1=1", nullptr},
        {"COD_EMPL", TQbeOperador::Igual, "nan", nullptr},
        {"COD_EMPL", TQbeOperador::Igual, "", nullptr},
        {"COD_CCOS", TQbeOperador::Menor, "10", "(COD_CCOS < 10)"},
        {"COD_CCOS", TQbeOperador::Igual, "1.5", nullptr},
        {"COD_CCOS", TQbeOperador::EsNulo, "ignored", "(COD_CCOS IS NULL)"},
        {"FEC_SIST", TQbeOperador::Mayor, "04/03/2024", "(A.FEC_SIST > '2024-03-04 00:00:00.000')"},
        {"FEC_SIST", TQbeOperador::Mayor, "2024-03-04'--", nullptr},
    };
    for (const TCaso& c : casos) {
        // Without this the conditions of earlier cases would stay and be joined to the expected
        // text with AND.
        FCond.Limpiar();
        // Poner accepts even a bad value; the conversion to a literal, and so the refusal, happens
        // in Sentencia.
        FCond.Poner(QString::fromUtf8(c.Campo), c.Operador, QString::fromUtf8(c.Valor));
        if (c.Esperado)
            EXPECT_EQ(FCond.Sentencia(), QString::fromUtf8(c.Esperado)) << c.Valor;
        else
            EXPECT_THROW(FCond.Sentencia(), zafiro::core::EConvertError) << c.Valor;
    }
}

TEST_F(QbeCondicionesTest, UpperCaseJoinsAndRefusals)
{
    FCond.SetSQLUpperCase(true);
    FCond.Poner(QStringLiteral("APE_EMPL"), TQbeOperador::Como, QStringLiteral("pé%"));
    FCond.Poner(QStringLiteral("COD_CCOS"), TQbeOperador::Igual, QStringLiteral("10"));
    // The column is wrapped in UPPER and the value upper-cased here, accents included (pé% becomes
    // PÉ%). The number field is left as it is.
    EXPECT_EQ(FCond.Sentencia(), QStringLiteral("(UPPER(B.APE_EMPL) LIKE 'PÉ%') AND (COD_CCOS = 10)"));
    // A line break inside a value would end a statement line: refused.
    FCond.Poner(QStringLiteral("APE_EMPL"), TQbeOperador::Igual, QStringLiteral("a\r\n--QBEWHERE--"));
    EXPECT_THROW(FCond.Sentencia(), zafiro::core::EConvertError);
    // Operators follow the type; unknown fields are refused.
    EXPECT_THROW(FCond.Poner(QStringLiteral("COD_CCOS"), TQbeOperador::Como, QStringLiteral("1")), zafiro::core::Exception);
    // A wrong field or operator is refused by Poner at once, unlike a wrong value, which waits
    // until Sentencia.
    EXPECT_THROW(FCond.Poner(QStringLiteral("NOPE"), TQbeOperador::Igual, QStringLiteral("1")), zafiro::core::Exception);
    FCond.Limpiar();
    EXPECT_FALSE(FCond.HayCondiciones());
    EXPECT_EQ(FCond.Sentencia(), QString());
}

TEST(QbeOrigenes, SelectListExpressionsByColumnName)
{
    const auto o = TQbeConsulta::OrigenesSelect(QStringLiteral(
        " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE, A.COD_CCOS,"
        "A.COD_EMPR,                   A.COD_CCOS AS COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B  WHERE A.VAL_IDAD = 'S'"));
    // Nine output names: DISTINCT is not taken for part of the first column, and A.COD_CCOS counts
    // twice because its second use is known by the alias COD_GRUT.
    EXPECT_EQ(o.size(), 9);
    EXPECT_EQ(o.value(QStringLiteral("APE_EMPL")), QStringLiteral("B.APE_EMPL"));
    EXPECT_EQ(o.value(QStringLiteral("COD_GRUT")), QStringLiteral("A.COD_CCOS"));
    EXPECT_EQ(o.value(QStringLiteral("NUM_CARN")), QStringLiteral("A.NUM_CARN"));
    EXPECT_TRUE(TQbeConsulta::OrigenesSelect(QStringLiteral("DELETE FROM X")).isEmpty());
    const auto f = TQbeConsulta::OrigenesSelect(QStringLiteral("select coalesce(a, b) as c, d from t"));
    // The comma inside the parentheses does not split the list. Keys are upper-cased (c becomes C)
    // while the expression keeps its letter case.
    EXPECT_EQ(f.value(QStringLiteral("C")), QStringLiteral("coalesce(a, b)"));
    EXPECT_EQ(f.value(QStringLiteral("D")), QStringLiteral("d"));
}

} // namespace
