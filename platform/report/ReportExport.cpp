/*
 * Writes one prepared report as PDF, XLSX and text under a common base name.
 */
#include "platform/report/ReportExport.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace zafiro::report {

// Returns the one shared instance, so a change made through the reference affects later exports
// that use the defaults.
TExportSettings& DefaultExportSettings()
{
    static TExportSettings gSettings;
    return gSettings;
}

QStringList ExportReport(const TPreparedReport& pReport, const QString& pStFolder, const QString& pStBaseName,
                         const TExportSettings& pSettings)
{
    QDir carpeta(pStFolder);
    if (!carpeta.exists() && !QDir().mkpath(pStFolder))
        throw core::EInOutError(QStringLiteral("No se pudo crear la carpeta \"%1\".").arg(pStFolder));
    const QString base = carpeta.absoluteFilePath(pStBaseName);
    const QStringList rutas{base + QStringLiteral(".pdf"), base + QStringLiteral(".xlsx"), base + QStringLiteral(".txt")};
    // The formats are written in turn, so an exception from one skips those after it.
    ExportPdf(pReport, rutas[0], pSettings.Pdf);
    ExportXlsx(pReport, rutas[1], pSettings.Xlsx);
    ExportText(pReport, rutas[2], pSettings.Text);
    return rutas;
}

} // namespace zafiro::report
