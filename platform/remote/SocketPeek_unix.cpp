/*
 * Works on a bare descriptor through POSIX socket calls. PeekFirstByte leaves the descriptor open
 * and its data queued for the next owner, while AnswerAndCloseDescriptor ends its life, so the
 * number must not be used afterwards.
 */
#include "SocketPeek_p.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zafiro::remote {

TPeekResult PeekFirstByte(qintptr pFd, const QDeadlineTimer& pDeadline, const std::atomic<bool>& pStop,
                          quint8& pByOut)
{
    // Longest single wait, so a stop request is noticed within about 100 ms even when the peer
    // stays silent.
    constexpr int kPollMs = 100;
    for (;;) {
        if (pStop.load())
            return TPeekResult::Stopped;
        // Negative means a deadline that never expires. With 250 ms left the waits are 100, 100
        // and 50.
        const qint64 left = pDeadline.remainingTime();
        if (left == 0)
            return TPeekResult::Timeout;
        pollfd p{int(pFd), POLLIN, 0};
        const int n = ::poll(&p, 1, int(left < 0 ? kPollMs : std::min<qint64>(left, kPollMs)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return TPeekResult::Closed;
        }
        if (n == 0)
            continue;
        unsigned char b = 0;
        const ssize_t got = ::recv(int(pFd), &b, 1, MSG_PEEK);
        if (got == 1) {
            pByOut = b;
            return TPeekResult::Byte;
        }
        // poll can report a socket ready with nothing to read, so these errors mean wait again; a
        // result of 0 is the peer's end of stream.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return TPeekResult::Closed;
    }
}

void ShutdownWrite(qintptr pFd)
{
    if (pFd >= 0)
        ::shutdown(int(pFd), SHUT_WR);
}

void CloseDescriptor(qintptr pFd)
{
    ::close(int(pFd));
}

void AnswerAndCloseDescriptor(qintptr pFd, const QByteArray& pBytes)
{
    // MSG_NOSIGNAL keeps a peer that has already gone from raising SIGPIPE, which would by default
    // end the process.
    if (!pBytes.isEmpty())
        (void)::send(int(pFd), pBytes.constData(), size_t(pBytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ShutdownWrite(pFd);
    CloseDescriptor(pFd);
}

QHostAddress PeerAddressOf(qintptr pFd)
{
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getpeername(int(pFd), reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&a));
}

} // namespace zafiro::remote
