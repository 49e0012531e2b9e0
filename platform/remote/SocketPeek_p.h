#pragma once
// Operations on a raw accepted socket descriptor, before a Qt socket takes it over.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <atomic>

namespace zafiro::remote {

enum class TPeekResult { Byte, Closed, Timeout, Stopped };

// Waits for the first byte the peer sends and returns it without consuming it, so that
// the socket that takes the descriptor over still reads it (a TLS handshake needs it).
TPeekResult PeekFirstByte(qintptr pFd, const QDeadlineTimer& pDeadline, const std::atomic<bool>& pStop,
                          quint8& pByOut);
void CloseDescriptor(qintptr pFd);
// Sends what fits at once (never blocks), half-closes, and closes the descriptor: how a
// connection refused at accept gets its reason.
void AnswerAndCloseDescriptor(qintptr pFd, const QByteArray& pBytes);
// The peer's address; null when it cannot be read.
QHostAddress PeerAddressOf(qintptr pFd);
// Half-closes the descriptor: the peer reads the end of the stream, this side can still read.
void ShutdownWrite(qintptr pFd);

} // namespace zafiro::remote
