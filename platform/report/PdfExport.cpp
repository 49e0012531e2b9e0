#include "platform/report/ReportExport.h"

#include "platform/report/ExportFile_p.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace zafiro::report {

void ExportPdf(const TPreparedReport& pReport, const QString& pStPath, const TPdfExportSettings& pSettings,
               const TExportProgress& pProgress)
{
    detail::TArchivoExportado archivo(pStPath);
    const TPdfPermissions& permisos = pSettings.Permissions;
    if (!permisos.Print || !permisos.Modify || !permisos.Copy || !permisos.Annotate)
        archivo.Fallar(QStringLiteral("el PDF no se cifra y no puede restringir permisos"));
    {
        QPdfWriter pdf(&archivo.Salida());
        pdf.setPdfVersion(pSettings.PdfA ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4);
        pdf.setResolution(pSettings.Resolution > 0 ? pSettings.Resolution : 1200);
        pdf.setCreator(QStringLiteral("Zafiro - Recursos Humanos y Nómina"));
        pdf.setPageLayout(QPageLayout(QPageSize(pReport.PageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p;
        if (!p.begin(&pdf))
            archivo.Fallar(QStringLiteral("no se puede iniciar el documento PDF"));
        pReport.PaintPages(p, pdf, pdf.resolution() / 25.4, pProgress);
        if (!p.end())
            archivo.Fallar(QStringLiteral("no se pudo terminar el documento PDF"));
    }
    // A PDF ends with its trailer; a writer that lost bytes on the way has none.
    archivo.Confirmar([](qint64 pInBytes, const QByteArray& pCola) {
        return pInBytes > 0 && pCola.contains("%%EOF") ? QString() : QStringLiteral("el documento PDF quedó incompleto");
    });
}

} // namespace zafiro::report
