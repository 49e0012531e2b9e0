/*
 * Defines the logging category; its debug messages are off by default.
 */
#include "RemoteLog_p.h"

namespace zafiro::remote {
Q_LOGGING_CATEGORY(lcRemote, "zafiro.remote", QtInfoMsg)
}
