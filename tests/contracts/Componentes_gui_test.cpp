// The suite's visual components on real widgets (offscreen): the data grid, the
// query-by-example dialog and button, the date picker.
#include "contracts/FrmQbe.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZafiroDBgrid.h"
#include "contracts/ZfFecha.h"
#include "platform/core/DateTime.h"
#include "platform/data/DataSetTableModel.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Color.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/FramePacer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::suite;
using data::TFieldType;

namespace {

// Gives each test a dataset of four rows, COD_EMPL 101 to 104 and COD_EMPR 1 in all of them,
// published through FFuente. The visual components are created inside the tests, so they are
// destroyed before the dataset and source they may point at.
class ComponentesTest : public test::TInvariantFormatTest {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        FDatos.FieldDefs().Add(QStringLiteral("COD_EMPL"), TFieldType::ftFloat);
        FDatos.FieldDefs().Add(QStringLiteral("APE_EMPL"), TFieldType::ftString, 40);
        FDatos.FieldDefs().Add(QStringLiteral("COD_EMPR"), TFieldType::ftSmallint);
        FDatos.CreateDataSet();
        for (int i = 0; i < 4; ++i) {
            FDatos.Append();
            FDatos.FieldByName(QStringLiteral("COD_EMPL")).SetAsFloat(101 + i);
            FDatos.FieldByName(QStringLiteral("APE_EMPL")).SetAsString(QStringLiteral("Apellido %1").arg(i));
            FDatos.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(1);
            FDatos.Post();
        }
        // Appending leaves the cursor on the last row. Going back to the first makes the later
        // Last() a real move that the grid has to follow.
        FDatos.First();
        FFuente.SetDataSet(&FDatos);
    }
    // Declared before FFuente and so destroyed after it, because the source holds a pointer to
    // this dataset.
    data::TClientDataSet FDatos;
    data::TDataSource FFuente;
};

TEST_F(ComponentesTest, GridShowsItsColumnsInOrderAndFollowsTheCursor)
{
    TZafiroDBgrid grid;
    grid.SetColorFilaA(ui::clWhite);
    grid.SetColorFilaB(ui::clInfoBk);
    grid.SetColorFoco(ui::clHighlight);
    grid.Columns().Add(QStringLiteral("APE_EMPL"));
    grid.Columns().Add(QStringLiteral("COD_EMPL"));
    grid.SetDataSource(&FFuente);
    grid.resize(400, 200);
    grid.show();
    const int ape = grid.Modelo().ColumnOf(QStringLiteral("APE_EMPL"));
    const int cod = grid.Modelo().ColumnOf(QStringLiteral("COD_EMPL"));
    const int emp = grid.Modelo().ColumnOf(QStringLiteral("COD_EMPR"));
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(ape), 0);
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(cod), 1);
    EXPECT_TRUE(grid.isColumnHidden(emp));
    EXPECT_FALSE(grid.isColumnHidden(ape));

    // Dataset to grid (within a frame; the flush stands for its end).
    FDatos.Last();
    ui::TFramePacer::FlushAll();
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(grid.RowColor(3), ui::clHighlight);
    EXPECT_EQ(grid.RowColor(0), ui::clWhite);
    EXPECT_EQ(grid.RowColor(1), ui::clInfoBk);
    // What the window shows, not a fresh rendering: the row left behind gets its own
    // colour back and the current one the focus colour, as the cursor walks the list.
    const auto mostrado = [&](int pInFila) {
        ui::TFramePacer::FlushAll();
        QApplication::processEvents();
        const QImage ventana = grid.screen()->grabWindow(grid.winId()).toImage();
        const QPoint p = grid.viewport()->mapTo(&grid, QPoint(grid.columnViewportPosition(ape) + grid.columnWidth(ape) - 4,
                                                              grid.rowViewportPosition(pInFila) + grid.rowHeight(pInFila) / 2));
        return ventana.pixelColor(p * ventana.devicePixelRatio());
    };
    // The window's image may hold fewer bits a channel than the colour asked for.
    const auto parecido = [](const QColor& a, ui::TColor b) {
        const QColor c = ui::ToQColor(b);
        return std::abs(a.red() - c.red()) <= 8 && std::abs(a.green() - c.green()) <= 8 && std::abs(a.blue() - c.blue()) <= 8;
    };
    FDatos.First();
    EXPECT_TRUE(parecido(mostrado(0), ui::clHighlight));
    for (int fila = 1; fila <= 3; ++fila) {
        FDatos.Next();
        EXPECT_TRUE(parecido(mostrado(fila), ui::clHighlight)) << fila;
        EXPECT_TRUE(parecido(mostrado(fila - 1), fila % 2 == 1 ? ui::clWhite : ui::clInfoBk)) << fila;
    }
    // Grid to dataset.
    grid.setCurrentIndex(grid.Modelo().index(1, ape));
    EXPECT_EQ(FDatos.RecNo(), 2);
    // A reopened dataset keeps the column choice.
    FDatos.Close();
    FDatos.CreateDataSet();
    EXPECT_TRUE(grid.isColumnHidden(grid.Modelo().ColumnOf(QStringLiteral("COD_EMPR"))));
}

TEST_F(ComponentesTest, QbeDialogWritesBackOnlyValidValues)
{
    ui::TRecordingDialogs cajas;
    TQbeCondiciones cond;
    // Each entry holds the field name, the label, the SQL expression and the type. The name ends
    // the object names of the widgets, the label appears in the error message and the expression
    // goes into the statement.
    cond.SetCampos({{"COD_EMPL", "Identificación", "A.COD_EMPL", TFieldType::ftFloat},
                    {"APE_EMPL", "Apellidos", "B.APE_EMPL", TFieldType::ftString}});
    TFrmQbe dialogo(cond);
    auto* operador = dialogo.findChild<QComboBox*>(QStringLiteral("CmbOperador_COD_EMPL"));
    auto* valor = dialogo.findChild<QLineEdit*>(QStringLiteral("EdtValor_COD_EMPL"));
    // findChild returns null when no widget has that object name, and both pointers are
    // dereferenced below.
    ASSERT_TRUE(operador && valor);
    // The entry is found by the operator stored as its data, so the test does not depend on the
    // order of the list.
    operador->setCurrentIndex(operador->findData(int(TQbeOperador::Igual)));
    valor->setText(QStringLiteral("1' OR '1'='1"));
    // Aplicar reports a bad value by returning false and showing a message, which the recorder
    // keeps instead of a real box.
    EXPECT_FALSE(dialogo.Aplicar());
    ASSERT_EQ(cajas->Count(), 1);
    EXPECT_TRUE(cajas->Entries()[0].StText.contains(QStringLiteral("Identificación")));
    EXPECT_EQ(cond.Campos()[0].Operador, TQbeOperador::Ninguno); // nothing written back
    valor->setText(QStringLiteral("101"));
    EXPECT_TRUE(dialogo.Aplicar());
    // The text 101 comes out without quotes because the field is ftFloat.
    EXPECT_EQ(cond.Sentencia(), QStringLiteral("(A.COD_EMPL = 101)"));
    // The dialog shows what the conditions hold; Limpiar empties the lines.
    TFrmQbe otra(cond);
    EXPECT_EQ(otra.findChild<QLineEdit*>(QStringLiteral("EdtValor_COD_EMPL"))->text(), QStringLiteral("101"));
    otra.Limpiar();
    // An empty line counts as no condition here, not as a bad number, so Aplicar succeeds.
    EXPECT_TRUE(otra.Aplicar());
    EXPECT_FALSE(cond.HayCondiciones());
}

TEST_F(ComponentesTest, QbeButtonClickAsksThroughTheHookAndErrorsReachTheDisplay)
{
    ui::TRecordingDialogs cajas;
    TZFDBQbe boton;
    int preguntas = 0;
    // Takes the place of the real dialog and counts how often it is asked for. The count stays 0
    // below because the missing dataset is noticed before the question.
    TDialogoQbeGuard guard([&](TQbeCondiciones&, QWidget*) {
        ++preguntas;
        return true;
    });
    // No dataset: the error is shown, not thrown out of the click.
    boton.click();
    EXPECT_EQ(preguntas, 0);
    ASSERT_EQ(cajas->Count(), 1);
    EXPECT_EQ(cajas->Entries()[0].Icon, ui::TMsgIcon::Error);
}

TEST_F(ComponentesTest, DatePickerTextIsTheChosenDateOrUnknown)
{
    TZfFecha fecha;
    QStringList textos;
    QObject::connect(&fecha, &TZfFecha::Click, [&] { textos << fecha.Texto(); });
    EXPECT_EQ(fecha.Texto(), QStringLiteral("Unknown"));
    {
        // Each block limits its guard to one click, so the first click gets a date and the second
        // gets none.
        TSelectorFechaGuard guard([](core::TDateTime, QWidget*) { return std::optional<core::TDateTime>(core::EncodeDate(2024, 3, 15)); });
        fecha.click();
    }
    {
        TSelectorFechaGuard guard([](core::TDateTime pInicial, QWidget*) {
            EXPECT_EQ(double(pInicial), double(core::EncodeDate(2024, 3, 15))); // starts from the last choice
            // An empty optional means that no date was chosen. Click is still emitted and the text
            // goes back to "Unknown", which gives the second entry of textos.
            return std::optional<core::TDateTime>();
        });
        fecha.click();
    }
    EXPECT_EQ(textos, (QStringList{QStringLiteral("15/03/2024"), QStringLiteral("Unknown")}));
    EXPECT_EQ(fecha.toolTip(), QStringLiteral("Fecha"));
}

} // namespace
