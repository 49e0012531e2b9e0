#pragma once
// Log category of the remote transport ("zafiro.remote"; info and above by default).
// Nothing logged here may contain argument values: they can hold passwords or tickets.
#include <QLoggingCategory>

namespace zafiro::remote {
Q_DECLARE_LOGGING_CATEGORY(lcRemote)
}
