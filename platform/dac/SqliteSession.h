#pragma once
// The session settings every SQLite connection of the suite runs with: WAL journal,
// foreign keys, synchronous NORMAL. Shared by the access library and the server.
#include <QSqlDatabase>

namespace zafiro::dac {

// Applies the settings to an open QSQLITE connection. Switching a new file to WAL needs
// a lock that SQLite does not wait for with its busy timeout, so while other connections
// are opening the same file the switch is retried for up to pInTimeoutMs.
// Throws core::EDatabaseError with the driver's text when it still fails.
void PrepareSqliteSession(QSqlDatabase& pDb, int pInTimeoutMs);

} // namespace zafiro::dac
