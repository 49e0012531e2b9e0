#include "BlockingChannel_p.h"

#include "RemoteFrame.h"
#include "SocketPeek_p.h"

#include <QSslSocket>
#include <algorithm>

namespace zafiro::remote {

namespace {
// How often a wait looks at the stop flag.
constexpr int kStopPollMs = 100;
constexpr qint64 kReadChunk = 256 * 1024;

// With a stop flag, 5000 ms left gives a 100 ms slice and 30 ms left gives 30. Without one the
// whole remainder is used, capped so that it fits an int, and -1 makes Qt wait without limit.
int SliceMs(const QDeadlineTimer& pDeadline, const std::atomic<bool>* pStop)
{
    const qint64 left = pDeadline.remainingTime(); // -1: forever
    if (pStop)
        return int(left < 0 ? kStopPollMs : std::min<qint64>(left, kStopPollMs));
    return int(left < 0 ? -1 : std::min<qint64>(left, 1 << 30));
}

// On a TLS socket, bytes leave the plain buffer once encrypted but may still wait in the encrypted
// one, so both must reach zero before a write counts as sent.
qint64 PendingWrites(QTcpSocket& s)
{
    qint64 n = s.bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(&s))
        n += ssl->encryptedBytesToWrite();
    return n;
}
} // namespace

TBlockingChannel::TBlockingChannel(std::unique_ptr<QTcpSocket> pSocket) : FSocket(std::move(pSocket)) {}

TBlockingChannel::~TBlockingChannel()
{
    Abort();
}

QDeadlineTimer TBlockingChannel::DeadlineAfter(int pInMilliseconds)
{
    // A QDeadlineTimer built from 0 would already have expired, hence the explicit Forever.
    return pInMilliseconds > 0 ? QDeadlineTimer(pInMilliseconds) : QDeadlineTimer(QDeadlineTimer::Forever);
}

void TBlockingChannel::Abort()
{
    if (FSocket && FSocket->state() != QAbstractSocket::UnconnectedState)
        FSocket->abort();
}

void TBlockingChannel::Linger(int pInMilliseconds, const std::atomic<bool>* pStop)
{
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        return;
    ShutdownWrite(FSocket->socketDescriptor());
    const QDeadlineTimer deadline = DeadlineAfter(pInMilliseconds);
    TIoResult result = TIoResult::Ok;
    // The loop ends on close, deadline or stop flag alike, so the reason left in result is not
    // looked at. With 0 milliseconds only the first and the last can end it.
    while (WaitReadable(deadline, pStop, result))
        FSocket->skip(FSocket->bytesAvailable());
    Abort();
}

bool TBlockingChannel::WaitReadable(const QDeadlineTimer& pDeadline, const std::atomic<bool>* pStop,
                                    TIoResult& pResult)
{
    for (;;) {
        // Buffered data comes first, so bytes that arrived before a close or an expired deadline
        // are still delivered. pResult is set only when the return is false.
        if (FSocket->bytesAvailable() > 0)
            return true;
        if (FSocket->state() != QAbstractSocket::ConnectedState) {
            pResult = TIoResult::Closed;
            return false;
        }
        if (pStop && pStop->load()) {
            pResult = TIoResult::Stopped;
            return false;
        }
        if (pDeadline.hasExpired()) {
            pResult = TIoResult::Timeout;
            return false;
        }
        // A false return is either the slice running out or the peer going away; the
        // state check above tells them apart on the next turn.
        FSocket->waitForReadyRead(SliceMs(pDeadline, pStop));
    }
}

TIoResult TBlockingChannel::Read(QByteArray& pOut, qint64 pInBytes, const QDeadlineTimer& pDeadline,
                                 const std::atomic<bool>* pStop)
{
    qint64 left = pInBytes;
    while (left > 0) {
        TIoResult result = TIoResult::Ok;
        if (!WaitReadable(pDeadline, pStop, result))
            return result;
        // With 600 KiB wanted and all of it buffered, the rounds take 256, 256 and 88 KiB. On a
        // timeout, the bytes of earlier rounds stay in pOut.
        const qint64 chunk = std::min({left, FSocket->bytesAvailable(), kReadChunk});
        const qsizetype start = pOut.size();
        pOut.resize(start + chunk);
        const qint64 got = FSocket->read(pOut.data() + start, chunk);
        if (got < 0) {
            pOut.resize(start);
            return TIoResult::Closed;
        }
        pOut.resize(start + got);
        left -= got;
    }
    return TIoResult::Ok;
}

TIoResult TBlockingChannel::Write(const QByteArray& pData, const QDeadlineTimer& pDeadline,
                                  const std::atomic<bool>* pStop)
{
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        return TIoResult::Closed;
    if (FSocket->write(pData) != pData.size())
        return TIoResult::Closed;
    // The write above only queues the data. A Timeout or Stopped return can leave part of it
    // unsent, so the stream may then stand in the middle of a frame.
    while (PendingWrites(*FSocket) > 0) {
        if (FSocket->state() != QAbstractSocket::ConnectedState)
            return TIoResult::Closed;
        if (pStop && pStop->load())
            return TIoResult::Stopped;
        if (pDeadline.hasExpired())
            return TIoResult::Timeout;
        FSocket->waitForBytesWritten(SliceMs(pDeadline, pStop));
    }
    return TIoResult::Ok;
}

TIoResult TBlockingChannel::ReadFrameLength(quint32& pInLength, qint64 pInMaxFrameBytes, const QDeadlineTimer& pDeadline,
                                            const std::atomic<bool>* pStop)
{
    QByteArray header;
    const TIoResult r = Read(header, kFrameHeaderBytes, pDeadline, pStop);
    if (r != TIoResult::Ok)
        return r;
    pInLength = TRemoteFrame::BodyLength(header.constData());
    TRemoteFrame::CheckLength(pInLength, pInMaxFrameBytes);
    return TIoResult::Ok;
}

TIoResult TBlockingChannel::ReadBody(QByteArray& pBody, quint32 pInLength, const QDeadlineTimer& pDeadline,
                                     const std::atomic<bool>* pStop)
{
    // The whole length at once: growing the buffer as the bytes come would copy it, and
    // hold up to twice the frame, again and again. Pages not yet written are not resident.
    pBody.clear();
    pBody.reserve(qsizetype(pInLength));
    return Read(pBody, pInLength, pDeadline, pStop);
}

TIoResult TBlockingChannel::Discard(qint64 pInBytes, const QDeadlineTimer& pDeadline, const std::atomic<bool>* pStop)
{
    QByteArray piece;
    for (qint64 left = pInBytes; left > 0;) {
        piece.clear();
        const TIoResult r = Read(piece, std::min<qint64>(left, 64 * 1024), pDeadline, pStop);
        if (r != TIoResult::Ok)
            return r;
        left -= piece.size();
    }
    return TIoResult::Ok;
}

TIoResult TBlockingChannel::ReadFrame(QByteArray& pBody, qint64 pInMaxFrameBytes,
                                      const QDeadlineTimer& pHeaderDeadline, int pInBodyTimeoutMs,
                                      const std::atomic<bool>* pStop)
{
    quint32 length = 0;
    const TIoResult r = ReadFrameLength(length, pInMaxFrameBytes, pHeaderDeadline, pStop);
    if (r != TIoResult::Ok)
        return r;
    // The body has its own limit once the header is in, so that a server's idle limit
    // does not cut a large frame; without one the header's deadline covers the body too.
    return ReadBody(pBody, length, pInBodyTimeoutMs > 0 ? QDeadlineTimer(pInBodyTimeoutMs) : pHeaderDeadline, pStop);
}

} // namespace zafiro::remote
