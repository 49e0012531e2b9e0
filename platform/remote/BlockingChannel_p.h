#pragma once
// Blocking frame I/O over one socket, for threads without an event loop. Every wait has
// a deadline; an optional stop flag is polled so that a server can end idle connections.
// Owns its socket; used only on the thread that created it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <atomic>
#include <memory>

namespace zafiro::remote {

enum class TIoResult { Ok, Timeout, Closed, Stopped };

class TBlockingChannel {
public:
    explicit TBlockingChannel(std::unique_ptr<QTcpSocket> pSocket);
    ~TBlockingChannel();

    QTcpSocket& Socket() { return *FSocket; }

    // Appends exactly pInBytes to pOut, growing the buffer only as data arrives.
    TIoResult Read(QByteArray& pOut, qint64 pInBytes, const QDeadlineTimer& pDeadline,
                   const std::atomic<bool>* pStop = nullptr);
    TIoResult Write(const QByteArray& pData, const QDeadlineTimer& pDeadline,
                    const std::atomic<bool>* pStop = nullptr);
    // Reads a frame body: the header must arrive before pHeaderDeadline, the body within
    // pInBodyTimeoutMs after it (0: before pHeaderDeadline as well). A length above
    // pInMaxFrameBytes is an ERemoteError raised before any of the body is read.
    TIoResult ReadFrame(QByteArray& pBody, qint64 pInMaxFrameBytes, const QDeadlineTimer& pHeaderDeadline,
                        int pInBodyTimeoutMs, const std::atomic<bool>* pStop = nullptr);
    // The two halves of ReadFrame, for a reader that decides between them whether to take
    // the body: the checked length of the next frame, then its body (or, to skip a frame
    // refused at its length, Discard, which reads and drops it in small pieces).
    TIoResult ReadFrameLength(quint32& pInLength, qint64 pInMaxFrameBytes, const QDeadlineTimer& pDeadline,
                              const std::atomic<bool>* pStop = nullptr);
    TIoResult ReadBody(QByteArray& pBody, quint32 pInLength, const QDeadlineTimer& pDeadline,
                       const std::atomic<bool>* pStop = nullptr);
    TIoResult Discard(qint64 pInBytes, const QDeadlineTimer& pDeadline, const std::atomic<bool>* pStop = nullptr);
    void Abort();
    // Ends sending, then reads and drops what the peer still sends until it closes or
    // pInMilliseconds pass; the socket is then closed. Lets a last error reply reach the
    // peer even when its own frame was not read to the end.
    void Linger(int pInMilliseconds, const std::atomic<bool>* pStop = nullptr);

    static QDeadlineTimer DeadlineAfter(int pInMilliseconds); // 0 or less: never

private:
    bool WaitReadable(const QDeadlineTimer& pDeadline, const std::atomic<bool>* pStop, TIoResult& pResult);

    std::unique_ptr<QTcpSocket> FSocket;
};

} // namespace zafiro::remote
