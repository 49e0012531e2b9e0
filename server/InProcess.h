#pragma once
// The in-process application server: the embedded default of the host and the
// server the tests can run without a process.
#include <QString>

namespace zafiro::server {

// Registers the remote data module (and the bridge, which then forwards to whatever
// Set_Appserver names) with remote::TClassRegistry as in-process servers on the database
// pStDatabase (SQLite file or postgresql:// URL). Other settings come from servidor.ini
// when it can be read, else the defaults. Calling it again replaces the database.
// Throws core::Exception when servidor.ini holds a value that cannot be read.
void RegisterInProcessServer(const QString& pStDatabase);
// Removes both in-process registrations.
void UnregisterInProcessServer();

} // namespace zafiro::server
