// The code list, the code combo and the plain list keep a code beside each text.
#include "contracts/ZfCmbCodigo.h"
#include "contracts/ZfListCodigo.h"
#include "platform/core/Exceptions.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zafiro::suite;

// Runs the same tests on the plain list, the list widget and the combo, so the three must agree on
// adding, deleting, selecting and range errors. Each test starts with three unselected entries at
// positions 0 to 2.
template <typename T>
class ListaCodigosContrato : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lista.Agregar("Diurno", "D01");
        Lista.Agregar("Nocturno", "N01");
        Lista.Agregar("Mixto", "M01");
    }
    T Lista;
};

using TImplementaciones = ::testing::Types<TListaCodigos, TZfListCodigo, TZfCmbCodigo>;
TYPED_TEST_SUITE(ListaCodigosContrato, TImplementaciones);

TYPED_TEST(ListaCodigosContrato, TextsAndCodesStayTogetherThroughAddDeleteAndClear)
{
    // The fixture is a template base, so its member is only found through this->.
    auto& l = this->Lista;
    EXPECT_EQ(l.Items(), QStringList({"Diurno", "Nocturno", "Mixto"}));
    EXPECT_EQ(l.Codigos(), QStringList({"D01", "N01", "M01"}));
    EXPECT_EQ(l.SelCount(), 0) << "added entries start unselected";
    EXPECT_EQ(l.PrimerSeleccionado(), -1);
    // Removing position 1 must take "Nocturno" and "N01" out together; "Mixto" then moves from 2
    // to 1 with its code.
    l.Borrar(1);
    EXPECT_EQ(l.Items(), QStringList({"Diurno", "Mixto"}));
    EXPECT_EQ(l.Codigos(), QStringList({"D01", "M01"}));
    EXPECT_EQ(l.IndiceDeCodigo("M01"), 1);
    EXPECT_EQ(l.IndiceDeCodigo("N01"), -1);
    // A removed entry can be added again and goes to the end, here position 2.
    l.Agregar("Nocturno", "N01");
    EXPECT_EQ(l.Texto(2), "Nocturno");
    EXPECT_EQ(l.Codigo(2), "N01");
    l.Limpiar();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.Codigos().isEmpty());
}

TYPED_TEST(ListaCodigosContrato, PositionsOutOfRangeRaiseTheListError)
{
    auto& l = this->Lista;
    // These are the nearest positions outside the valid range 0 to 2.
    for (int fuera : {-1, 3}) {
        try {
            (void)l.Codigo(fuera);
            ADD_FAILURE() << "no error for " << fuera;
        } catch (const zafiro::core::EListError& e) {
            // The message carries the position asked for, -1 or 3.
            EXPECT_EQ(e.Message(), QStringLiteral("Índice de lista fuera de los límites (%1)").arg(fuera));
        }
        EXPECT_THROW(l.Borrar(fuera), zafiro::core::EListError);
        EXPECT_THROW(l.SetSeleccionado(fuera, true), zafiro::core::EListError);
    }
    EXPECT_EQ(l.Count(), 3) << "a refused delete removes nothing";
}

TYPED_TEST(ListaCodigosContrato, SelectingAnEntryMarksIt)
{
    auto& l = this->Lista;
    l.SetSeleccionado(2, true);
    EXPECT_TRUE(l.Seleccionado(2));
    EXPECT_EQ(l.PrimerSeleccionado(), 2);
    l.SetSeleccionado(2, false);
    EXPECT_FALSE(l.Seleccionado(2));
    EXPECT_EQ(l.SelCount(), 0);
}

TEST(TZfListCodigo, SelectsSeveralEntriesAndAUserClickReachesTheSelection)
{
    TZfListCodigo lista;
    lista.Agregar("Diurno", "D01");
    lista.Agregar("Nocturno", "N01");
    lista.Agregar("Mixto", "M01");
    EXPECT_TRUE(lista.MultiSelect());
    lista.SetSeleccionado(0, true);
    lista.SetSeleccionado(2, true);
    EXPECT_EQ(lista.SelCount(), 2);
    // Checks Qt's own item, since the selection must not live only in the class's data.
    EXPECT_TRUE(lista.item(2)->isSelected()) << "the widget shows the selection";

    // The list needs a size and must be shown before the rectangle of an entry is asked for, so
    // that the click lands on a laid-out row.
    lista.resize(200, 120);
    lista.show();
    // This is Qt's own call, so the count of 1 below also shows that a selection cleared in the
    // widget is gone from SelCount().
    lista.clearSelection();
    const QRect celda = lista.visualItemRect(lista.item(1));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, celda.center());
    EXPECT_TRUE(lista.Seleccionado(1));
    EXPECT_EQ(lista.SelCount(), 1);

    lista.SetMultiSelect(false);
    EXPECT_FALSE(lista.MultiSelect());
}

TEST(TZfCmbCodigo, KeepsOneSelectedEntryAndGivesItsCode)
{
    TZfCmbCodigo combo;
    combo.SetDropDownCount(15);
    EXPECT_EQ(combo.DropDownCount(), 15);
    combo.Agregar("Código", "COD_EMPL");
    combo.Agregar("Nombre", "NOM_EMPL");
    // A plain QComboBox makes the first entry added to it current, so the class has to prevent or
    // undo that.
    EXPECT_EQ(combo.ItemIndex(), -1) << "adding selects nothing by itself";
    EXPECT_EQ(combo.CodigoActual(), QString());

    combo.SetItemIndex(1);
    EXPECT_EQ(combo.CodigoActual(), "NOM_EMPL");
    // Selecting entry 0 replaces entry 1, unlike the list, where both would stay selected.
    combo.SetSeleccionado(0, true);
    EXPECT_TRUE(combo.Seleccionado(0));
    EXPECT_FALSE(combo.Seleccionado(1)) << "a combo has one selected entry";
    EXPECT_EQ(combo.SelCount(), 1);
    EXPECT_EQ(combo.currentText(), "Código");
    combo.Agregar("Fecha", "FEC_INGR");
    EXPECT_EQ(combo.ItemIndex(), 0) << "adding keeps the selection";
    // With three entries 3 is out of range, while -1 is accepted below and means no selection.
    EXPECT_THROW(combo.SetItemIndex(3), zafiro::core::EListError);
    combo.SetItemIndex(-1);
    EXPECT_EQ(combo.CodigoActual(), QString());

    // A user's choice reaches the code.
    combo.show();
    combo.setFocus();
    // From no selection, the first Down reaches entry 0 and the second entry 1.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.CodigoActual(), "COD_EMPL");
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.CodigoActual(), "NOM_EMPL");
}
