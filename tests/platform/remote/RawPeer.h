#pragma once
// Raw peers for the transport tests: a client that writes any bytes it is given, a
// listener that accepts and never answers, and a server that answers one call with any
// bytes it is given. All blocking, for tests that have no event loop running.
#include "platform/remote/RemoteFrame.h"
#include "platform/remote/VariantCodec.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <sys/socket.h>

namespace zafiro::remote::test {

inline QByteArray LengthPrefix(quint32 pInLength)
{
    char b[4];
    qToBigEndian(pInLength, b);
    return QByteArray(b, 4);
}

// A frame around any body: its true length, then the body.
inline QByteArray FrameOf(const QByteArray& pBody)
{
    return LengthPrefix(quint32(pBody.size())) + pBody;
}

inline QByteArray CallFrame(const QString& pStMethod, std::vector<core::Variant> pArgs)
{
    return TRemoteFrame::MakeCall(pStMethod, std::move(pArgs)).EncodeFrame(kDefaultMaxFrameBytes);
}

class TRawClient {
public:
    // pStFrom: the local address to connect from (any of 127.0.0.0/8 stands for another
    // workstation on loopback); empty for the system's choice.
    bool Connect(quint16 pPort, const QString& pStHost = QStringLiteral("127.0.0.1"), const QString& pStFrom = QString())
    {
        if (!pStFrom.isEmpty() && !FSocket.bind(QHostAddress(pStFrom), 0))
            return false;
        FSocket.connectToHost(pStHost, pPort);
        return FSocket.waitForConnected(10000);
    }
    bool Send(const QByteArray& pBytes)
    {
        if (FSocket.write(pBytes) != pBytes.size())
            return false;
        while (FSocket.bytesToWrite() > 0)
            if (!FSocket.waitForBytesWritten(10000))
                return false;
        return true;
    }
    // Ends sending: the server reads the end of the stream, this side can still read.
    void ShutdownWrite() { ::shutdown(int(FSocket.socketDescriptor()), SHUT_WR); }

    // The next frame's body, or nothing when the peer closed (or went quiet for 10 s)
    // before a whole frame arrived.
    std::optional<QByteArray> ReadFrame()
    {
        QByteArray header = ReadExactly(kFrameHeaderBytes);
        if (header.size() != kFrameHeaderBytes)
            return std::nullopt;
        const quint32 n = qFromBigEndian<quint32>(header.constData());
        QByteArray body = ReadExactly(n);
        if (body.size() != qsizetype(n))
            return std::nullopt;
        return body;
    }
    std::optional<TRemoteFrame> ReadReply()
    {
        const auto body = ReadFrame();
        if (!body)
            return std::nullopt;
        return TRemoteFrame::DecodeBody(*body, TVariantCodec::kDefaultMaxValues);
    }
    // True when the peer closes the connection within 10 s (whatever it sends first is dropped).
    bool WaitClosedByPeer()
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            FSocket.readAll();
            if (FSocket.state() != QAbstractSocket::ConnectedState)
                return true;
            FSocket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return FSocket.state() != QAbstractSocket::ConnectedState;
    }
    QTcpSocket& Socket() { return FSocket; }

private:
    QByteArray ReadExactly(qint64 pInBytes)
    {
        QByteArray out;
        while (out.size() < pInBytes) {
            if (FSocket.bytesAvailable() == 0 && !FSocket.waitForReadyRead(10000))
                break;
            out += FSocket.read(pInBytes - out.size());
        }
        return out;
    }
    QTcpSocket FSocket;
};

// Listens on loopback and never accepts: the kernel completes the TCP handshake from the
// backlog, so clients connect and then wait for ever.
class TSilentServer {
public:
    TSilentServer() { FServer.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return FServer.serverPort(); }

private:
    QTcpServer FServer;
};

// A port that nothing listens on (bound once, then released).
inline quint16 UnusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Accepts one connection on its own thread, reads one frame and answers with pReply
// (raw bytes), then closes when pBoCloseAfter, else keeps the connection until destroyed.
class TScriptedServer {
public:
    TScriptedServer(QByteArray pReply, bool pBoCloseAfter) : FReply(std::move(pReply)), FCloseAfter(pBoCloseAfter)
    {
        std::atomic<int> port{-1};
        FThread = std::thread([this, &port] {
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost, 0)) {
                port = 0;
                return;
            }
            port = server.serverPort();
            while (!FStop && !server.hasPendingConnections())
                server.waitForNewConnection(50);
            std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
            if (!s)
                return;
            QByteArray in;
            const QDeadlineTimer deadline(10000);
            while (!FStop && in.size() < kFrameHeaderBytes && !deadline.hasExpired()) {
                s->waitForReadyRead(50);
                in += s->readAll();
            }
            const quint32 n = in.size() >= 4 ? qFromBigEndian<quint32>(in.constData()) : 0;
            while (!FStop && in.size() < qsizetype(n) + 4 && !deadline.hasExpired()) {
                s->waitForReadyRead(50);
                in += s->readAll();
            }
            s->write(FReply);
            while (s->bytesToWrite() > 0 && s->waitForBytesWritten(1000)) {
            }
            if (FCloseAfter) {
                s->disconnectFromHost();
                return;
            }
            while (!FStop) {
                s->waitForReadyRead(50);
                s->readAll();
            }
        });
        while (port.load() < 0)
            std::this_thread::yield();
        FPort = quint16(port.load());
    }
    ~TScriptedServer()
    {
        FStop = true;
        FThread.join();
    }
    quint16 Port() const { return FPort; }

private:
    QByteArray FReply;
    bool FCloseAfter;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    quint16 FPort = 0;
};

} // namespace zafiro::remote::test
