#pragma once
// The server side of one call, shared by the TCP server and the in-process endpoint so
// that both answer exactly alike.
#include "RemoteFrame.h"
#include "ServerSession.h"

namespace zafiro::remote {

// Runs pCall on pSession and returns the reply, or the error frame for a failure: a
// core::Exception keeps its message; any other failure becomes "Error interno del
// servidor." (logged with the method name, never with argument values).
TRemoteFrame InvokeCall(IServerSession& pSession, TRemoteFrame&& pCall);
// Encodes pReply; when it cannot travel the caller gets an error frame saying why.
QByteArray EncodeReply(const TRemoteFrame& pReply, qint64 pInMaxFrameBytes);

} // namespace zafiro::remote
