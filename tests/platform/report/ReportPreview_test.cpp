// The preview window offscreen: navigation, zoom and find through its controls, and an
// export from it; the rules alone through the navigator.
#include "ReportPrueba.h"

#include "platform/report/ExportSettings.h"
#include "platform/report/PreparedReportFile.h"
#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTreeWidget>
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

// Builds numbered rows. One arg() call replaces both %1 marks, so 7 gives "<b>7:</b>  Error número
// 7".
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
    // Page() counts from 0, while PageLabel() below counts from 1.
    EXPECT_EQ(nav.Page(), 0);
    EXPECT_EQ(nav.Zoom(), 100);
    EXPECT_FALSE(nav.CanPrior());
    EXPECT_TRUE(nav.CanNext());
    nav.Last();
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    EXPECT_FALSE(nav.CanNext());
    // Positions out of range are clamped and not refused: 1000 ends on the last page and -3 on
    // page 0, labelled "Página 1".
    nav.GoTo(1000);
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    nav.GoTo(-3);
    EXPECT_EQ(nav.PageLabel(), QStringLiteral("Página 1 de %1").arg(nav.PageCount()));
    // Zoom is a percentage and is clamped in the same way, to kMaxZoom above and kMinZoom below.
    nav.SetZoom(1000);
    EXPECT_EQ(nav.Zoom(), TPreviewNavigator::kMaxZoom);
    nav.SetZoom(0);
    EXPECT_EQ(nav.Zoom(), TPreviewNavigator::kMinZoom);

    // The last row is on the last page; searching again wraps round to the same match.
    ASSERT_TRUE(nav.FindNext(QStringLiteral("error NÚMERO 120")));
    EXPECT_EQ(nav.Page(), nav.PageCount() - 1);
    // Kept to compare by address: the second search must return the very same item, not another
    // one with equal text.
    const report::TPreparedItem* hallado = nav.Match();
    // Differs from the first search only in case, the accented letter included, so both must find
    // row 120.
    EXPECT_TRUE(nav.FindNext(QStringLiteral("error número 120")));
    EXPECT_EQ(nav.Match(), hallado);
    // Each page's number is found page after page.
    nav.First();
    ASSERT_TRUE(nav.FindNext(QStringLiteral("Página:")));
    EXPECT_EQ(nav.Page(), 0);
    // Goes on behind the current match; starting over from the top of the page would find page 0
    // again.
    ASSERT_TRUE(nav.FindNext(QStringLiteral("Página:")));
    EXPECT_EQ(nav.Page(), 1);
    // A failed search also clears the match, so no earlier hit stays marked.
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
    // The controls are looked up by object name, so renaming one breaks this test. findChild gives
    // null for an unknown name, hence the assertion before the first use.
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

    // The percentage is read from the item's data, independent of the text shown.
    EXPECT_EQ(zoom->currentData().toInt(), 100);
    EXPECT_FALSE(anterior->isEnabled());
    siguiente->trigger();
    // The spin box counts from 1, so page index 1 shows as 2.
    EXPECT_EQ(pagina->value(), 2);
    EXPECT_EQ(etiqueta->text(), QStringLiteral("Página 2 de %1").arg(paginas));
    EXPECT_TRUE(anterior->isEnabled());
    // Setting the value must move the navigator too, which then disables the action for the next
    // page.
    pagina->setValue(paginas);
    EXPECT_EQ(ventana.Navigator().Page(), paginas - 1);
    EXPECT_FALSE(siguiente->isEnabled());

    // Measured before zooming, because the expected width is relative: a sheet 800 pixels wide
    // must become 1000. The tolerance of 2 allows for rounding to whole pixels.
    const int ancho = hoja->width();
    ventana.findChild<QAction*>(QStringLiteral("ActAcercar"))->trigger();
    EXPECT_EQ(ventana.Navigator().Zoom(), 125);
    EXPECT_EQ(zoom->currentData().toInt(), 125);
    EXPECT_NEAR(hoja->width(), ancho * 1.25, 2);

    // Row 77 is on the second page; the next row with "número 3" wraps round to the first.
    pagina->setValue(1);
    buscar->setText(QStringLiteral("Error número 77"));
    // Return in the search box must do the same as the search action used further down.
    QTest::keyClick(buscar, Qt::Key_Return);
    EXPECT_TRUE(estado->text().isEmpty());
    EXPECT_EQ(pagina->value(), 2);
    // As a part of a longer text this also fits rows 30 to 39, but none of rows 78 to 120. The
    // search from row 77 therefore has to pass the end and reach row 3.
    buscar->setText(QStringLiteral("Error número 3"));
    ventana.findChild<QAction*>(QStringLiteral("ActBuscar"))->trigger();
    EXPECT_EQ(pagina->value(), 1);
    buscar->setText(QStringLiteral("inexistente"));
    ventana.findChild<QAction*>(QStringLiteral("ActBuscar"))->trigger();
    EXPECT_EQ(estado->text(), QStringLiteral("No se encontró \"inexistente\"."));

    // Progress windows belong to a person; none here.
    report::DefaultExportSettings().Pdf.ShowProgress = false;
    QTemporaryDir dir;
    // ExportTo picks the format by the file's extension. It answers with a bool and puts the
    // outcome in the status label, so a failed export does not throw here.
    EXPECT_TRUE(ventana.ExportTo(dir.filePath(QStringLiteral("vista.pdf"))));
    EXPECT_TRUE(estado->text().startsWith(QStringLiteral("Guardado en ")));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("vista.pdf"))).size(), 1000);
    EXPECT_FALSE(ventana.ExportTo(dir.filePath(QStringLiteral("no-existe/vista.txt"))));
    EXPECT_TRUE(estado->text().startsWith(QStringLiteral("No se pudo escribir el archivo")));
    // An unknown extension gets its own message, unlike the missing folder above.
    EXPECT_FALSE(ventana.ExportTo(dir.filePath(QStringLiteral("vista.doc"))));
    EXPECT_EQ(estado->text(), QStringLiteral("Formato de exportación desconocido: \"doc\"."));
    // The defaults are shared by reference and outlive the window; resetting them keeps the change
    // out of later tests.
    report::DefaultExportSettings() = {};
}

// A heading above each band: the outline's entries.
void ConTitulos(report::TReport& pReporte)
{
    for (auto [indice, texto] : {std::pair{0, "Errores del cliente"}, std::pair{1, "Errores del servidor"}}) {
        report::TReportBand& banda = pReporte.DataBands()[size_t(indice)];
        banda.HeaderHeight = 8;
        report::TReportElement titulo;
        titulo.Name = QStringLiteral("Titulo%1").arg(indice);
        titulo.Rect = QRectF(0, 1, 100, 6);
        titulo.Text = QString::fromUtf8(texto);
        titulo.Font.Bold = true;
        banda.HeaderElements.push_back(titulo);
    }
}

QStringList Textos(const report::TPreparedReport& pR)
{
    QStringList t;
    for (const report::TPreparedPage& p : pR.Pages)
        for (const report::TPreparedItem& i : p.Items)
            t << i.Name + u':' + i.PlainText();
    for (const report::TReportRow& f : pR.Rows)
        t << f.BandName + u'=' + f.Text;
    return t;
}

TEST(ReportPreviewTest, ElIndiceLlevaALaPaginaYSigueALaPaginaMostrada)
{
    TInformePrueba informe(Filas(120), {QStringLiteral("Marca incompleta")});
    ConTitulos(informe.Reporte);
    report::TReportPreview ventana(informe.Reporte.Prepare());
    ventana.show();
    auto* indice = ventana.findChild<QAction*>(QStringLiteral("ActIndice"));
    auto* arbol = ventana.findChild<QTreeWidget*>(QStringLiteral("TrvIndice"));
    auto* pagina = ventana.findChild<QSpinBox*>(QStringLiteral("SpnPagina"));
    ASSERT_TRUE(indice && arbol && pagina);
    EXPECT_FALSE(arbol->isVisible());
    indice->trigger();
    EXPECT_TRUE(arbol->isVisible());

    const int paginas = ventana.Navigator().PageCount();
    ASSERT_GE(paginas, 3);
    ASSERT_EQ(arbol->topLevelItemCount(), paginas);
    EXPECT_EQ(arbol->topLevelItem(1)->text(0), QStringLiteral("Página 2"));
    ASSERT_EQ(arbol->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(arbol->topLevelItem(0)->child(0)->text(0), QStringLiteral("Errores del cliente"));
    QTreeWidgetItem* servidor = arbol->topLevelItem(paginas - 1)->child(0);
    ASSERT_NE(servidor, nullptr);
    EXPECT_EQ(servidor->text(0), QStringLiteral("Errores del servidor"));

    // From the outline to the page, and from the page to the outline.
    arbol->setCurrentItem(servidor);
    EXPECT_EQ(ventana.Navigator().Page(), paginas - 1);
    EXPECT_EQ(pagina->value(), paginas);
    ventana.findChild<QAction*>(QStringLiteral("ActPrimera"))->trigger();
    EXPECT_EQ(arbol->currentItem(), arbol->topLevelItem(0));
    pagina->setValue(2);
    EXPECT_EQ(arbol->currentItem(), arbol->topLevelItem(1));
    indice->trigger();
    EXPECT_FALSE(arbol->isVisible());
}

TEST(ReportPreviewTest, LaConfiguracionDePaginaVaYVieneDelDialogo)
{
    TInformePrueba informe(Filas(3));
    report::TReportPreview ventana(informe.Reporte.Prepare());
    ventana.show();
    ASSERT_NE(ventana.findChild<QAction*>(QStringLiteral("ActConfigurarPagina")), nullptr);
    EXPECT_EQ(ventana.PrintSetup(), report::TPrintSetup{});
    const auto abrir = [&] {
        ventana.findChild<QAction*>(QStringLiteral("ActConfigurarPagina"))->trigger();
        auto* d = ventana.findChild<QDialog*>(QStringLiteral("DlgConfigurarPagina"));
        EXPECT_TRUE(d && d->isVisible());
        return d;
    };
    QDialog* dialogo = abrir();
    auto* papel = dialogo->findChild<QComboBox*>(QStringLiteral("CmbPapel"));
    auto* orientacion = dialogo->findChild<QComboBox*>(QStringLiteral("CmbOrientacion"));
    auto* margen = dialogo->findChild<QDoubleSpinBox*>(QStringLiteral("SpnMargen"));
    auto* botones = dialogo->findChild<QDialogButtonBox*>(QStringLiteral("BbxConfigurarPagina"));
    ASSERT_TRUE(papel && orientacion && margen && botones);
    EXPECT_EQ(papel->currentText(), QStringLiteral("Carta"));
    EXPECT_EQ(orientacion->currentText(), QStringLiteral("Vertical"));
    EXPECT_EQ(margen->value(), 0);
    papel->setCurrentIndex(papel->findText(QStringLiteral("A4")));
    orientacion->setCurrentIndex(orientacion->findText(QStringLiteral("Horizontal")));
    margen->setValue(15);
    botones->button(QDialogButtonBox::Ok)->click();
    const report::TPrintSetup esperada{report::TPrintSetup::EPaper::A4, true, 15};
    EXPECT_EQ(ventana.PrintSetup(), esperada);
    EXPECT_EQ(ventana.findChild<QLabel*>(QStringLiteral("LblEstado"))->text(),
              QStringLiteral("Se imprimirá en A4, horizontal, márgenes de 15 mm."));

    // Cancelled changes are forgotten; the dialog opens on what is in force.
    dialogo = abrir();
    EXPECT_EQ(papel->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(orientacion->currentText(), QStringLiteral("Horizontal"));
    EXPECT_EQ(margen->value(), 15);
    papel->setCurrentIndex(papel->findText(QStringLiteral("Oficio")));
    botones->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(ventana.PrintSetup(), esperada);
    abrir();
    EXPECT_EQ(papel->currentText(), QStringLiteral("A4"));
}

TEST(PrintSetupTest, LaPaginaCabeEnElPapelCentradaYSinAgrandarse)
{
    const QSizeF carta(215.9, 279.4);
    report::TPrintSetup s;
    EXPECT_EQ(s.Target(carta), QRectF(QPointF(0, 0), carta));
    s.Paper = report::TPrintSetup::EPaper::A4;
    s.Landscape = true;
    s.MarginMm = 15;
    const QRectF r = s.Target(carta);
    EXPECT_NEAR(r.height(), 210 - 30, 1e-6);
    EXPECT_NEAR(r.width() / r.height(), carta.width() / carta.height(), 1e-9);
    EXPECT_NEAR(r.center().x(), 297 / 2.0, 1e-6);
    EXPECT_NEAR(r.center().y(), 210 / 2.0, 1e-6);
    // A smaller page is not blown up.
    s = {report::TPrintSetup::EPaper::Oficio, false, 0};
    EXPECT_EQ(s.Target(carta).size(), carta);
}

TEST(ReportPreviewTest, LaExportacionRapidaNoPreguntaYDiceDondeQuedo)
{
    TInformePrueba informe(Filas(3));
    report::TReportPreview ventana(informe.Reporte.Prepare());
    auto* estado = ventana.findChild<QLabel*>(QStringLiteral("LblEstado"));
    report::DefaultExportSettings().Pdf.ShowProgress = false;
    QTemporaryDir dir;
    report::QuickExportSettings().Folder = dir.filePath(QStringLiteral("rapida"));
    report::QuickExportSettings().BaseName = QStringLiteral("RptErrores");
    ventana.findChild<QAction*>(QStringLiteral("ActExportacionRapida"))->trigger();
    const QStringList hechos = QDir(dir.filePath(QStringLiteral("rapida"))).entryList({QStringLiteral("RptErrores-*.pdf")});
    ASSERT_EQ(hechos.size(), 1);
    EXPECT_EQ(estado->text(), QStringLiteral("Guardado en %1").arg(dir.filePath(QStringLiteral("rapida/")) + hechos.front()));
    EXPECT_TRUE(TextoPdf(dir.filePath(QStringLiteral("rapida/")) + hechos.front()).contains(QStringLiteral("Error número 3")));

    // A folder that cannot take it: the status says so, nothing is written.
    QFile(dir.filePath(QStringLiteral("archivo"))).open(QIODevice::WriteOnly);
    report::QuickExportSettings().Folder = dir.filePath(QStringLiteral("archivo"));
    EXPECT_EQ(ventana.QuickExport(), QString());
    EXPECT_EQ(estado->text(), QStringLiteral("La carpeta de salida \"%1\" no se puede usar: hay un archivo con ese nombre.")
                                  .arg(dir.filePath(QStringLiteral("archivo"))));
    report::QuickExportSettings() = {};
    report::DefaultExportSettings() = {};
}

TEST(ReportPreviewTest, UnReporteGuardadoSeCargaIgualYUnArchivoMaloNoCambiaNada)
{
    TInformePrueba informe(Filas(120), {QStringLiteral("Marca incompleta")});
    ConTitulos(informe.Reporte);
    const auto original = informe.Reporte.Prepare();
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("guardado.zrp"));
    {
        report::TReportPreview ventana(original);
        ASSERT_NE(ventana.findChild<QAction*>(QStringLiteral("ActCargar")), nullptr);
        ASSERT_TRUE(ventana.ExportTo(ruta));
    }

    TInformePrueba otro(Filas(2));
    report::TReportPreview ventana(otro.Reporte.Prepare());
    auto* estado = ventana.findChild<QLabel*>(QStringLiteral("LblEstado"));
    auto* arbol = ventana.findChild<QTreeWidget*>(QStringLiteral("TrvIndice"));
    ASSERT_TRUE(ventana.LoadFrom(ruta));
    EXPECT_EQ(estado->text(), QStringLiteral("Abierto %1").arg(ruta));
    const report::TPreparedReport& cargado = ventana.Navigator().Report();
    EXPECT_EQ(cargado.PageCount(), original->PageCount());
    EXPECT_EQ(Textos(cargado), Textos(*original));
    EXPECT_EQ(cargado.Outline.size(), original->Outline.size());
    EXPECT_EQ(arbol->topLevelItemCount(), original->PageCount());
    EXPECT_EQ(ventana.findChild<QSpinBox*>(QStringLiteral("SpnPagina"))->maximum(), original->PageCount());
    // What it shows is what the original showed: the same pixels.
    EXPECT_EQ(cargado.RenderPage(0, 50), original->RenderPage(0, 50));

    // A damaged file, and one that is no saved report: the shown report stays.
    QFile entero(ruta);
    ASSERT_TRUE(entero.open(QIODevice::ReadOnly));
    const QByteArray bytes = entero.readAll();
    for (auto [nombre, contenido, motivo] :
         {std::tuple{"cortado.zrp", bytes.left(bytes.size() / 2), "el archivo está dañado o incompleto"},
          std::tuple{"otro.zrp", QByteArray("%PDF-1.4 no soy un reporte"), "no es un reporte guardado por esta vista previa"},
          std::tuple{"no-existe.zrp", QByteArray(), "el archivo no existe"}}) {
        const QString malo = dir.filePath(QString::fromLatin1(nombre));
        if (!contenido.isEmpty()) {
            QFile f(malo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        EXPECT_FALSE(ventana.LoadFrom(malo)) << nombre;
        EXPECT_EQ(estado->text(), QStringLiteral("No se pudo abrir el reporte \"%1\": %2.").arg(malo, QString::fromUtf8(motivo)));
        EXPECT_EQ(Textos(ventana.Navigator().Report()), Textos(*original));
    }
}

} // namespace
} // namespace zafiro::test
