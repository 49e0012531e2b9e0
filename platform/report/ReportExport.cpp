#include "platform/report/ReportExport.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ExportFile_p.h"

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

TQuickExportSettings& QuickExportSettings()
{
    static TQuickExportSettings gSettings;
    return gSettings;
}

namespace {

[[noreturn]] void FallarCarpeta(const QString& pStCarpeta, const QString& pStMotivo)
{
    throw core::EInOutError(QStringLiteral("La carpeta de salida \"%1\" no se puede usar: %2.").arg(pStCarpeta, pStMotivo));
}

// The folder, created when missing; its absolute path.
QString CrearCarpeta(const QString& pStCarpeta)
{
    if (pStCarpeta.trimmed().isEmpty())
        FallarCarpeta(pStCarpeta, QStringLiteral("no se indicó ninguna"));
    const QFileInfo info(pStCarpeta);
    if (info.exists() && !info.isDir())
        FallarCarpeta(pStCarpeta, QStringLiteral("hay un archivo con ese nombre"));
    if (!info.exists() && !QDir().mkpath(pStCarpeta))
        FallarCarpeta(pStCarpeta, QStringLiteral("no se pudo crear"));
    return QFileInfo(pStCarpeta).absoluteFilePath();
}

} // namespace

QString CheckExportFolder(const QString& pStFolder)
{
    const QString carpeta = CrearCarpeta(pStFolder);
    // Permission bits say nothing for root or on a read-only disk: a file is written for real.
    if (const int error = detail::ProbarEscritura(carpeta); error != 0)
        FallarCarpeta(pStFolder, detail::MotivoDelSistema(error));
    return carpeta;
}

QStringList ExportReport(const TPreparedReport& pReport, const QString& pStFolder, const QString& pStBaseName,
                         const TExportSettings& pSettings)
{
    const QString base = QDir(CrearCarpeta(pStFolder)).absoluteFilePath(pStBaseName);
    const QStringList rutas{base + QStringLiteral(".pdf"), base + QStringLiteral(".xlsx"), base + QStringLiteral(".txt")};
    const std::function<void(const QString&)> exportar[] = {
        [&](const QString& r) { ExportPdf(pReport, r, pSettings.Pdf); },
        [&](const QString& r) { ExportXlsx(pReport, r, pSettings.Xlsx); },
        [&](const QString& r) { ExportText(pReport, r, pSettings.Text); },
    };
    // Each file on its own: one that fails does not keep the others from being written.
    QStringList fallos;
    for (int i = 0; i < rutas.size(); ++i) {
        try {
            exportar[i](rutas[i]);
        } catch (const core::EInOutError& e) {
            fallos << e.Message();
        }
    }
    if (!fallos.isEmpty())
        throw core::EInOutError(
            QStringLiteral("El reporte no se exportó completo. %1 Donde ya había un archivo con ese nombre, quedó como estaba.")
                .arg(fallos.join(u' ')));
    return rutas;
}

} // namespace zafiro::report
