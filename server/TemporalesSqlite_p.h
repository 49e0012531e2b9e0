#pragma once
// SQLite's temporary storage of client statements, bounded: the connection of client
// statements opens its file through a VFS of its own that passes everything to the
// default one and counts what temporary files (sorts, materialised subqueries, the TEMP
// database) hold. A temporary file may not grow past kTemporalPorArchivo, and those of all
// client connections together not past kTemporalesTotal: the write that would pass them
// fails with SQLITE_FULL, and the statement with it.
#include <QString>
#include <cstdint>

namespace zafiro::server {

inline constexpr int64_t kTemporalPorArchivo = 256LL * 1024 * 1024;
inline constexpr int64_t kTemporalesTotal = 1024LL * 1024 * 1024;

// The name to open pStArchivo by (with the option QSQLITE_OPEN_URI) so that its temporary
// files are bounded. Registers the VFS on first use.
QString UriConTemporalesAcotados(const QString& pStArchivo);

} // namespace zafiro::server
