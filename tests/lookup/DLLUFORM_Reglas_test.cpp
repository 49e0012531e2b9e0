// The lookup dialog's rules, driven without its widgets.
#include "Captura_test.h"

#include "platform/core/Exceptions.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>
#include <memory>

using namespace captura::test;
using zafiro::data::TDataSetState;
using zafiro::ui::TMsgButtons;
using zafiro::ui::TMsgIcon;

namespace {

// Drives TReglasCaptura by calling its handlers directly, with a plain list standing for the
// column chooser and two callbacks for the query and the query-by-example. FormShow fires the
// query callback, which loads the four employees into CdsTmp, so tests that need rows call it
// first or load them with AbrirConsulta. A test then sets Variables, Destino or the globals, calls
// a handler, and reads Valores, the recorded messages or the current row.
class ReglasCaptura : public CapturaFixture {
protected:
    void SetUp() override
    {
        // The base comes first, so the rules are built on cleared globals.
        CapturaFixture::SetUp();
        Reglas = std::make_unique<TReglasCaptura>(Campos);
        Reglas->OnEjecutarConsulta = [this] {
            ++Consultas;
            // ConsultaVacia is read when the query runs, so a test may set it after SetUp but must
            // do so before FormShow.
            AbrirConsulta(Reglas->CdsTmp(), ConsultaVacia);
        };
        // Counts and loads nothing: after a show with Abrir off, the rows are those loaded before.
        Reglas->OnAbrirQbe = [this] { ++Qbes; };
        Reglas->SetAbrir(true);
    }
    void TearDown() override
    {
        // The rules go while the list they work on and the globals are still there. The empty
        // clock then takes out a fixed date, which would otherwise reach later tests.
        Reglas.reset();
        zafiro::core::SetClockForTesting({});
        CapturaFixture::TearDown();
    }

    zafiro::data::TDataSet& Cds() { return Reglas->CdsTmp(); }
    int Codigo() { return Cds().FieldByName("COD_EMPL").AsInteger(); }
    // Types pStTexto key by key into the search box.
    void Teclear(const QString& pStTexto)
    {
        // The key press comes before the change, and the change gets the whole new text.
        // Busqueda() is read again for each key, so a refused letter is not carried on: after "40"
        // and "a" the next key is again added to "40".
        for (QChar tecla : pStTexto) {
            Reglas->edtBusquedaKeyPress();
            Reglas->edtBusquedaChange(Reglas->Busqueda() + tecla);
        }
    }
    void ElegirColumna(const QString& pStCampo)
    {
        // The old column is deselected first, because the choice is read as the first one
        // selected. Something must already be selected, which FormShow sees to. Selecting here
        // raises no click, so the handler is called by hand.
        Campos.SetSeleccionado(Campos.PrimerSeleccionado(), false);
        Campos.SetSeleccionado(Campos.IndiceDeCodigo(pStCampo), true);
        Reglas->CmbCamposClick();
    }

    // Declared before Reglas, which is built on it, and so destroyed after it.
    zafiro::suite::TListaCodigos Campos;
    std::unique_ptr<TReglasCaptura> Reglas;
    bool ConsultaVacia = false;
    int Consultas = 0;
    int Qbes = 0;
};

} // namespace

TEST_F(ReglasCaptura, ShowingRunsTheQueryOrTheQueryByExampleAndFillsTheColumnChooser)
{
    // Half a day is added to the date, making it noon; the time must leave the version text alone.
    // 2013 gives "13.0 2013", the last two digits of the year and then the whole year.
    zafiro::core::SetClockForTesting([] { return zafiro::core::EncodeDate(2013, 5, 2) + 0.5; });
    // An old value is left in the box so that the check below proves showing clears it.
    Reglas->SetValor("viejo");
    Reglas->FormShow();
    EXPECT_EQ(Reglas->Version(), "Versión 13.0 2013");
    EXPECT_EQ(Consultas, 1);
    EXPECT_EQ(Qbes, 0);
    EXPECT_EQ(Campos.Codigos(), QStringList({"COD_EMPL", "NOM_EMPL", "FEC_INGR"}));
    EXPECT_EQ(Campos.Items(), Campos.Codigos()) << "no titles: the field names";
    EXPECT_EQ(Campos.PrimerSeleccionado(), 0);
    EXPECT_TRUE(Reglas->Busqueda().isEmpty());
    EXPECT_TRUE(Reglas->Valor().isEmpty());
    EXPECT_TRUE(Mensajes().isEmpty());

    // Not Abrir: the query-by-example opens instead; the chooser is refilled, not added to.
    zafiro::core::SetClockForTesting([] { return zafiro::core::EncodeDate(2026, 12, 23); });
    Reglas->SetAbrir(false);
    Reglas->FormShow();
    EXPECT_EQ(Reglas->Version(), "Versión 26.0 2026");
    EXPECT_EQ(Qbes, 1);
    // Still 1 from the first show. The rows of that query are still loaded, which is why the
    // chooser can be filled with three columns again.
    EXPECT_EQ(Consultas, 1);
    EXPECT_EQ(Campos.Count(), 3);
}

TEST_F(ReglasCaptura, TitlesLabelTheColumnsAndTheChooser)
{
    // Titles pair with fields by position; one for each of the three fields raises no message.
    gSlTitulos = {"Código", "Nombre", "Ingreso"};
    Reglas->FormShow();
    EXPECT_TRUE(Mensajes().isEmpty());
    EXPECT_EQ(Cds().FieldByName("NOM_EMPL").DisplayLabel(), "Nombre");
    EXPECT_EQ(Campos.Items(), QStringList({"Código", "Nombre", "Ingreso"}));
    EXPECT_EQ(Campos.Codigos(), QStringList({"COD_EMPL", "NOM_EMPL", "FEC_INGR"}));
}

TEST_F(ReglasCaptura, ThreeFieldsAndTwoTitlesKeepTheFieldNamesInTheGrid)
{
    // With one title missing the two places differ: the grid takes none of the titles, while the
    // chooser uses the two it has and falls back to FEC_INGR for the third.
    gSlTitulos = {"Código", "Nombre"};
    Reglas->FormShow();
    EXPECT_EQ(Mensajes(), QStringList({"[Error en TITULOS][Falta definicion de titulos]"}));
    EXPECT_FALSE(Dialogos->Entries()[0].BoMessageBox) << "the platform's simple message";
    for (const char* campo : {"COD_EMPL", "NOM_EMPL", "FEC_INGR"})
        EXPECT_EQ(Cds().FieldByName(campo).DisplayLabel(), campo);
    EXPECT_EQ(Campos.Items(), QStringList({"Código", "Nombre", "FEC_INGR"}));
}

TEST_F(ReglasCaptura, AcceptIsEnabledExactlyWhileTheResultHasRows)
{
    EXPECT_FALSE(Reglas->AceptarHabilitado());
    int avisos = 0;
    Reglas->OnCambio = [&] { ++avisos; };
    // Loaded straight into the data set, without FormShow: the enabled state follows the data set
    // itself, not the showing of the dialog.
    AbrirConsulta(Reglas->CdsTmp());
    EXPECT_TRUE(Reglas->AceptarHabilitado());
    // More than zero, not an exact number: one load may notify several times.
    EXPECT_GT(avisos, 0) << "the dialog hears of it";
    AbrirConsulta(Reglas->CdsTmp(), true);
    EXPECT_FALSE(Reglas->AceptarHabilitado());
    // Rows are loaded again first, so that it is the closing that turns acceptance off.
    AbrirConsulta(Reglas->CdsTmp());
    Cds().Close();
    EXPECT_FALSE(Reglas->AceptarHabilitado());
}

TEST_F(ReglasCaptura, AcceptanceWithoutADestinationAppendsTheValuesOfTheCurrentRow)
{
    Reglas->FormShow();
    Cds().Next();
    // An earlier value stays at the front, since acceptance appends and does not clear.
    Reglas->Valores() = {"antes"};
    // Names are trimmed and put in upper case, and written back that way. The values follow the
    // order of this list, not that of the fields: the name comes before the code 20.
    Reglas->Variables() = {" nom_empl ", "COD_EMPL", "fec_ingr"};
    Reglas->BitBtnAceptarClick();
    EXPECT_EQ(Reglas->Valores(), QStringList({"antes", "pedro gómez", "20", "01/06/2019"}));
    EXPECT_EQ(Reglas->Variables(), QStringList({"NOM_EMPL", "COD_EMPL", "FEC_INGR"}));
    EXPECT_TRUE(Mensajes().isEmpty());

    // A name that is no field is not checked first: the field error stops the acceptance.
    Reglas->Valores().clear();
    // The first name is good, so "20" is already appended when the second one throws, and it is
    // not taken back. With a destination set, an unknown name gives a message instead, as the
    // UnknownVariableWithDestination case shows.
    Reglas->Variables() = {"cod_empl", "NO_HAY"};
    // Caught by hand so the text of the error can be compared as well as its type.
    try {
        Reglas->BitBtnAceptarClick();
        ADD_FAILURE() << "no error";
    } catch (const zafiro::core::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Campo 'NO_HAY' no encontrado");
    }
    EXPECT_EQ(Reglas->Valores(), QStringList({"20"}));
}

namespace {

// One faulty or empty definition and what must remain after it. StNombreEscrito counts only with
// BoDestino, as there is no destination to read otherwise.
struct TCasoDefinicion {
    const char* Nombre;
    bool BoDestino;
    QStringList Variables;
    QStringList Destino;
    QString StMensaje;      // empty: none
    QStringList Valores;    // returned
    QString StNombreEscrito; // destination NOMBRE afterwards
};

class DefinicionCaso : public ReglasCaptura, public ::testing::WithParamInterface<TCasoDefinicion> {};

} // namespace

TEST_P(DefinicionCaso, StopsAtTheFirstDefinitionErrorKeepingWhatEarlierLinesDid)
{
    const auto& caso = GetParam();
    Reglas->FormShow();
    zafiro::data::TClientDataSet destino;
    destino.FieldDefs().Add("CODIGO", TFieldType::ftInteger);
    destino.FieldDefs().Add("NOMBRE", TFieldType::ftString, 30);
    destino.CreateDataSet();
    if (caso.BoDestino) {
        // The destination has no rows, so writing to it means inserting, and that needs this
        // permission.
        gStPermiteInsertar = "S";
        Reglas->SetDataSet(&destino);
    }
    Reglas->Variables() = caso.Variables;
    Reglas->Destino() = caso.Destino;
    Reglas->BitBtnAceptarClick();
    // One message at most, even where later lines would be wrong too.
    EXPECT_EQ(Mensajes(), caso.StMensaje.isEmpty() ? QStringList() : QStringList{caso.StMensaje});
    EXPECT_EQ(Reglas->Valores(), caso.Valores);
    if (caso.BoDestino) {
        EXPECT_EQ(destino.FieldByName("NOMBRE").AsString(), caso.StNombreEscrito);
    }
}

// Lines are counted from 1, and a line of blanks counts as empty. "xyz " is reported as <XYZ>,
// after trimming and upper case. In MissingDestinationLine the second value is appended before its
// destination line is looked at, so "Ana Pérez" comes back although NOMBRE stays empty. The case
// names become part of the test names, so they must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Captura, DefinicionCaso,
    ::testing::Values(
        TCasoDefinicion{"EmptySecondVariable", false, {"NOM_EMPL", "  "}, {}, "[Error en VARIABLES][Linea (2) vacia ]", {"Ana Pérez"}, ""},
        TCasoDefinicion{"EmptySecondVariableWithDestination", true, {"nom_empl", ""}, {"nombre"},
                        "[Error en VARIABLES][Linea (2) vacia ]", {"Ana Pérez"}, "Ana Pérez"},
        TCasoDefinicion{"UnknownVariableWithDestination", true, {"nom_empl", "xyz "}, {"NOMBRE", "CODIGO"},
                        "[Error en VARIABLES][no existe variable <XYZ> en Query ]", {"Ana Pérez"}, "Ana Pérez"},
        TCasoDefinicion{"MissingDestinationLine", true, {"COD_EMPL", "NOM_EMPL"}, {"codigo"},
                        "[Error en DESTINO][Linea (2) vacia ]", {"10", "Ana Pérez"}, ""},
        TCasoDefinicion{"EmptyDestinationLine", true, {"NOM_EMPL"}, {" "}, "[Error en DESTINO][Linea (1) vacia ]", {"Ana Pérez"}, ""},
        TCasoDefinicion{"NoVariables", true, {}, {}, "", {}, ""}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nombre); });

namespace {

// A starting state of the destination, the two permissions, and the state and content expected
// after acceptance.
struct TCasoPermiso {
    const char* Nombre;
    bool BoConFilas;
    bool BoYaEditando;
    const char* StEditar;
    const char* StInsertar;
    TDataSetState Estado; // of the destination afterwards
    bool BoEscrito;
};

class PermisoCaso : public ReglasCaptura, public ::testing::WithParamInterface<TCasoPermiso> {};

} // namespace

TEST_P(PermisoCaso, TheDestinationIsWrittenOnlyWhenAllowedOrAlreadyBeingEdited)
{
    const auto& caso = GetParam();
    Reglas->FormShow();
    zafiro::data::TClientDataSet destino;
    destino.FieldDefs().Add("NOMBRE", TFieldType::ftString, 30);
    destino.CreateDataSet();
    if (caso.BoConFilas) {
        destino.Append();
        destino.FieldByName("NOMBRE").SetAsString("previo");
        // Posting returns the data set to browse, so that a case is being edited only if the next
        // step asks for it.
        destino.Post();
    }
    if (caso.BoYaEditando)
        destino.Edit();
    gStPermiteEditar = caso.StEditar;
    gStPermiteInsertar = caso.StInsertar;
    Reglas->SetDataSet(&destino);
    Reglas->Variables() = {"NOM_EMPL"};
    Reglas->Destino() = {"NOMBRE"};
    Reglas->BitBtnAceptarClick();
    EXPECT_TRUE(Mensajes().isEmpty()) << "no permission is no error";
    EXPECT_EQ(Reglas->Valores(), QStringList({"Ana Pérez"})) << "the values come back in every case";
    EXPECT_EQ(destino.State(), caso.Estado);
    // A refused insert leaves no row to read, so the field is compared only where there was a row
    // or one was written.
    if (caso.BoConFilas || caso.BoEscrito) {
        EXPECT_EQ(destino.FieldByName("NOMBRE").AsString(), caso.BoEscrito ? "Ana Pérez" : "previo");
    }
}

// With rows the edit permission decides, without rows the insert one; the refusals set the other
// to "S" to show it does not help. Only a capital "S" allows. A data set already in edit is
// written with both refused. Written destinations stay in dsEdit or dsInsert: acceptance does not
// post them.
INSTANTIATE_TEST_SUITE_P(
    Captura, PermisoCaso,
    ::testing::Values(TCasoPermiso{"RowsAndEditAllowed", true, false, "S", "N", TDataSetState::dsEdit, true},
                      TCasoPermiso{"RowsEditRefused", true, false, "N", "S", TDataSetState::dsBrowse, false},
                      TCasoPermiso{"RowsEditLowerCase", true, false, "s", "S", TDataSetState::dsBrowse, false},
                      TCasoPermiso{"EmptyInsertAllowed", false, false, "N", "S", TDataSetState::dsInsert, true},
                      TCasoPermiso{"EmptyInsertRefused", false, false, "S", "N", TDataSetState::dsBrowse, false},
                      TCasoPermiso{"AlreadyEditingWithoutPermission", true, true, "N", "N", TDataSetState::dsEdit, true}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nombre); });

TEST_F(ReglasCaptura, TheFieldTagIsRaisedWhileTheDialogWritesAndRestoredEvenOnFailure)
{
    Reglas->FormShow();
    zafiro::data::TClientDataSet destino;
    destino.FieldDefs().Add("NOMBRE", TFieldType::ftString, 30);
    destino.FieldDefs().Add("NUMERO", TFieldType::ftInteger);
    destino.CreateDataSet();
    // Two different Tags other than zero, so that restoring cannot be mistaken for resetting.
    destino.FieldByName("NOMBRE").SetTag(7);
    destino.FieldByName("NUMERO").SetTag(3);
    zafiro::data::TDataSource fuente;
    fuente.SetDataSet(&destino);
    std::vector<int> tagsVistos;
    fuente.OnDataChange = [&](QObject*, zafiro::data::TField* pCampo) {
        // The event also comes without a field, when more than one field may have changed; those
        // calls carry no Tag.
        if (pCampo)
            tagsVistos.push_back(pCampo->Tag());
    };
    gStPermiteInsertar = "S";
    Reglas->SetDataSet(&destino);
    Reglas->Variables() = {"NOM_EMPL"};
    Reglas->Destino() = {"NOMBRE"};
    Reglas->BitBtnAceptarClick();
    // 7 + 1000 while the value is being written, seen in exactly one change. A listener can tell
    // the dialog's own writing by it.
    EXPECT_EQ(tagsVistos, std::vector<int>({1007}));
    EXPECT_EQ(destino.FieldByName("NOMBRE").Tag(), 7);

    // A text into a numeric field fails; the Tag comes back all the same.
    Reglas->Variables() = {"NOM_EMPL"};
    Reglas->Destino() = {"NUMERO"};
    EXPECT_THROW(Reglas->BitBtnAceptarClick(), zafiro::core::Exception);
    EXPECT_EQ(destino.FieldByName("NUMERO").Tag(), 3);
}

TEST_F(ReglasCaptura, TheCallingComponentGetsItsLookUpValueOrAnErrorDialogThatDoesNotStopTheAcceptance)
{
    Reglas->FormShow();
    // The last row is Luis, code 40.
    Cds().Last();
    zafiro::data::TClientDataSet destino;
    destino.FieldDefs().Add("NOMBRE", TFieldType::ftString, 30);
    destino.CreateDataSet();
    gStPermiteInsertar = "S";
    Reglas->SetDataSet(&destino);
    QObject llamador;
    llamador.setObjectName("EdtEmpleado");
    gCmpLookUp = &llamador;

    // What the calling component asks for, what it must hold afterwards, and whether a dialog
    // appears.
    struct TCaso {
        const char* LookUpField;
        QVariant Esperado;
        bool BoError;
    };
    // The name is trimmed and its case ignored, so " cod_empl " finds 40. An empty name empties
    // the value without an error; an unknown one leaves the value as it was and reports it.
    for (const TCaso& caso : {TCaso{" cod_empl ", QString("40"), false}, TCaso{"", QString(), false},
                              TCaso{"NO_HAY", QString("sin cambio"), true}}) {
        // Cleared on each pass, so the count below belongs to one case.
        Dialogos->Clear();
        llamador.setProperty("LookUpField", QString::fromLatin1(caso.LookUpField));
        llamador.setProperty("ValorLookUp", QString("sin cambio"));
        Reglas->Variables() = {"NOM_EMPL"};
        Reglas->Destino() = {"NOMBRE"};
        Reglas->BitBtnAceptarClick();
        EXPECT_EQ(llamador.property("ValorLookUp"), caso.Esperado) << caso.LookUpField;
        EXPECT_EQ(destino.FieldByName("NOMBRE").AsString(), "Luis") << "written in every case";
        // Stops the test on a wrong count, because the first entry is read next.
        ASSERT_EQ(Dialogos->Count(), caso.BoError ? 1 : 0) << caso.LookUpField;
        if (caso.BoError) {
            const auto& caja = Dialogos->Entries()[0];
            EXPECT_EQ(caja.StText, " Error de parametrización de componente [EdtEmpleado] campo LookUpField [NO_HAY] no "
                                   "encontrado en query de consulta ");
            EXPECT_TRUE(caja.BoMessageBox);
            EXPECT_EQ(caja.Icon, TMsgIcon::Error);
            EXPECT_EQ(caja.Buttons, TMsgButtons::Ok);
        }
    }
}

TEST_F(ReglasCaptura, IncrementalSearchMovesToTheFirstMatchOfTheChosenColumn)
{
    Reglas->FormShow();
    ElegirColumna("NOM_EMPL");
    // Only the beginning of the text counts: "Ana Pérez" comes earlier and contains a P, but
    // "pedro gómez" is the first to start with one.
    Teclear("p");
    EXPECT_EQ(Codigo(), 20) << "letter case ignored";
    Teclear("E");
    EXPECT_EQ(Codigo(), 20);
    EXPECT_EQ(Reglas->Busqueda(), "pE");
    Teclear("p");
    EXPECT_EQ(Codigo(), 30) << "\"pep\" begins Pepa";
    Teclear("z");
    EXPECT_EQ(Codigo(), 30) << "no match: the position stays";
    EXPECT_EQ(Reglas->Busqueda(), "pEpz");

    // A numeric column takes digits and refuses a letter.
    ElegirColumna("COD_EMPL");
    EXPECT_TRUE(Reglas->Busqueda().isEmpty()) << "choosing a column clears the boxes";
    // "4" matches no code and is kept; "40" then finds its row.
    Teclear("40");
    EXPECT_EQ(Codigo(), 40);
    // Filled beforehand so that its clearing by the refused letter can be seen.
    Reglas->SetValor("10");
    Teclear("a");
    EXPECT_EQ(Reglas->Busqueda(), "40") << "the letter is taken out again";
    EXPECT_TRUE(Reglas->Valor().isEmpty()) << "and the value box cleared";
    EXPECT_EQ(Codigo(), 40);
    EXPECT_TRUE(Mensajes().isEmpty()) << "refused silently";

    // Deleting back to an empty box searches nothing.
    Reglas->edtBusquedaKeyPress();
    Reglas->edtBusquedaChange(QString());
    EXPECT_EQ(Codigo(), 40);
}

TEST_F(ReglasCaptura, SearchByValuePutsTheValueIntoTheSearchBox)
{
    Reglas->FormShow();
    ElegirColumna("COD_EMPL");
    // No code is 2; the text stays in the box and is what the search by value replaces and keeps
    // in gStUltimaBusqueda.
    Teclear("2");
    Reglas->SetValor("30");
    Reglas->SpeedButton1Click();
    EXPECT_EQ(gStUltimaBusqueda, "2");
    EXPECT_EQ(Reglas->Busqueda(), "30");
    EXPECT_EQ(Codigo(), 30);

    // A value that is no number is refused as typing it would be.
    Reglas->SetValor("x");
    Reglas->SpeedButton1Click();
    EXPECT_EQ(Reglas->Busqueda(), "30");
    EXPECT_TRUE(Reglas->Valor().isEmpty());

    // A date column converts by the workstation's format.
    ElegirColumna("FEC_INGR");
    // Read day first, this is 10 March 2021, the date of code 30; the fixture's fixed formats make
    // that hold on any machine.
    Reglas->SetValor("10/03/2021");
    Reglas->SpeedButton1Click();
    EXPECT_EQ(Codigo(), 30);
}

TEST_F(ReglasCaptura, DoubleClickAcceptsOnlyWithRows)
{
    // Set before FormShow, which runs the query.
    ConsultaVacia = true;
    Reglas->FormShow();
    Reglas->Variables() = {"COD_EMPL"};
    EXPECT_FALSE(Reglas->DBGrid1DblClick());
    EXPECT_FALSE(gBoDobleClick);
    EXPECT_TRUE(Reglas->Valores().isEmpty());

    // Loads rows without showing again, so Variables still holds COD_EMPL for the second
    // double-click.
    AbrirConsulta(Reglas->CdsTmp());
    Cds().Next();
    EXPECT_TRUE(Reglas->DBGrid1DblClick());
    EXPECT_TRUE(gBoDobleClick);
    EXPECT_EQ(Reglas->Valores(), QStringList({"20"}));
}
