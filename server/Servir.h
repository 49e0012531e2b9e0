#pragma once
// The long-running subcommands of zafiro-appserver. Both print
// "Escuchando en host:port" on stdout once they accept connections (with the real port
// when 0 was asked), run until SIGTERM or SIGINT, then close every connection and return.
// Errors are printed on stderr. Results: 0 after a clean stop, 1 when the work failed,
// 2 for bad options.
#include <QStringList>

namespace zafiro::server {

// serve [--db <file|postgresql://…>] [--listen host:port] [--config servidor.ini]
int RunServe(const QStringList& pArgs);
// bridge [--listen 127.0.0.1:port] [--config servidor.ini]; loopback addresses only.
int RunBridge(const QStringList& pArgs);

} // namespace zafiro::server
