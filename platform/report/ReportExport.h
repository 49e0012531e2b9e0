#pragma once
// Exports of a prepared report to PDF, XLSX and plain text.
//
// PDF: every page as laid out, text as text (selectable), pictures and shading included.
// XLSX: one sheet "Reporte"; the header facts on top (one per row, the header pictures
// beside them), then one row per data row in print order (bold runs and shading kept),
// then the footer facts. Text: UTF-8, one line per header fact, data row and footer
// fact, markup stripped, the line breaks inside a row turned into blanks.
//
// Each writes a temporary file beside pStPath, flushes it to the disk, checks that it is
// whole (every byte written and on disk; a PDF's trailer, a zip's end record) and only
// then renames it over pStPath, replacing an existing file in one step. Errors:
// core::EInOutError "No se pudo escribir el archivo "<pStPath>": <reason in Spanish>.";
// pStPath is then left as it was and no temporary file stays. Thread: any, one export
// per report at a time.
#include "platform/report/ExportSettings.h"
#include "platform/report/PreparedReport.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zafiro::report {

// Called after each page or row with the count done and the total.
using TExportProgress = std::function<void(int pInDone, int pInTotal)>;

void ExportPdf(const TPreparedReport& pReport, const QString& pStPath, const TPdfExportSettings& pSettings,
               const TExportProgress& pProgress = {});
void ExportXlsx(const TPreparedReport& pReport, const QString& pStPath, const TXlsxExportSettings& pSettings,
                const TExportProgress& pProgress = {});
void ExportText(const TPreparedReport& pReport, const QString& pStPath, const TTextExportSettings& pSettings,
                const TExportProgress& pProgress = {});
// The text export's lines, as ExportText writes them.
QStringList TextLines(const TPreparedReport& pReport, const TTextExportSettings& pSettings);

// Makes sure pStFolder can take the exports before a long run produces them: creates it
// when missing and writes and removes a small file in it. Returns its absolute path.
// EInOutError "La carpeta de salida "<pStFolder>" no se puede usar: <reason>." otherwise.
QString CheckExportFolder(const QString& pStFolder);

// Writes <pStFolder>/<pStBaseName>.pdf, .xlsx and .txt (the folder is created when
// missing) and returns their absolute paths in that order. This is what batch
// mode writes without a person. Each file is tried on its own; when any fails, one
// EInOutError names every failed file with its reason (the others are written, and a
// failed file's earlier version stays as it was).
QStringList ExportReport(const TPreparedReport& pReport, const QString& pStFolder, const QString& pStBaseName,
                         const TExportSettings& pSettings = DefaultExportSettings());

} // namespace zafiro::report
