#pragma once
// The server's log: Qt's logging category "zafiro.server", written to stderr by Qt's
// default handler. Nothing logged may carry argument values, passwords or tickets;
// messages name methods, providers, session numbers, peers and outcomes.
#include <QLoggingCategory>
#include <QString>

namespace zafiro::server {

Q_DECLARE_LOGGING_CATEGORY(lcServer)

// Sets the level of the server's and the transport's categories: "error", "aviso"
// (or "warning"), "info" or "depuracion" (or "debug"). Throws core::Exception for any
// other text.
void SetLogLevel(const QString& pStLevel);

} // namespace zafiro::server
