// The shift dialog moves shifts, with their codes, between its two lists.
#include "contracts/ZfListCodigo.h"
#include "process/UTurnos.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using zafiro::suite::IListaCodigos;
using zafiro::suite::TListaCodigos;
using zafiro::suite::TZfListCodigo;

namespace {

// Five shifts T1..T5 with codes C1..C5.
void LlenarTurnos(IListaCodigos& pLista, int pInCuantos = 5)
{
    // Numbering starts at 1 but positions at 0, so T1 is at position 0 and the positions {3, 4}
    // mean T4 and T5.
    for (int i = 1; i <= pInCuantos; ++i)
        pLista.Agregar(QStringLiteral("T%1").arg(i), QStringLiteral("C%1").arg(i));
}

// Adds to the selection; entries that were already selected stay so.
void Seleccionar(IListaCodigos& pLista, std::initializer_list<int> pPosiciones)
{
    for (int i : pPosiciones)
        pLista.SetSeleccionado(i, true);
}

// Texts and codes must stay in step: "T3" always beside "C3".
QStringList Entradas(const IListaCodigos& pLista)
{
    QStringList salida;
    for (int i = 0; i < pLista.Count(); ++i) {
        // Drops the first letter of each and compares the rest: "C3" and "T3" both leave "3". A
        // move that shifted texts without their codes fails here, whatever the order expected by
        // the test.
        EXPECT_EQ(pLista.Codigo(i).mid(1), pLista.Texto(i).mid(1)) << "text and code apart at " << i;
        salida.append(pLista.Texto(i));
    }
    return salida;
}

// One move: what is selected on each side, the action to run, and the texts expected on both sides
// afterwards.
struct TCasoMovimiento {
    const char* Nombre;
    std::vector<int> SeleccionOrigen; // selected on the left before the move
    std::vector<int> SeleccionLiqu;   // selected on the right before the move
    // A pointer to a member function, so that a single test body can run any of the four moves.
    void (TReglasTurnos::*Accion)();
    QStringList Origen;
    QStringList Liqu;
};

class MovimientosTurnos : public ::testing::TestWithParam<TCasoMovimiento> {};

} // namespace

TEST_P(MovimientosTurnos, MovesTextsWithTheirCodesInOrder)
{
    const auto& caso = GetParam();
    // Plain lists without widgets are enough, since TReglasTurnos works on whichever two lists it
    // is given.
    TListaCodigos origen, liqu;
    TReglasTurnos reglas(origen, liqu);
    LlenarTurnos(origen);
    // The right list starts with T4 and T5 already moved when a case selects there.
    if (!caso.SeleccionLiqu.empty()) {
        // T4 and T5 arrive on the right at positions 0 and 1, and SeleccionLiqu refers to those
        // new positions.
        Seleccionar(origen, {3, 4});
        reglas.SBLiquClick();
    }
    // Written out because Seleccionar takes an initializer list, which a vector does not convert
    // to.
    for (int i : caso.SeleccionOrigen)
        origen.SetSeleccionado(i, true);
    for (int i : caso.SeleccionLiqu)
        liqu.SetSeleccionado(i, true);
    (reglas.*caso.Accion)();
    EXPECT_EQ(Entradas(origen), caso.Origen);
    EXPECT_EQ(Entradas(liqu), caso.Liqu);
}

// Moved entries are appended in their existing order. In SelectedBackGoToTheEnd the right side
// holds T4 and T5, position 0 is selected, and T4 returns behind T3. The "All" cases select
// something on purpose, to show that the selection does not limit what moves.
INSTANTIATE_TEST_SUITE_P(
    Turnos, MovimientosTurnos,
    ::testing::Values(
        TCasoMovimiento{"FirstAndThirdRight", {0, 2}, {}, &TReglasTurnos::SBLiquClick, {"T2", "T4", "T5"}, {"T1", "T3"}},
        TCasoMovimiento{"NoneSelectedRight", {}, {}, &TReglasTurnos::SBLiquClick, {"T1", "T2", "T3", "T4", "T5"}, {}},
        TCasoMovimiento{"AllRight", {1}, {}, &TReglasTurnos::SBLiquTodosClick, {}, {"T1", "T2", "T3", "T4", "T5"}},
        TCasoMovimiento{"SelectedBackGoToTheEnd", {}, {0}, &TReglasTurnos::SBDevolverClick, {"T1", "T2", "T3", "T4"}, {"T5"}},
        TCasoMovimiento{"NoneSelectedBack", {}, {}, &TReglasTurnos::SBDevolverClick, {"T1", "T2", "T3", "T4", "T5"}, {}},
        TCasoMovimiento{"AllBack", {0}, {1}, &TReglasTurnos::SBDevolverTodosClick, {"T1", "T2", "T3", "T4", "T5"}, {}},
        TCasoMovimiento{"AllRightAppendsToWhatIsThere", {}, {1}, &TReglasTurnos::SBLiquTodosClick, {}, {"T4", "T5", "T1", "T2", "T3"}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Nombre); });

TEST(TReglasTurnos, MovingAllOfAnEmptyListChangesNothingAndAnEntryThereAndBackEndsLast)
{
    TListaCodigos origen, liqu;
    TReglasTurnos reglas(origen, liqu);
    reglas.SBLiquTodosClick();
    EXPECT_EQ(origen.Count(), 0);
    EXPECT_EQ(liqu.Count(), 0);

    // T1 goes right and comes back behind T2 and T3: an entry does not regain its old place.
    LlenarTurnos(origen, 3);
    Seleccionar(origen, {0});
    reglas.SBLiquClick();
    Seleccionar(liqu, {0});
    reglas.SBDevolverClick();
    EXPECT_EQ(Entradas(origen), QStringList({"T2", "T3", "T1"}));
    EXPECT_EQ(liqu.Count(), 0);
    EXPECT_TRUE(liqu.Codigos().isEmpty());

    // Duplicates are kept, unsorted.
    origen.Agregar("T2", "C2");
    reglas.SBLiquTodosClick();
    EXPECT_EQ(liqu.Codigos(), QStringList({"C2", "C3", "C1", "C2"}));

    // Creating the form empties both lists, whatever they held.
    reglas.FormCreate();
    EXPECT_EQ(origen.Count() + liqu.Count(), 0);
}

namespace {

// Tests the same moves on the real dialog, with the mouse, starting from five shifts on the left.
class FrmTurnosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LlenarTurnos(Forma.ZLCOrigen());
        Forma.show();
    }
    template <typename T>
    T* Control(const char* pNombre)
    {
        auto* control = Forma.findChild<T*>(QString::fromLatin1(pNombre));
        EXPECT_NE(control, nullptr) << pNombre;
        return control;
    }
    // Double-clicks the centre of a row, counted from 0. The events go to the viewport because
    // that is where item views receive the mouse, and visualItemRect uses its coordinates. The
    // single click comes first, as it does with a real user.
    void DobleClic(TZfListCodigo* pLista, int pInFila)
    {
        const QPoint punto = pLista->visualItemRect(pLista->item(pInFila)).center();
        QTest::mouseClick(pLista->viewport(), Qt::LeftButton, {}, punto);
        QTest::mouseDClick(pLista->viewport(), Qt::LeftButton, {}, punto);
    }

    TFrmTurnos Forma;
};

} // namespace

TEST_F(FrmTurnosTest, ShowsItsCaptionsAndStartsWithTheListsItWasGiven)
{
    EXPECT_EQ(Forma.windowTitle(), "Turnos");
    EXPECT_EQ(Forma.size(), QSize(524, 216));
    EXPECT_EQ(Control<QLabel>("Label1")->text(), "Turnos");
    EXPECT_EQ(Control<QLabel>("Label2")->text(), "Tunos a liquidar");
    const std::vector<std::pair<const char*, const char*>> botones = {
        {"SBLiqu", ">"}, {"SBLiquTodos", ">>"}, {"SBDevolver", "<"}, {"SBDevolverTodos", "<<"}};
    for (const auto& [nombre, texto] : botones)
        EXPECT_EQ(Control<QToolButton>(nombre)->text(), QString::fromLatin1(texto));
    EXPECT_EQ(Control<QPushButton>("BitBtn1")->text(), "&Aceptar");
    EXPECT_EQ(Control<QPushButton>("BitBtn2")->text(), "&Cancelar");
    // The child found by name and the one returned by the accessor must be the same object.
    EXPECT_EQ(Control<TZfListCodigo>("ZLCOrigen"), &Forma.ZLCOrigen());
    EXPECT_EQ(Control<TZfListCodigo>("ZLCLiqu")->Count(), 0);
    EXPECT_TRUE(Forma.ZLCLiqu().MultiSelect());

    // A second dialog, opened while the first holds five shifts, shows that instances share no
    // entries.
    TFrmTurnos nueva;
    EXPECT_EQ(nueva.ZLCOrigen().Count() + nueva.ZLCLiqu().Count(), 0) << "a new dialog starts empty";
}

TEST_F(FrmTurnosTest, ButtonsAndDoubleClicksMoveShiftsBothWays)
{
    // Positions 0 and 2 are T1 and T3.
    Forma.ZLCOrigen().SetSeleccionado(0, true);
    Forma.ZLCOrigen().SetSeleccionado(2, true);
    QTest::mouseClick(Control<QToolButton>("SBLiqu"), Qt::LeftButton);
    EXPECT_EQ(Entradas(Forma.ZLCOrigen()), QStringList({"T2", "T4", "T5"}));
    EXPECT_EQ(Forma.CodigosLiquidar(), QStringList({"C1", "C3"}));

    // The left side is now T2, T4, T5, so row 1 is T4.
    DobleClic(&Forma.ZLCOrigen(), 1); // T4
    EXPECT_EQ(Forma.CodigosLiquidar(), QStringList({"C1", "C3", "C4"}));

    DobleClic(&Forma.ZLCLiqu(), 0); // T1 back, to the end
    EXPECT_EQ(Entradas(Forma.ZLCOrigen()), QStringList({"T2", "T5", "T1"}));
    EXPECT_EQ(Forma.CodigosLiquidar(), QStringList({"C3", "C4"}));

    // The right side holds C3 and C4, so position 1 is C4; it goes back behind T1.
    Forma.ZLCLiqu().SetSeleccionado(1, true);
    QTest::mouseClick(Control<QToolButton>("SBDevolver"), Qt::LeftButton);
    EXPECT_EQ(Forma.CodigosLiquidar(), QStringList({"C3"}));

    // The left side, T2, T5, T1, T4, is appended behind the C3 that stayed on the right.
    QTest::mouseClick(Control<QToolButton>("SBLiquTodos"), Qt::LeftButton);
    EXPECT_EQ(Forma.ZLCOrigen().Count(), 0);
    EXPECT_EQ(Forma.CodigosLiquidar(), QStringList({"C3", "C2", "C5", "C1", "C4"}));

    QTest::mouseClick(Control<QToolButton>("SBDevolverTodos"), Qt::LeftButton);
    EXPECT_EQ(Forma.ZLCLiqu().Count(), 0);
    EXPECT_EQ(Entradas(Forma.ZLCOrigen()), QStringList({"T3", "T2", "T5", "T1", "T4"}));
}

TEST_F(FrmTurnosTest, AcceptAndCancelCloseWithTheirResults)
{
    struct TCaso {
        const char* Boton;
        int Resultado;
    };
    for (const TCaso& caso : {TCaso{"BitBtn1", QDialog::Accepted}, TCaso{"BitBtn2", QDialog::Rejected}}) {
        TFrmTurnos dialogo;
        LlenarTurnos(dialogo.ZLCOrigen(), 2);
        // exec() blocks in an event loop of its own, so the clicks are queued beforehand and run
        // once that loop starts. With the dialog as context, the timer dies with it.
        QTimer::singleShot(0, &dialogo, [&] {
            QTest::mouseClick(dialogo.findChild<QToolButton*>("SBLiquTodos"), Qt::LeftButton);
            QTest::mouseClick(dialogo.findChild<QPushButton*>(caso.Boton), Qt::LeftButton);
        });
        EXPECT_EQ(dialogo.exec(), caso.Resultado) << caso.Boton;
        EXPECT_FALSE(dialogo.isVisible());
        // Cancel does not undo the moves: both shifts are still on the right, so a caller has to
        // look at the result of exec() before using the codes.
        EXPECT_EQ(dialogo.CodigosLiquidar(), QStringList({"C1", "C2"})) << "the caller decides what to copy";
    }
}
