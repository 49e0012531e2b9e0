// The query-by-example button's logic against a real in-process server on a seeded
// SQLite database: conditions at the marker, parameters asked for before the open, and
// hostile values that stay values.
#include "contracts/QbeConsulta.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/DateTime.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::suite;
using core::Variant;

namespace {

class QbeConsultaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBase.Sembrar(3, 2);
        // A hostile surname, to be found only as the value it is.
        FBase.Sql(QStringLiteral("UPDATE BI_EMPLE SET APE_EMPL = ? WHERE COD_EMPL = 102"), {QStringLiteral("O'Brien' OR '1'='1")});
        // Must come before Open, which looks for the server by its name.
        server::RegisterInProcessServer(FBase.Location());
        FConexion.SetServerName(QStringLiteral("ZNmCtpli.ZNmCtpliDmr"));
        FConexion.Open();
        // The server checks the session before each method other than the logins and the bridge's
        // greeting, so no query works until this is done.
        test::IniciarSesion(FConexion);
        FQry.SetName(QStringLiteral("QryNmCtrre"));
        FQry.SetRemoteServer(&FConexion);
        FQry.SetProviderName(QStringLiteral("DtsPNmCtrre"));
        FQry.SetCommandText(test::SentenciaEmpleados());
        // As the form declares them: offered before the first open.
        FQry.CamposPersistentes() = {{QStringLiteral("COD_EMPL"), data::TFieldType::ftFloat},
                                     {QStringLiteral("APE_EMPL"), data::TFieldType::ftString, 40, QStringLiteral("Apellidos")}};
        FQbe.SetDataset(&FQry);
        // Makes text comparisons ignore letter case, on which the search for "nombre 10%" below
        // relies.
        FQbe.SetSQLUpperCase(true);
        // Fills the two dates that the statement needs and counts its own calls, so FInSetup tells
        // how many queries got as far as their parameters.
        FQbe.OnSetupParametros = [this](QObject*) {
            ++FInSetup;
            FQry.Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(core::EncodeDate(2024, 3, 1));
            FQry.Params().ParamByName(QStringLiteral("FECFINA")).SetAsDateTime(core::EncodeDate(2024, 3, 31));
        };
        FQbe.Inicializar(true);
    }
    // Runs before the members are destroyed, so the registration goes while FConexion and FQry
    // still exist.
    void TearDown() override { server::UnregisterInProcessServer(); }

    test::ScopedSettingsHome FHome;
    test::TBasePrueba FBase{test::TBackend::SQLite};
    SDCOMConnection FConexion;
    SClientDataSet FQry;
    TQbeConsulta FQbe;
    int FInSetup = 0;
};

TEST_F(QbeConsultaTest, WithoutConditionsTheStatementRunsAsItIs)
{
    FQbe.Kquery();
    EXPECT_EQ(FInSetup, 1);
    // With no conditions the text is not touched at all, so the marker stays in it.
    EXPECT_EQ(FQry.CommandText(), test::SentenciaEmpleados());
    EXPECT_EQ(FQry.RecordCount(), 3);
    EXPECT_TRUE(FQbe.Auditado());
}

TEST_F(QbeConsultaTest, ConditionsGoAtTheMarkerAndTheBaseIsKept)
{
    // Of the employees 101, 102 and 103 this keeps two.
    FQbe.Condiciones().Poner(QStringLiteral("COD_EMPL"), TQbeOperador::MayorIgual, QStringLiteral("102"));
    FQbe.Kquery();
    EXPECT_EQ(FQry.RecordCount(), 2);
    // The condition takes the marker's place, with an AND in front and the rest of the WHERE
    // clause after it.
    EXPECT_TRUE(FQry.CommandText().contains(QStringLiteral("\r\n AND (A.COD_EMPL >= 102) \r\n AND 1=1 ")));
    EXPECT_FALSE(FQry.CommandText().contains(QString::fromUtf16(kMarcaQbe)));
    // A second query starts again from the statement with the marker.
    FQbe.Condiciones().Poner(QStringLiteral("COD_EMPL"), TQbeOperador::Igual, QStringLiteral("101"));
    FQbe.Kquery();
    EXPECT_EQ(FQry.RecordCount(), 1);
    EXPECT_TRUE(FQry.CommandText().contains(QStringLiteral(" AND (A.COD_EMPL = 101) ")));
    // Poner on a field that already has a condition replaces it; otherwise both limits would
    // appear here.
    EXPECT_FALSE(FQry.CommandText().contains(QStringLiteral(">= 102")));
    // Inicializar forgets the conditions.
    FQbe.Inicializar(false);
    FQbe.Kquery();
    EXPECT_EQ(FQry.RecordCount(), 3);
}

TEST_F(QbeConsultaTest, AHostileValueStaysAValue)
{
    const QString hostil = QStringLiteral("O'Brien' OR '1'='1");
    FQbe.Condiciones().Poner(QStringLiteral("APE_EMPL"), TQbeOperador::Igual, QStringLiteral("x' OR '1'='1"));
    FQbe.Kquery();
    // Had the quote ended the literal, OR '1'='1' would have let rows through; zero rows shows
    // that the whole text was compared as a surname.
    EXPECT_EQ(FQry.RecordCount(), 0);
    FQbe.Condiciones().Poner(QStringLiteral("APE_EMPL"), TQbeOperador::Igual, hostil);
    FQbe.Kquery();
    // The surname stored by SetUp contains quotes and an OR as well, and is found only when each
    // character arrives unchanged apart from letter case.
    ASSERT_EQ(FQry.RecordCount(), 1);
    EXPECT_EQ(FQry.FieldByName(QStringLiteral("COD_EMPL")).AsFloat(), 102.0);
    FQbe.Condiciones().Poner(QStringLiteral("APE_EMPL"), TQbeOperador::Igual, QStringLiteral("'; DELETE FROM NM_CTRRE; --"));
    FQbe.Kquery();
    EXPECT_EQ(FQry.RecordCount(), 0);
    // Read through FBase and not through the client's session, to show that the DELETE inside the
    // value never ran.
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")).toInt(), 8);
    // A number field takes only numbers.
    FQbe.Condiciones().Limpiar();
    FQbe.Condiciones().Poner(QStringLiteral("COD_EMPL"), TQbeOperador::Igual, QStringLiteral("101 OR 1=1"));
    EXPECT_THROW(FQbe.Kquery(), core::EConvertError);
}

TEST_F(QbeConsultaTest, ExcludedFieldsAndTheDialogHook)
{
    FQbe.Kquery(); // the fields exist now
    // Names are matched in any letter case, so cod_grut removes COD_GRUT; the empty entry excludes
    // nothing.
    FQbe.ExcluirCampos() = QStringList{QString(), QStringLiteral("cod_grut")};
    QStringList ofrecidos;
    TDialogoQbeGuard guard([&](TQbeCondiciones& c, QWidget*) {
        for (const TQbeCampo& campo : c.Campos())
            ofrecidos << campo.StCampo;
        c.Poner(QStringLiteral("NOM_EMPL"), TQbeOperador::Como, QStringLiteral("nombre 10%"));
        return true;
    });
    EXPECT_TRUE(FQbe.Preguntar());
    EXPECT_FALSE(ofrecidos.contains(QStringLiteral("COD_GRUT")));
    EXPECT_TRUE(ofrecidos.contains(QStringLiteral("NOM_EMPL")));
    // SetUp declared only two fields, so the eight offered here come from the result opened by the
    // first Kquery.
    EXPECT_EQ(ofrecidos.size(), 8);
    EXPECT_EQ(FQry.RecordCount(), 3); // "Nombre 101".."103", upper-cased on both sides
    // One call for the Kquery at the top and one for the query that Preguntar ran after the dialog
    // returned true.
    EXPECT_EQ(FInSetup, 2);

    // A dialog that is cancelled runs nothing.
    TDialogoQbeGuard cancela([](TQbeCondiciones&, QWidget*) { return false; });
    EXPECT_FALSE(FQbe.Preguntar());
    EXPECT_EQ(FInSetup, 2);
}

TEST_F(QbeConsultaTest, ConditionsNeedTheMarker)
{
    // The new text has no marker but keeps the names FECINIC and FECFINA, which the setup handler
    // looks up on each run.
    FQry.SetCommandText(QStringLiteral("SELECT A.COD_EMPL FROM NM_CTRRE A WHERE A.FEC_SIST >= :FECINIC AND A.FEC_SIST <= :FECFINA"));
    FQbe.Kquery(); // runs as it is
    EXPECT_EQ(FQry.RecordCount(), 6); // the session's company only
    FQbe.Condiciones().Poner(QStringLiteral("COD_EMPL"), TQbeOperador::Igual, QStringLiteral("101"));
    // A condition with no place to go is an error; running the statement without it would show
    // rows the user meant to leave out.
    EXPECT_THROW(FQbe.Kquery(), core::Exception);
}

} // namespace
