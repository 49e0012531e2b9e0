#pragma once
// The preview window of a prepared report: one page at a time at a zoom (100 % at
// start), page navigation, the outline of pages, find, page setup and print to the
// default printer, save (as a report to load again, or exported to PDF, XLSX and text
// with DefaultExportSettings()), load a saved report, and a quick export to PDF that
// asks nothing. The prepared report cannot be edited (docs/REPORTE.md says why).
//
// Controls (by object name): toolbar "TbrPreview" with the actions "ActImprimir",
// "ActConfigurarPagina", "ActCargar", "ActGuardar", "ActExportacionRapida",
// "ActExportarPdf", "ActExportarXlsx", "ActExportarTexto", "ActIndice" (shows the
// outline), "ActPrimera", "ActAnterior", "ActSiguiente", "ActUltima", "ActAlejar",
// "ActAcercar", "ActBuscar"; "SpnPagina", "CmbZoom", "EdtBuscar", "LblPagina",
// "LblEstado", the outline "TrvIndice" (a "Página N" item per page, the report's headings
// under the page they start on) and the page widget "PagPreview". The page setup dialog
// "DlgConfigurarPagina" holds "CmbPapel", "CmbOrientacion", "SpnMargen" and the buttons
// "BbxConfigurarPagina". Errors of printing, loading and exporting show in "LblEstado";
// any other error of a control's handler goes to the application's exception display
// (ConnectHandler).
#include "platform/report/PreviewNavigator.h"
#include "platform/report/PrintSetup.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTreeWidget;

namespace zafiro::report {

class TPaginaPreview;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(std::shared_ptr<const TPreparedReport> pReport, QWidget* pParent = nullptr);
    ~TReportPreview() override;

    TPreviewNavigator& Navigator() { return FNavegador; }
    // Writes the report to pStPath in the format of its suffix (.pdf, .xlsx, .txt);
    // false, with the reason in LblEstado, when it fails.
    // .zrp saves the report to be loaded again.
    bool ExportTo(const QString& pStPath);
    // Shows the report saved in pStPath instead of the one shown; false, with the reason
    // in LblEstado and the shown report kept, when it cannot be read.
    bool LoadFrom(const QString& pStPath);
    // The quick export (QuickExportSettings()); the file's path, or "" when it
    // failed (the reason in LblEstado).
    QString QuickExport();
    void Print();
    TPrintSetup& PrintSetup() { return FConfiguracion; }
    // Opens the page setup dialog on the current setup (window-modal, not blocking); its
    // OK keeps what it shows. The dialog is owned by the window.
    QDialog* OpenPageSetup();

private:
    void Actualizar();
    void ConstruirIndice();
    void Cargar();
    void Guardar(const QString& pStFiltro);
    void Buscar();
    QAction* Accion(const QString& pStNombre, const QString& pStTexto, const QString& pStTecla = {});

    TPreviewNavigator FNavegador;
    TPaginaPreview* FPagina = nullptr;
    QScrollArea* FScroll = nullptr;
    QSpinBox* FSpnPagina = nullptr;
    QComboBox* FCmbZoom = nullptr;
    QLineEdit* FEdtBuscar = nullptr;
    QLabel* FLblPagina = nullptr;
    QLabel* FLblEstado = nullptr;
    QTreeWidget* FTrvIndice = nullptr;
    TPrintSetup FConfiguracion;
    QAction* FActAnterior = nullptr;
    QAction* FActSiguiente = nullptr;
    QAction* FActPrimera = nullptr;
    QAction* FActUltima = nullptr;
};

} // namespace zafiro::report
