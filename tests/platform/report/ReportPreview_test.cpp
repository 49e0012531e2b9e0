// The preview window offscreen: navigation, zoom and find through its controls, and an
// export from it; the rules alone through the navigator.
#include "ReportPrueba.h"

#include "platform/report/ExportSettings.h"
#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace zafiro::test {
namespace {

using report::TPreviewNavigator;

QStringList Filas(int pInCuantas)
{
    QStringList filas;
    for (int i = 1; i <= pInCuantas; ++i)
        filas << QStringLiteral("<b>%1:</b>  Error número %1").arg(i);
    return filas;
}

TEST(PreviewNavigatorTest, PaginasZoomYBusqueda)
{
    TInformePrueba informe(Filas(120));
    TPreviewNavigator nav(informe.Reporte.Prepare());
    ASSERT_GE(nav.PageCount(), 3);
    EXPECT_EQ(nav.Page(), 0);
    EXPECT_EQ(nav.Zoom(), 100);
    EXPECT_FALSE(nav.CanPrior());
    EXPECT_TRUE(nav.CanNext());
    nav.Last();
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    EXPECT_FALSE(nav.CanNext());
    nav.GoTo(1000);
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    nav.GoTo(-3);
    EXPECT_EQ(nav.PageLabel(), QStringLiteral("Página 1 de %1").arg(nav.PageCount()));
    nav.SetZoom(1000);
    EXPECT_EQ(nav.Zoom(), TPreviewNavigator::kMaxZoom);
    nav.SetZoom(0);
    EXPECT_EQ(nav.Zoom(), TPreviewNavigator::kMinZoom);

    // The last row is on the last page; searching again wraps round to the same match.
    ASSERT_TRUE(nav.FindNext(QStringLiteral("error NÚMERO 120")));
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    const report::TPreparedItem* hallado = nav.Match();
    EXPECT_TRUE(nav.FindNext(QStringLiteral("error número 120")));
    EXPECT_EQ(nav.Match(), hallado);
    // Each page's number is found page after page.
    nav.First();
    ASSERT_TRUE(nav.FindNext(QStringLiteral("Página:")));
    EXPECT_EQ(nav.Page(), 0);
    ASSERT_TRUE(nav.FindNext(QStringLiteral("Página:")));
    EXPECT_EQ(nav.Page(), 1);
    EXPECT_FALSE(nav.FindNext(QStringLiteral("no aparece")));
    EXPECT_EQ(nav.Match(), nullptr);
}

TEST(ReportPreviewTest, LaVentanaCabeEnLaPantalla)
{
    TInformePrueba informe(Filas(3));
    report::TReportPreview ventana(informe.Reporte.Prepare());
    const QSize disponible = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_LT(disponible.height(), 1000); // the offscreen screen is smaller than the preview's own size
    EXPECT_LE(ventana.width(), disponible.width());
    EXPECT_LE(ventana.height(), disponible.height());
}

TEST(ReportPreviewTest, LosControlesNaveganAmplianBuscanYExportan)
{
    TInformePrueba informe(Filas(120));
    report::TReportPreview ventana(informe.Reporte.Prepare());
    ventana.show();
    auto* anterior = ventana.findChild<QAction*>(QStringLiteral("ActAnterior"));
    auto* siguiente = ventana.findChild<QAction*>(QStringLiteral("ActSiguiente"));
    auto* pagina = ventana.findChild<QSpinBox*>(QStringLiteral("SpnPagina"));
    auto* zoom = ventana.findChild<QComboBox*>(QStringLiteral("CmbZoom"));
    auto* etiqueta = ventana.findChild<QLabel*>(QStringLiteral("LblPagina"));
    auto* estado = ventana.findChild<QLabel*>(QStringLiteral("LblEstado"));
    auto* buscar = ventana.findChild<QLineEdit*>(QStringLiteral("EdtBuscar"));
    auto* hoja = ventana.findChild<QWidget*>(QStringLiteral("PagPreview"));
    ASSERT_TRUE(anterior && siguiente && pagina && zoom && etiqueta && estado && buscar && hoja);
    for (const char* nombre : {"ActImprimir", "ActGuardar", "ActExportarPdf", "ActExportarXlsx", "ActExportarTexto", "ActPrimera",
                               "ActUltima", "ActAcercar", "ActAlejar", "ActBuscar"})
        EXPECT_NE(ventana.findChild<QAction*>(QString::fromLatin1(nombre)), nullptr) << nombre;
    const int paginas = ventana.Navigator().PageCount();

    EXPECT_EQ(zoom->currentData().toInt(), 100);
    EXPECT_FALSE(anterior->isEnabled());
    siguiente->trigger();
    EXPECT_EQ(pagina->value(), 2);
    EXPECT_EQ(etiqueta->text(), QStringLiteral("Página 2 de %1").arg(paginas));
    EXPECT_TRUE(anterior->isEnabled());
    pagina->setValue(paginas);
    EXPECT_EQ(ventana.Navigator().Page(), paginas - 1);
    EXPECT_FALSE(siguiente->isEnabled());

    const int ancho = hoja->width();
    ventana.findChild<QAction*>(QStringLiteral("ActAcercar"))->trigger();
    EXPECT_EQ(ventana.Navigator().Zoom(), 125);
    EXPECT_EQ(zoom->currentData().toInt(), 125);
    EXPECT_NEAR(hoja->width(), ancho * 1.25, 2);

    // Row 77 is on the second page; the next row with "número 3" wraps round to the first.
    pagina->setValue(1);
    buscar->setText(QStringLiteral("Error número 77"));
    QTest::keyClick(buscar, Qt::Key_Return);
    EXPECT_TRUE(estado->text().isEmpty());
    EXPECT_EQ(pagina->value(), 2);
    buscar->setText(QStringLiteral("Error número 3"));
    ventana.findChild<QAction*>(QStringLiteral("ActBuscar"))->trigger();
    EXPECT_EQ(pagina->value(), 1);
    buscar->setText(QStringLiteral("inexistente"));
    ventana.findChild<QAction*>(QStringLiteral("ActBuscar"))->trigger();
    EXPECT_EQ(estado->text(), QStringLiteral("No se encontró \"inexistente\"."));

    // Progress windows belong to a person; none here.
    report::DefaultExportSettings().Pdf.ShowProgress = false;
    QTemporaryDir dir;
    EXPECT_TRUE(ventana.ExportTo(dir.filePath(QStringLiteral("vista.pdf"))));
    EXPECT_TRUE(estado->text().startsWith(QStringLiteral("Guardado en ")));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("vista.pdf"))).size(), 1000);
    EXPECT_FALSE(ventana.ExportTo(dir.filePath(QStringLiteral("no-existe/vista.txt"))));
    EXPECT_TRUE(estado->text().startsWith(QStringLiteral("No se pudo escribir el archivo")));
    EXPECT_FALSE(ventana.ExportTo(dir.filePath(QStringLiteral("vista.doc"))));
    EXPECT_EQ(estado->text(), QStringLiteral("Formato de exportación desconocido: \"doc\"."));
    report::DefaultExportSettings() = {};
}

} // namespace
} // namespace zafiro::test
