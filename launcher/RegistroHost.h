#pragma once
// Where Qt's messages go when zafiro-host runs a batch job or the demo: the terminal is
// the clerk's, so every message of Qt's logging (the in-process server's log lines, Qt's
// platform notes such as "QStandardPaths: ..." or the offscreen plugin's) goes to the
// file instead, one line each with its time, level and category. A fatal message also
// reaches stderr.
//
// Call it before the QApplication exists, so that the notes of its start go there too.
#include <QString>

inline constexpr char kArchivoRegistroHost[] = "zafiro-host.log";

// Appends to pStArchivo (created with mode 0600: it names users and sessions; above
// 16 MiB the old file moves to pStArchivo + ".1"). Returns false, changing nothing, when
// the file cannot be opened.
bool DesviarRegistroHost(const QString& pStArchivo);
