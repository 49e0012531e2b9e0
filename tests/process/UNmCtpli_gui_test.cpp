// The main pre-settlement form on real widgets (offscreen) against a real server, in
// process and as a zafiro-appserver process, on a seeded SQLite or PostgreSQL database.
#include "contracts/GlobalesSesion.h"
#include "library/UGnLibre.h"
#include "contracts/QbeConsulta.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZafiroDBgrid.h"
#include "host/ParametrosHost.h"
#include "monitor/UEstProc.h"
#include "platform/core/DateTime.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataSetTableModel.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/PageControl.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli.h"
#include "process/PropiedadesLote.h"
#include "process/UNmCtpli_Hilo.h"
#include "server/Conciliacion.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zafiro;

namespace {

// Each test runs once per value: EnProceso registers the server inside the test process, Proceso
// starts it as a process of its own. The expectations are the same for both, so a difference
// between the two shows up as a failure of one variant.
enum class TServidor { EnProceso, Proceso };

class UNmCtpliTest : public test::TInvariantFormatTest,
                     public ::testing::WithParamInterface<std::tuple<TServidor, test::TBackend>> {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        ZAFIRO_REQUIRE_BACKEND(Base());
        ASSERT_TRUE(FBase.Disponible());
        core::SetClockForTesting([] { return core::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0); });
        FBase.Sembrar(3, 2);
        if (std::get<0>(GetParam()) == TServidor::EnProceso) {
            server::RegisterInProcessServer(FBase.Location());
        } else {
            FProceso = std::make_unique<test::TProcesoServidor>(FBase.ArgumentosServir());
            FHome.WriteFile(QStringLiteral("Clases.ini"),
                            QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:%1\n").arg(FProceso->Puerto()).toUtf8());
        }
        suite::gStParSrv = QStringLiteral("127.0.0.1");
        suite::gStParUsu = QStringLiteral("ANA");
        suite::gStParPas = test::kClaveAna;
        suite::gStParEmp = QStringLiteral("1");
        suite::gStProtocolo = QStringLiteral("DCOM");
        FDtm = std::make_unique<TDtmNmCtpli>();
        FLibre = std::make_unique<TDtmGnLibre>();
        FForma = std::make_unique<TFrmNmCtpli>(*FDtm, FLibre.get());
        FForma->resize(1100, 660);
        FForma->show();
    }
    void TearDown() override
    {
        FForma.reset();
        FDtm.reset();
        FLibre.reset();
        server::UnregisterInProcessServer();
        core::SetClockForTesting({});
        suite::LimpiarGlobalesSesion();
        TInvariantFormatTest::TearDown();
    }
    static test::TBackend Base() { return std::get<1>(GetParam()); }
    template <typename T>
    T* Control(const char* pNombre)
    {
        T* c = FForma->findChild<T*>(QString::fromLatin1(pNombre));
        EXPECT_NE(c, nullptr) << pNombre;
        return c;
    }
    void Escribir(const char* pEdit, const QString& pStTexto)
    {
        QLineEdit* e = Control<QLineEdit>(pEdit);
        e->selectAll();
        e->insert(pStTexto); // as typing does: textEdited
    }
    void AsignarGrupos()
    {
        for (int e : {101, 102, 103})
            FBase.Sql(QStringLiteral("INSERT INTO NM_EMPGT (COD_EMPR, COD_EMPL, NRO_CONT, COD_GRUT) VALUES (1, ?, '1', 7)"), {double(e)});
    }
    // Lists the employees through the button, with the conditions the dialog hook sets.
    void Listar(std::function<void(suite::TQbeCondiciones&)> pCondiciones = {})
    {
        suite::TDialogoQbeGuard dialogo([&](suite::TQbeCondiciones& c, QWidget*) {
            if (pCondiciones)
                pCondiciones(c);
            return true;
        });
        Control<QPushButton>("ZFDBQbe1")->click();
    }
    QStringList Textos() const
    {
        QStringList r;
        for (const ui::TDialogEntry& e : FCajas->Entries())
            r << e.StText;
        return r;
    }

    test::ScopedSettingsHome FHome;
    test::TBasePrueba FBase{Base()};
    std::unique_ptr<test::TProcesoServidor> FProceso;
    ui::TRecordingDialogs FCajas;
    std::unique_ptr<TDtmNmCtpli> FDtm;
    std::unique_ptr<TDtmGnLibre> FLibre;
    std::unique_ptr<TFrmNmCtpli> FForma;
};

// Nothing is clicked before the first block of checks: that state comes from building the form in
// SetUp alone.
TEST_P(UNmCtpliTest, CreationStartsTheSessionAndTheCompanyChangeSetsTheDefaults)
{
    EXPECT_TRUE(FForma->SesionIniciada());
    EXPECT_EQ(FCajas->Count(), 0) << Textos().join(u'|').toStdString();
    EXPECT_EQ(FForma->windowTitle(), QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Preliquidación de Tiempos"));
    EXPECT_EQ(ui::Application().Tag(), 1);
    EXPECT_EQ(suite::gStNombProg, QStringLiteral("ZNmCtpli"));
    EXPECT_EQ(Control<QLineEdit>("EdtFecInic")->text(), QStringLiteral("01/03/2024"));
    EXPECT_EQ(Control<QLineEdit>("EdtFecFina")->text(), QStringLiteral("31/03/2024"));
    EXPECT_EQ(Control<QLineEdit>("EdtFecPago")->text(), QStringLiteral("31/03/2024"));
    EXPECT_FALSE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));
    EXPECT_EQ(FForma->pgeProceso->ActivePage(), FForma->TbsGrdEmpl);
    EXPECT_TRUE(Control<QCheckBox>("CBVErErrores")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("ChkFiltrargrutr")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("CBValFecFina")->isChecked());
    // Checked but hidden, so the user cannot change it; ValidarCampos still passes it on as
    // gBoValFecFina, which DateValidationMessages checks.
    EXPECT_FALSE(Control<QCheckBox>("CBValFecFina")->isVisible());
    EXPECT_FALSE(Control<QPushButton>("BttTurnos")->isVisible());
    EXPECT_FALSE(Control<QPushButton>("BitBtnErrores")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("BitBtnCancela")->isVisible());
    EXPECT_EQ(Control<QGroupBox>("GbQBEGrid")->title(), QStringLiteral(" Nro. Registros: 0 "));
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), SentenciasNmCtpli::Simple());
    EXPECT_FALSE(FDtm->QryNmCtrre->Active());
    // Compared whole, order included: the list begins with an empty entry, followed by the work
    // group field.
    EXPECT_EQ(FForma->ZFDBQbe1->ExcluirCampos(), (QStringList{QString(), QStringLiteral("COD_GRUT")}));
    EXPECT_EQ(FForma->ZFDBQbe1->Tag(), 1);
    EXPECT_TRUE(FForma->ZFDBQbe1->SQLUpperCase());

    // Another company choice resets what the user typed.
    Escribir("EdtFecInic", QStringLiteral("07/03/2024"));
    // Shows the progress page through the state, so that the company change below has something to
    // hide.
    FForma->Reglas().Estado().BoProgresoVisible = true;
    // Company 1 is already the session's company; choosing it again must still restore the dates
    // and hide the page.
    FForma->ElegirEmpresa(1);
    EXPECT_EQ(Control<QLineEdit>("EdtFecInic")->text(), QStringLiteral("01/03/2024"));
    EXPECT_FALSE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));
}

// Alt and a button's underlined letter press it only when no other button shares the letter.
TEST_P(UNmCtpliTest, EveryShownButtonHasAKeyOfItsOwn)
{
    std::map<int, QString> teclas;
    for (QAbstractButton* b : FForma->findChildren<QAbstractButton*>()) {
        const QKeySequence tecla = QKeySequence::mnemonic(b->text());
        if (!b->isVisible() || tecla.isEmpty())
            continue;
        const auto [otro, nueva] = teclas.emplace(tecla[0].toCombined(), b->text());
        EXPECT_TRUE(nueva) << b->text().toStdString() << " / " << otro->second.toStdString();
    }
    EXPECT_EQ(teclas.size(), 5u) << "C&onsultar, &Aceptar, &Errores, &Cancelar, A&yuda";
}

// The check box swaps the list between two statements, but only if the marks of the period allow
// it. The steps go through a refusal, an accepted change, the way back, an empty period and a date
// that fails to convert.
TEST_P(UNmCtpliTest, WorkGroupCheckMessagesAndStatements)
{
    QCheckBox* filtro = Control<QCheckBox>("ChkFiltrargrutr");
    // No employee has a group yet, so the handler shows its message and takes the check mark away
    // again.
    filtro->click();
    ASSERT_EQ(FCajas->Count(), 1);
    EXPECT_EQ(FCajas->Entries()[0].StText, QStringLiteral("Existen Empleados con Marcaciones en las fechas dadas, que no tienen Asociado "
                                                          "el Grupo de Trabajo.\rFavor Actualizar la Informacion."));
    EXPECT_EQ(FCajas->Entries()[0].StCaption, QStringLiteral("Preliquidación de Tiempos"));
    EXPECT_EQ(FCajas->Entries()[0].Icon, ui::TMsgIcon::Information);
    EXPECT_FALSE(filtro->isChecked());
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), SentenciasNmCtpli::Simple());
    // Creation left one COD_GRUT in the list and the refused click adds another, hence at least
    // two.
    EXPECT_GE(FForma->ZFDBQbe1->ExcluirCampos().count(QStringLiteral("COD_GRUT")), 2); // added again on every call
    EXPECT_EQ(FDtm->QryTemporal->Params().Count(), 4);

    AsignarGrupos();
    FCajas->Clear();
    filtro->click();
    EXPECT_EQ(FCajas->Count(), 0) << Textos().join(u'|').toStdString();
    EXPECT_TRUE(filtro->isChecked());
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), SentenciasNmCtpli::GrupoTrabajo());
    // With the filter on, the work group may be queried, so nothing is excluded any more.
    EXPECT_TRUE(FForma->ZFDBQbe1->ExcluirCampos().isEmpty());
    Listar();
    // Fatal on failure, because the next lines read a field of the current row.
    ASSERT_EQ(FDtm->QryNmCtrre->RecordCount(), 3);
    EXPECT_EQ(FDtm->QryNmCtrre->FieldByName(QStringLiteral("COD_GRUT")).AsInteger(), 7);
    EXPECT_EQ(FDtm->QryNmCtrre->FieldByName(QStringLiteral("COD_GRUT")).DisplayLabel(), QStringLiteral("Grupo Trabajo"));
    filtro->click();
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), SentenciasNmCtpli::Simple());
    // Exactly one entry this time, since switching the filter on had emptied the list.
    EXPECT_EQ(FForma->ZFDBQbe1->ExcluirCampos(), QStringList{QStringLiteral("COD_GRUT")});

    // A period without pending marks.
    Escribir("EdtFecInic", QStringLiteral("01/01/2025"));
    Escribir("EdtFecFina", QStringLiteral("31/01/2025"));
    filtro->click();
    // The boxes were cleared before the filter was accepted, so this message has to be the only
    // one since then.
    EXPECT_EQ(Textos(), QStringList{QStringLiteral("No Existen Marcaciones en las fechas dadas.")});
    EXPECT_FALSE(filtro->isChecked());
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), SentenciasNmCtpli::Simple());

    // A date that does not convert reaches the exception display; the box keeps its state.
    FCajas->Clear();
    // Well formed, but February 2024 has 29 days, so the conversion fails rather than the format.
    Escribir("EdtFecInic", QStringLiteral("31/02/2024"));
    filtro->click();
    ASSERT_EQ(FCajas->Count(), 1);
    EXPECT_EQ(FCajas->Entries()[0].Icon, ui::TMsgIcon::Error);
    // The click had already checked the box when the conversion failed, and the handler did not
    // get as far as unchecking it.
    EXPECT_TRUE(filtro->isChecked());
}

// Listing with the button has to update the query, the grid, the count in the title and the Accept
// button together; an empty result disables Accept and a later match enables it again.
TEST_P(UNmCtpliTest, TheListFillsTheGridTheCountAndEnablesAccept)
{
    Listar();
    ASSERT_TRUE(FDtm->QryNmCtrre->Active());
    EXPECT_EQ(FDtm->QryNmCtrre->RecordCount(), 3);
    EXPECT_EQ(Control<QGroupBox>("GbQBEGrid")->title(), QStringLiteral(" Nro. Registros: 3 "));
    EXPECT_TRUE(Control<QPushButton>("BitBtnAcepta")->isEnabled());
    suite::TZafiroDBgrid* grid = Control<suite::TZafiroDBgrid>("ZafiroDBgrid1");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Columns are looked up by field name, so the test does not depend on their order in the
    // statement.
    const int apellidos = grid->Modelo().ColumnOf(QStringLiteral("APE_EMPL"));
    EXPECT_EQ(grid->model()->headerData(apellidos, Qt::Horizontal).toString(), QStringLiteral("Apellidos"));
    EXPECT_TRUE(grid->isColumnHidden(grid->Modelo().ColumnOf(QStringLiteral("COD_GRUT"))));
    // The start date box reaches the statement as the FECINIC parameter; the values are compared
    // as the numbers behind the dates.
    EXPECT_EQ(double(FDtm->QryNmCtrre->Params().ParamByName(QStringLiteral("FECINIC")).AsDateTime()), double(core::EncodeDate(2024, 3, 1)));

    // A hostile value stays a value: nothing matches, nothing else runs.
    Listar([](suite::TQbeCondiciones& c) { c.Poner(QStringLiteral("APE_EMPL"), suite::TQbeOperador::Igual, QStringLiteral("x' OR '1'='1")); });
    EXPECT_EQ(FDtm->QryNmCtrre->RecordCount(), 0);
    EXPECT_EQ(Control<QGroupBox>("GbQBEGrid")->title(), QStringLiteral(" Nro. Registros: 0 "));
    EXPECT_FALSE(Control<QPushButton>("BitBtnAcepta")->isEnabled());
    // The typed x' OR '1'='1 is upper-cased and each quote in it is doubled, giving X'' OR
    // ''1''=''1 between the outer quotes. The database thus compares a single text and never sees
    // an OR of its own.
    EXPECT_TRUE(FDtm->QryNmCtrre->CommandText().contains(QStringLiteral("(UPPER(B.APE_EMPL) = 'X'' OR ''1''=''1')")));
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE")).toInt(), 8);

    // The user's % acts as a wildcard with Como, and lower-case typing matches because text and
    // column are both upper-cased.
    Listar([](suite::TQbeCondiciones& c) { c.Poner(QStringLiteral("APE_EMPL"), suite::TQbeOperador::Como, QStringLiteral("apellido 10%")); });
    EXPECT_EQ(FDtm->QryNmCtrre->RecordCount(), 3);
    EXPECT_TRUE(Control<QPushButton>("BitBtnAcepta")->isEnabled());
}

TEST_P(UNmCtpliTest, DateValidationMessages)
{
    struct TCaso {
        const char* Edit;
        const char* Mensaje;
    };
    const TCaso casos[] = {{"EdtFecInic", "Formato de Fecha Inicial No Válido"},
                           {"EdtFecFina", "Formato de Fecha Final No Válido"},
                           {"EdtFecPago", "Formato de Fecha Pago No Válido"}};
    Control<QCheckBox>("ChKActCalendario")->click();
    for (const TCaso& c : casos) {
        Escribir(c.Edit, QStringLiteral("32/13/2024"));
        FCajas->Clear();
        gSmMaxHilos = 9;
        Control<QPushButton>("BitBtnAcepta")->click();
        ASSERT_EQ(FCajas->Count(), 1) << c.Edit;
        EXPECT_EQ(FCajas->Entries()[0].StText, QString::fromUtf8(c.Mensaje));
        EXPECT_EQ(FCajas->Entries()[0].Icon, ui::TMsgIcon::Error);
        EXPECT_EQ(gSmMaxHilos, 9); // the run did not start
        EXPECT_TRUE(FDtm->gBoActCalendario);
        Escribir(c.Edit, QStringLiteral("15/03/2024"));
    }
    // "Consultar" says which date does not convert, and lists nothing: before, it quietly
    // listed with the previous period's dates.
    for (const TCaso& c : {casos[0], casos[1]}) {
        Escribir(c.Edit, QStringLiteral("32/13/2024"));
        FCajas->Clear();
        Listar();
        ASSERT_EQ(FCajas->Count(), 1) << c.Edit;
        EXPECT_EQ(FCajas->Entries()[0].StText, QString::fromUtf8(c.Mensaje));
        EXPECT_EQ(FCajas->Entries()[0].Icon, ui::TMsgIcon::Error);
        EXPECT_FALSE(FDtm->QryNmCtrre->Active()) << c.Edit;
        Escribir(c.Edit, QStringLiteral("15/03/2024"));
    }
    // The dates converted before the failure keep their values; a start after the end passes.
    Escribir("EdtFecInic", QStringLiteral("20/03/2024"));
    Escribir("EdtFecFina", QStringLiteral("10/03/2024"));
    EXPECT_TRUE(FForma->Reglas().ValidarCampos());
    EXPECT_EQ(double(FDtm->gDtFecInic), double(core::EncodeDate(2024, 3, 20)));
    EXPECT_EQ(double(FDtm->gDtFecFina), double(core::EncodeDate(2024, 3, 10)));
    EXPECT_EQ(double(FDtm->gDtFecPago), double(core::EncodeDate(2024, 3, 15)));
    EXPECT_TRUE(FDtm->gBoVerErrores);
    EXPECT_TRUE(FDtm->gBoValFecFina);
}

TEST_P(UNmCtpliTest, MaximumThreadsFromTheProgramRow)
{
    // The stored number is held between 1 and 20: 35 comes down to 20, 0 and -3 go up to 1, while
    // 4 and 20 stay as they are. NULL counts as 1.
    const std::pair<const char*, int> casos[] = {{"35", 20}, {"0", 1}, {"-3", 1}, {"4", 4}, {"20", 20}, {"NULL", 1}};
    for (const auto& [valor, esperado] : casos) {
        // The value is placed in the statement text instead of being bound, so that NULL arrives
        // as the SQL keyword.
        FBase.Sql(QStringLiteral("UPDATE GN_PROGR SET TIP_DOCU = %1 WHERE COD_PROG = 'ZNmCtpli'").arg(QString::fromLatin1(valor)));
        // Zero lies outside the allowed range, so a value left over from the previous case cannot
        // pass for a result.
        gSmMaxHilos = 0;
        EXPECT_TRUE(FForma->Reglas().ValidarCampos());
        EXPECT_EQ(gSmMaxHilos, esperado) << valor;
    }
    // With no program row at all the count also falls back to 1.
    FBase.Sql(QStringLiteral("DELETE FROM GN_PROGR"));
    gSmMaxHilos = 0;
    EXPECT_TRUE(FForma->Reglas().ValidarCampos());
    EXPECT_EQ(gSmMaxHilos, 1);
}

TEST_P(UNmCtpliTest, AcceptRunsThePreSettlementOfTheList)
{
    Listar();
    ASSERT_EQ(FDtm->QryNmCtrre->RecordCount(), 3);
    FCajas->Clear();
    Control<QPushButton>("BitBtnAcepta")->click();
    // Fatal on failure, because last() must not be called on an empty list.
    ASSERT_FALSE(Textos().isEmpty());
    // Accept reaches the run through the form's binding and the run reaches its closing
    // message; what the server settles is the run's own tests' business.
    EXPECT_TRUE(Textos().last().startsWith(QStringLiteral("Proceso terminado"))) << Textos().join(u'|').toStdString();
    EXPECT_TRUE(Control<QPushButton>("BitBtnAcepta")->isEnabled());
}

TEST_P(UNmCtpliTest, AcceptSettlesThePeriodAndTheErrorButtonShowsTheReport)
{
    // The worker threads reach the module's remote data module, as the load names it.
    suite::gStServerGUID = QString::fromUtf16(IdentidadesNmCtpli::kServerGUID);
    suite::gStServerName = QString::fromUtf16(IdentidadesNmCtpli::kServerName);
    FHome.WriteFile(QStringLiteral("zafiro.ini"),
                    QByteArrayLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\nIntervaloVigilanciaMs=1000\n"));
    const auto pendientes = [&] {
        return FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt();
    };
    QPushButton* acepta = Control<QPushButton>("BitBtnAcepta");
    QPushButton* errores = Control<QPushButton>("BitBtnErrores");
    const QString lista = FDtm->QryNmCtrre->CommandText();
    const int excepciones = ui::Application().ExceptionCount();
    Listar();
    ASSERT_EQ(pendientes(), 6);
    FCajas->Clear();
    acepta->click();
    ASSERT_GE(FCajas->Count(), 2) << Textos().join(u'|').toStdString();
    EXPECT_TRUE(FCajas->Entries()[0].StText.startsWith(QStringLiteral("Podrá consultar el estado del proceso")));
    EXPECT_TRUE(FCajas->Entries().back().StText.startsWith(QStringLiteral("Proceso terminado Exitosamente.")))
        << Textos().join(u'|').toStdString();
    EXPECT_EQ(pendientes(), 0);
    EXPECT_TRUE(acepta->isEnabled());
    EXPECT_FALSE(errores->isEnabled());
    EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), lista);
    EXPECT_EQ(ui::Application().ExceptionCount(), excepciones);
    const server::TConciliacion c = server::TConciliacion::DeFila(FForma->property(kPropConciliacion).toString());
    EXPECT_EQ(c.InListadas, 6);
    EXPECT_EQ(c.InLiquidadas, 6);
    // After the closing message the progress tab keeps the outcome: the period, the
    // company and the server's reconciliation, line for line as the server writes it.
    EXPECT_TRUE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));
    EXPECT_EQ(FForma->pgeProceso->ActivePage(), FForma->TbsGrdProgreso);
    const QStringList lineas = FForma->property(kPropConciliacionLineas).toStringList();
    EXPECT_EQ(lineas, (QStringList{QStringLiteral("Periodo: 01/03/2024 a 31/03/2024, pago 31/03/2024"),
                                   QStringLiteral("Empresa: 1 - Empresa Uno")}
                       + c.Lineas()));
    auto* desenlace = FForma->TbsGrdProgreso->findChild<QGroupBox*>(QStringLiteral("GbConciliacion"));
    ASSERT_NE(desenlace, nullptr);
    EXPECT_TRUE(desenlace->isVisible());
    QStringList vistos;
    for (const QLabel* l : desenlace->findChildren<QLabel*>())
        vistos << l->text().trimmed();
    EXPECT_TRUE(vistos.contains(QStringLiteral("Marcaciones liquidadas"))) << vistos.join(u'|').toStdString();
    EXPECT_TRUE(vistos.contains(QStringLiteral("sin hora de salida"))) << vistos.join(u'|').toStdString();
    // Until the next list.
    Listar();
    EXPECT_FALSE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));

    // A mark whose exit comes before its entry is logged: the run ends with errors, the
    // button is enabled (and stays so when the list refreshes), and it prepares the report.
    FBase.Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                             " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, 99, 102, '1', 'C102', 10, 1, ?, ?, ?, 'S', 'N')"),
              {FBase.Fecha(2024, 3, 12), FBase.Fecha(2024, 3, 12, 17), FBase.Fecha(2024, 3, 12, 8)});
    Listar();
    FCajas->Clear();
    acepta->click();
    ASSERT_FALSE(FCajas->Entries().empty());
    EXPECT_TRUE(FCajas->Entries().back().StText.startsWith(QStringLiteral("Proceso terminado con Errores.")))
        << Textos().join(u'|').toStdString();
    EXPECT_TRUE(errores->isEnabled());
    Listar();
    EXPECT_TRUE(errores->isEnabled());
    std::shared_ptr<const report::TPreparedReport> reporte;
    {
        report::TScopedPreviewHandler vista([&](std::shared_ptr<const report::TPreparedReport> r) { reporte = std::move(r); });
        errores->click();
    }
    ASSERT_NE(reporte, nullptr);
    EXPECT_GT(reporte->PageCount(), 0);
    EXPECT_EQ(ui::Application().ExceptionCount(), excepciones);
    EXPECT_EQ(FLibre->gSmCodigoEmpresa, 1);
    // Its summary is the last run's: its period and the reconciliation it read.
    EXPECT_EQ(FLibre->gStRptConciliacion, FForma->property(kPropConciliacion).toString());
    const QString texto = report::TextLines(*reporte, report::DefaultExportSettings().Text).join(QLatin1Char('\n'));
    EXPECT_TRUE(texto.contains(QStringLiteral("del 01/03/2024 al 31/03/2024"))) << texto.left(2000).toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Marcaciones liquidadas"))) << texto.left(2000).toStdString();

    LiberarEstadoProceso();
    LimpiarHilos(20);
}

INSTANTIATE_TEST_SUITE_P(Servidores, UNmCtpliTest,
                         ::testing::Combine(::testing::Values(TServidor::EnProceso, TServidor::Proceso),
                                            ::testing::Values(test::TBackend::SQLite, test::TBackend::PG)),
                         [](const ::testing::TestParamInfo<UNmCtpliTest::ParamType>& p) {
                             const bool enProceso = std::get<0>(p.param) == TServidor::EnProceso;
                             return std::string(enProceso ? "EnProceso" : "Proceso")
                                    + (std::get<1>(p.param) == test::TBackend::SQLite ? "Sqlite" : "Postgres");
                         });

} // namespace
