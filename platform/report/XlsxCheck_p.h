#pragma once
// A check of a finished workbook before it is handed over: the XLSX library writes its
// parts to temporary files and does not notice when those writes fail (a full /tmp, a
// file-size limit), so a workbook can close without error and still lack rows.
#include <QByteArray>
#include <QString>

namespace zafiro::report::detail {

// "" when pStZip is a whole zip archive whose every member inflates to its recorded size
// and checksum and whose XML parts end with their root element's closing tag; otherwise
// what is wrong, in Spanish.
QString RevisarLibroXlsx(const QByteArray& pZip);

} // namespace zafiro::report::detail
