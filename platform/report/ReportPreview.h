#pragma once
// The preview window of a prepared report: one page at a time at a zoom (100 % at
// start), page navigation, find, print to the default printer, save and export to PDF,
// XLSX and text with DefaultExportSettings(). The prepared report cannot be edited.
//
// Controls (by object name): toolbar "TbrPreview" with the actions "ActImprimir",
// "ActGuardar", "ActExportarPdf", "ActExportarXlsx", "ActExportarTexto", "ActPrimera",
// "ActAnterior", "ActSiguiente", "ActUltima", "ActAlejar", "ActAcercar", "ActBuscar";
// "SpnPagina", "CmbZoom", "EdtBuscar", "LblPagina", "LblEstado" and the page widget
// "PagPreview". Errors of printing and exporting show in "LblEstado"; any other error
// of a control's handler goes to the application's exception display (ConnectHandler).
#include "platform/report/PreviewNavigator.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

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
    bool ExportTo(const QString& pStPath);
    void Print();

private:
    void Actualizar();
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
    QAction* FActAnterior = nullptr;
    QAction* FActSiguiente = nullptr;
    QAction* FActPrimera = nullptr;
    QAction* FActUltima = nullptr;
};

} // namespace zafiro::report
