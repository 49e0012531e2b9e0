// The lookup dialog on screen (offscreen): its controls bind both ways to its rules, and
// showing it runs a real provider through its query-by-example button.
#include "Captura_test.h"

#include "contracts/SDCOMConnection.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZNavegador.h"
#include "contracts/ZafiroDBgrid.h"
#include "contracts/ZfCmbCodigo.h"
#include "lookup/DLLUFORM.h"
#include "platform/data/DataSetTableModel.h"
#include "platform/remote/ClassRegistry.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace captura::test;
using zafiro::suite::TZafiroDBgrid;
using zafiro::suite::TZfCmbCodigo;

namespace {

// Builds the real TCaptura offscreen and works it with simulated keys and clicks, checking that
// widgets, rules and data set agree. The employees are loaded straight into CdsTmp before the
// dialog is shown, and a guard answers the query-by-example, so no person or provider is needed.
// Modal runs queue their clicks before exec(), and the outcome is read from its result, from
// Valores and from gBoDobleClick.
class CapturaGui : public CapturaFixture {
protected:
    void SetUp() override
    {
        CapturaFixture::SetUp();
        // Fixed before the dialog exists, so the version label does not depend on today's date.
        zafiro::core::SetClockForTesting([] { return zafiro::core::EncodeDate(2013, 5, 2); });
        Forma = std::make_unique<TCaptura>();
    }
    void TearDown() override
    {
        // The dialog goes before the clock and the globals are reset. A derived fixture may have
        // released it already; a second reset does nothing.
        Forma.reset();
        zafiro::core::SetClockForTesting({});
        CapturaFixture::TearDown();
    }
    template <typename T>
    T* Control(const char* pNombre)
    {
        auto* control = Forma->findChild<T*>(QString::fromLatin1(pNombre));
        // An EXPECT, since an ASSERT cannot leave a function that returns a value. The test goes
        // on with a null pointer after reporting the name.
        EXPECT_NE(control, nullptr) << pNombre;
        return control;
    }
    // Shows the dialog on the employees already loaded; the query-by-example is
    // dismissed, so nothing asks the provider.
    void MostrarSobreEmpleados(bool pBoVacia = false)
    {
        // The rows must be there before show(), which fills the chooser from their fields. Loading
        // also empties the provider name.
        AbrirConsulta(Forma->CdsTmp(), pBoVacia);
        Forma->Reglas().SetAbrir(false);
        Forma->show();
    }
    // Chooses a column as a user does, with the keyboard.
    void ElegirColumna(int pInIndice)
    {
        auto* combo = Control<TZfCmbCodigo>("CmbCampos");
        combo->setFocus();
        // Goes down or up from wherever the chooser stands. The index must be a position in the
        // list, since the loops end only on reaching it.
        while (combo->ItemIndex() < pInIndice)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->ItemIndex() > pInIndice)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    int Codigo() { return Forma->CdsTmp().FieldByName("COD_EMPL").AsInteger(); }
    int FilaDelGrid() { return Control<TZafiroDBgrid>("DBGrid1")->Modelo().CurrentRow(); }
    QPoint CentroDeFila(int pInFila)
    {
        auto* grid = Control<TZafiroDBgrid>("DBGrid1");
        // In viewport coordinates, so clicks at this point go to grid->viewport() and not to the
        // grid.
        return grid->visualRect(grid->model()->index(pInFila, 0)).center();
    }

    // The query-by-example is answered without a person: dismissed unless told otherwise.
    int Qbes = 0;
    // Read when the query-by-example opens, so a test that wants it accepted sets this before
    // show().
    bool QbeAcepta = false;
    // A member initialiser, so the answer is in place before SetUp builds the dialog; declared
    // before Forma, it also outlives it.
    zafiro::suite::TDialogoQbeGuard Qbe{[this](zafiro::suite::TQbeCondiciones&, QWidget*) {
        ++Qbes;
        return QbeAcepta;
    }};
    std::unique_ptr<TCaptura> Forma;
};

} // namespace

TEST_F(CapturaGui, ShowsItsControlsWithTheirCaptions)
{
    EXPECT_EQ(Forma->objectName(), "Captura");
    EXPECT_EQ(Forma->windowTitle(), ";");
    EXPECT_EQ(Forma->size(), QSize(721, 409));
    EXPECT_EQ(Control<TZfCmbCodigo>("CmbCampos")->DropDownCount(), 15);
    // Looking them up is the check: Control reports a name that is not found.
    for (const char* nombre : {"edtBusqueda", "edtValor"})
        Control<QLineEdit>(nombre);
    EXPECT_TRUE(Control<QToolButton>("SpeedButton1")->autoRaise());
    auto* grid = Control<TZafiroDBgrid>("DBGrid1");
    EXPECT_EQ(grid->ColorFilaA(), zafiro::ui::clWhite);
    EXPECT_EQ(grid->ColorFilaB(), zafiro::ui::clInfoBk);
    EXPECT_FALSE(grid->verticalHeader()->isHidden()) << "row indicator";
    EXPECT_TRUE(grid->showGrid());
    // The navigator shares the rules' data source, so moving with it moves the row that would be
    // accepted.
    EXPECT_EQ(Control<zafiro::suite::TZNavegador>("ZNavegador1")->DataSource(), &Forma->Reglas().Datos1());
    auto* aceptar = Control<QPushButton>("BitBtnAceptar");
    EXPECT_EQ(aceptar->text(), "Aceptar");
    EXPECT_TRUE(aceptar->isDefault());
    EXPECT_FALSE(aceptar->isEnabled()) << "no result yet";
    EXPECT_EQ(Control<QPushButton>("BitBtn2")->text(), "Cancelar");
    EXPECT_EQ(Control<QPushButton>("BitBtn3")->text(), "Ayuda");
    auto* qbe = Control<zafiro::suite::TZFDBQbe>("ZFDBQbe1");
    // The trailing blanks are part of the caption.
    EXPECT_EQ(qbe->text(), "Query     ");
    EXPECT_EQ(qbe->toolTip(), "Query By Example");
    EXPECT_FALSE(qbe->PermiteFiltro());
    EXPECT_TRUE(qbe->Refrescar());
    EXPECT_TRUE(qbe->SQLUpperCase());
    EXPECT_EQ(qbe->DataSet(), &Forma->CdsTmp());
    EXPECT_EQ(Control<QLabel>("ImgLogo")->toolTip(), "Acerca de Zafiro");
    // Checked on a fresh dialog, as AbrirConsulta empties this name.
    EXPECT_EQ(Forma->CdsTmp().ProviderName(), "DtsPTemporal");
}

TEST_F(CapturaGui, ShowingFillsTheChooserAndTheVersionAndFollowsTheRows)
{
    // Set before showing, which is when titles are applied.
    gSlTitulos = {"Código", "Nombre", "Ingreso"};
    MostrarSobreEmpleados();
    EXPECT_EQ(Qbes, 1) << "not Abrir: the query-by-example first";
    EXPECT_EQ(Control<QLabel>("LblVersion")->text(), "Versión 13.0 2013");
    EXPECT_FALSE(Control<zafiro::suite::TZFDBQbe>("ZFDBQbe1")->isFlat());
    auto* combo = Control<TZfCmbCodigo>("CmbCampos");
    EXPECT_EQ(combo->Items(), QStringList({"Código", "Nombre", "Ingreso"}));
    EXPECT_EQ(combo->CodigoActual(), "COD_EMPL");
    EXPECT_TRUE(Control<QPushButton>("BitBtnAceptar")->isEnabled());
    // The result is replaced while the dialog is open; the button must follow without another
    // show.
    AbrirConsulta(Forma->CdsTmp(), true);
    EXPECT_FALSE(Control<QPushButton>("BitBtnAceptar")->isEnabled()) << "an empty result";
    AbrirConsulta(Forma->CdsTmp());
    EXPECT_TRUE(Control<QPushButton>("BitBtnAceptar")->isEnabled());
    // Sections count from 0, so 1 is NOM_EMPL.
    EXPECT_EQ(Control<TZafiroDBgrid>("DBGrid1")->model()->headerData(1, Qt::Horizontal).toString(), "Nombre");
}

TEST_F(CapturaGui, TypingSearchesTheChosenColumnAndALetterInANumericColumnIsTakenOut)
{
    MostrarSobreEmpleados();
    auto* busqueda = Control<QLineEdit>("edtBusqueda");
    auto* valor = Control<QLineEdit>("edtValor");
    ElegirColumna(1); // NOM_EMPL
    // "pe" stops at pedro gómez, code 20, on grid row 1 counting from 0; the further "p" makes
    // "pep" and moves on to Pepa Ruiz.
    QTest::keyClicks(busqueda, "pe");
    EXPECT_EQ(Codigo(), 20);
    EXPECT_EQ(FilaDelGrid(), 1) << "the grid follows";
    QTest::keyClicks(busqueda, "p");
    EXPECT_EQ(Codigo(), 30);

    ElegirColumna(0); // COD_EMPL
    EXPECT_TRUE(busqueda->text().isEmpty()) << "choosing a column clears the boxes";
    QTest::keyClicks(busqueda, "40");
    EXPECT_EQ(Codigo(), 40);
    // Typing here reaches the rules but does not search: the row stays at 40 until the button is
    // clicked.
    QTest::keyClicks(valor, "10");
    EXPECT_EQ(Forma->Reglas().Valor(), "10");
    // The refusal travels back to the widgets: the search box returns to "40" and the value box is
    // emptied.
    QTest::keyClicks(busqueda, "a");
    EXPECT_EQ(busqueda->text(), "40");
    EXPECT_TRUE(valor->text().isEmpty());
    EXPECT_EQ(Codigo(), 40);

    // Search by value.
    QTest::keyClicks(valor, "20");
    QTest::mouseClick(Control<QToolButton>("SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(busqueda->text(), "20");
    // The text that stood in the search box before "20" replaced it.
    EXPECT_EQ(gStUltimaBusqueda, "40");
    EXPECT_EQ(Codigo(), 20);
    EXPECT_TRUE(Dialogos->Entries().empty());
}

TEST_F(CapturaGui, AcceptClosesWithOkEvenAfterADefinitionError)
{
    struct TCaso {
        QStringList Variables;
        QStringList Valores;
        QStringList Mensajes;
    };
    for (const TCaso& caso : {TCaso{{"nom_empl"}, {"pedro gómez"}, {}},
                              TCaso{{"COD_EMPL", ""}, {"20"}, {"[Error en VARIABLES][Linea (2) vacia ]"}}}) {
        Dialogos->Clear();
        MostrarSobreEmpleados();
        // From the first row to the second, pedro gómez, code 20.
        Forma->CdsTmp().Next();
        Forma->Reglas().Variables() = caso.Variables;
        // Acceptance appends, so the values of the first pass would otherwise show up in the
        // second.
        Forma->Reglas().Valores().clear();
        // exec() blocks until the dialog closes, so the click is queued first and delivered once
        // its event loop runs.
        QTimer::singleShot(0, Forma.get(), [this] { QTest::mouseClick(Control<QPushButton>("BitBtnAceptar"), Qt::LeftButton); });
        EXPECT_EQ(Forma->exec(), QDialog::Accepted);
        EXPECT_EQ(Forma->Reglas().Valores(), caso.Valores);
        EXPECT_EQ(Mensajes(), caso.Mensajes);
        // Set by the double-click and not by the button, which lets a caller tell the two apart.
        EXPECT_FALSE(gBoDobleClick);
    }
}

TEST_F(CapturaGui, DoubleClickOnARowPicksItAndOnAnEmptyGridDoesNothing)
{
    MostrarSobreEmpleados(true);
    Forma->Reglas().Variables() = {"COD_EMPL"};
    auto* grid = Control<TZafiroDBgrid>("DBGrid1");
    // A fixed point near the top left corner, as an empty grid has no row to aim at.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(Forma->isVisible());
    EXPECT_FALSE(gBoDobleClick);
    EXPECT_TRUE(Forma->Reglas().Valores().isEmpty());

    AbrirConsulta(Forma->CdsTmp());
    QTimer::singleShot(0, Forma.get(), [&] {
        // Row 2 counts from 0, so it is Pepa Ruiz, code 30. The single click makes it current
        // before the double-click accepts it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CentroDeFila(2));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CentroDeFila(2));
    });
    // Cancel gives the same result, so a caller has to look at gBoDobleClick to know that a row
    // was picked.
    EXPECT_EQ(Forma->exec(), QDialog::Rejected) << "a double-click closes as Cancel does";
    EXPECT_TRUE(gBoDobleClick);
    EXPECT_EQ(Forma->Reglas().Valores(), QStringList({"30"}));
}

TEST_F(CapturaGui, CancelClosesWithoutValues)
{
    MostrarSobreEmpleados();
    // Named so that a wrong acceptance would show up as "10" in the values.
    Forma->Reglas().Variables() = {"COD_EMPL"};
    QTimer::singleShot(0, Forma.get(), [this] { QTest::mouseClick(Control<QPushButton>("BitBtn2"), Qt::LeftButton); });
    EXPECT_EQ(Forma->exec(), QDialog::Rejected);
    EXPECT_TRUE(Forma->Reglas().Valores().isEmpty());
}

namespace {

// The dialog over the provider "DtsPTemporal" of the in-process server on a seeded database.
class CapturaServidor : public CapturaGui {
protected:
    void SetUp() override
    {
        CapturaGui::SetUp();
        Base.Sembrar(3, 1);
        zafiro::server::RegisterInProcessServer(Base.Location());
        Conexion.ServerGUID = QString::fromLatin1(zafiro::server::kRemoteDataModuleGuid);
        Conexion.ServerName = QString::fromLatin1(zafiro::server::kRemoteDataModuleProgId);
        Conexion.Open();
        zafiro::test::IniciarSesion(Conexion);
        Forma->CdsTmp().SetRemoteServer(&Conexion);
        Forma->CdsTmp().SetCommandText(QStringLiteral(
            "SELECT COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1\n--QBEWHERE--\nORDER BY COD_EMPL"));
    }
    void TearDown() override
    {
        Forma.reset();
        Conexion.Close();
        zafiro::server::UnregisterInProcessServer();
        CapturaGui::TearDown();
    }
    // COD_EMPL of the grid's rows.
    QStringList Filas()
    {
        QStringList codigos;
        auto* modelo = Control<TZafiroDBgrid>("DBGrid1")->model();
        for (int fila = 0; fila < modelo->rowCount(); ++fila)
            codigos.append(modelo->index(fila, 0).data().toString());
        return codigos;
    }

    zafiro::test::ScopedSettingsHome Home;
    zafiro::test::TBasePrueba Base{zafiro::test::TBackend::SQLite};
    zafiro::suite::SDCOMConnection Conexion;
};

} // namespace

TEST_F(CapturaServidor, AbrirRunsTheProviderAtOnceAndTheTitlesHeadTheGrid)
{
    gSlTitulos = {"Código", "Nombre", "Apellido"};
    Forma->Reglas().SetAbrir(true);
    Forma->show();
    // With Abrir on, showing runs the query without asking for conditions.
    EXPECT_EQ(Qbes, 0);
    EXPECT_EQ(Filas(), QStringList({"101", "102", "103"}));
    EXPECT_EQ(Control<TZafiroDBgrid>("DBGrid1")->model()->headerData(2, Qt::Horizontal).toString(), "Apellido");
    EXPECT_EQ(Control<TZfCmbCodigo>("CmbCampos")->Codigos(), QStringList({"COD_EMPL", "NOM_EMPL", "APE_EMPL"}));
    EXPECT_TRUE(Control<QPushButton>("BitBtnAceptar")->isEnabled());
    EXPECT_TRUE(Mensajes().isEmpty());

    Forma->Reglas().Variables() = {"NOM_EMPL"};
    Forma->CdsTmp().Last();
    // Calls the rules directly, without the button; the last row, 103, gives its name.
    Forma->Reglas().BitBtnAceptarClick();
    EXPECT_EQ(Forma->Reglas().Valores(), QStringList({"Nombre 103"}));
}

TEST_F(CapturaServidor, WithoutAbrirTheQueryRunsOnceTheQueryByExampleIsAccepted)
{
    // Accepting is what makes the query run here; the rows arrive while show() is still at work.
    QbeAcepta = true;
    gSlTitulos = {"Código", "Nombre"};
    Forma->Reglas().SetAbrir(false);
    Forma->show();
    EXPECT_EQ(Qbes, 1);
    EXPECT_EQ(Filas(), QStringList({"101", "102", "103"}));
    // Three columns and two titles: the grid keeps the field names, while the chooser shows both
    // titles and APE_EMPL.
    EXPECT_EQ(Mensajes(), QStringList({"[Error en TITULOS][Falta definicion de titulos]"}));
    EXPECT_EQ(Control<TZafiroDBgrid>("DBGrid1")->model()->headerData(1, Qt::Horizontal).toString(), "NOM_EMPL");
    EXPECT_EQ(Control<TZfCmbCodigo>("CmbCampos")->Items(), QStringList({"Código", "Nombre", "APE_EMPL"}));
}
