#pragma once
// Failure of a remote call: transport, protocol or an error raised by the server, whose
// message reaches the caller unchanged.
#include "platform/core/Exceptions.h"

namespace zafiro::remote {

class ERemoteError : public core::Exception {
public:
    using core::Exception::Exception;
};

} // namespace zafiro::remote
