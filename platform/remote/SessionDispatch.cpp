/*
 * Turns one call into a reply frame, and a reply frame into bytes, reporting failures to the
 * client as error frames. The two steps are separate because a call can succeed and its result
 * still be impossible to encode.
 */
#include "SessionDispatch_p.h"

#include "RemoteError.h"
#include "RemoteLog_p.h"

#include "platform/core/Exceptions.h"

namespace zafiro::remote {

namespace {
const QString& InternalError()
{
    static const QString s = QStringLiteral("Error interno del servidor.");
    return s;
}
} // namespace

TRemoteFrame InvokeCall(IServerSession& pSession, TRemoteFrame&& pCall)
{
    try {
        core::Variant result = pSession.Invoke(pCall.Method, pCall.Args);
        // Invoke worked on pCall.Args in place, so moving them now returns whatever the session
        // left in them.
        return TRemoteFrame::MakeReply(std::move(result), std::move(pCall.Args));
    } catch (const core::Exception& e) {
        return TRemoteFrame::MakeError(e.Message());
    } catch (const std::exception& e) {
        qCWarning(lcRemote).noquote() << "Method" << pCall.Method << "failed unexpectedly:" << e.what();
    } catch (...) {
        qCWarning(lcRemote).noquote() << "Method" << pCall.Method << "failed unexpectedly";
    }
    return TRemoteFrame::MakeError(InternalError());
}

QByteArray EncodeReply(const TRemoteFrame& pReply, qint64 pInMaxFrameBytes)
{
    try {
        return pReply.EncodeFrame(pInMaxFrameBytes);
    } catch (const ERemoteError& e) {
        // Encoded under the same limit but outside the try: a failure here reaches the caller.
        return TRemoteFrame::MakeError(e.Message()).EncodeFrame(pInMaxFrameBytes);
    }
}

} // namespace zafiro::remote
