#pragma once
// A prepared report saved as it was laid out, to be opened again in the preview later
// (the "Cargar" button): pages, items, pictures, the facts, rows and sheets the exports
// use. The file starts with "ZRPT" and a format version.
//
// Errors: core::EInOutError in Spanish naming the file: one that cannot be written (as
// the exports, ReportExport.h: written whole or not at all), or one that cannot be read,
// is not a saved report, is of a later format or is damaged. Thread: any.
#include "platform/report/PreparedReport.h"

#include <QString>
#include <memory>

namespace zafiro::report {

inline constexpr char kPreparedReportSuffix[] = "zrp";

void SavePreparedReport(const TPreparedReport& pReport, const QString& pStPath);
std::shared_ptr<const TPreparedReport> LoadPreparedReport(const QString& pStPath);

} // namespace zafiro::report
