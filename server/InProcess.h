#pragma once
// The module's server classes and the in-process application server: the embedded
// default of the host and the server the tests can run without a process.
#include <QString>

namespace zafiro::server {

// The classes the module connects to: the remote data module and the workstation bridge.
inline constexpr const char* kRemoteDataModuleProgId = "ZNmCtpli.ZNmCtpliDmr";
inline constexpr const char* kRemoteDataModuleGuid = "{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}";
inline constexpr const char* kBridgeProgId = "ZNmCtpliBD.ZNmCtpli";
inline constexpr const char* kBridgeGuid = "{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}";

// Makes both classes known to remote::TClassRegistry by their identifiers, "inproc" by
// default (Clases.ini or an override may send them elsewhere). Idempotent.
void RegisterServerClasses();

// RegisterServerClasses, and registers the remote data module (and the bridge, which then
// forwards to whatever Set_Appserver names) as in-process servers on the database
// pStDatabase (SQLite file or postgresql:// URL). Other settings come from servidor.ini
// when it can be read, else the defaults. Calling it again replaces the database.
// Throws core::Exception when servidor.ini holds a value that cannot be read.
void RegisterInProcessServer(const QString& pStDatabase);
// Removes both in-process servers; the classes stay known, at their defaults.
void UnregisterInProcessServer();

} // namespace zafiro::server
