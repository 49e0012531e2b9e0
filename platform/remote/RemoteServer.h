#pragma once
// Serves one server class over TCP. Each client connection gets its own thread and its
// own session (made by the factory on that thread, destroyed there when the connection
// closes), so a session may hold thread-bound resources such as a QSqlDatabase. A
// session's calls run on that thread one after another, in the order they arrive.
//
// Security: a peer that is not on loopback must speak TLS (the server then needs
// CertificateFile and PrivateKeyFile); a plain connection from such a peer is closed with
// a logged reason and an error reply unless AllowPlainRemote is set (RequireTls refuses plain
// TCP from loopback too; the decision is TPeerPolicy's). A client asks for TLS simply by starting
// a TLS handshake: the server looks at the first byte (0x16 opens a TLS handshake; a plain
// frame's length never starts with it, see kMaxFrameBytesCeiling).
//
// Limits: until its session says it is authenticated, a connection must send each call,
// whole, within FirstFrameTimeoutMs (the first one counted from the accept, TLS handshake
// included); after login calls come within IdleTimeoutMs of the previous reply and a body
// has BodyTimeoutMs once its length is in. At most MaxConnectionsPerPeer from one address
// and MaxConnections at once, counted so that logged-in sessions keep their room: when the
// server is full, a newcomer takes the slot of a connection that has not logged in and is
// waiting for a call (from the address with most of them, the oldest), which is told why;
// only when there is none is the newcomer refused. A peer that the policy can never serve
// (not on loopback, and neither TLS nor plain remote possible) is refused when accepted.
// Each refusal or closing is logged and answered with its reason (an error frame) first,
// over TLS to a client that speaks TLS.
//
// Faults: a frame above MaxFrameBytes (MaxFrameBytesBeforeLogin until login) is refused
// before its body is read; a version mismatch or any decoding fault ends that connection
// (after a best-effort error reply) while every other connection goes on. Memory: reading
// a frame, its decoded values included, may take four times the frame limit in force, and
// beyond its first 64 KiB draws on DecodeBudgetBytes, shared by all connections; a frame
// that would pass either is refused with a Spanish message before the memory is spent,
// and the connection goes on. Nothing logged carries argument values.
#include "ServerSession.h"
#include "VariantCodec.h"

#include <QHostAddress>
#include <QString>
#include <memory>

namespace zafiro::remote {

struct TRemoteServerOptions {
    QHostAddress Address = QHostAddress::LocalHost;
    quint16 Port = 0;                          // 0 = any free port
    QString CertificateFile, PrivateKeyFile;   // PEM; needed for non-loopback peers
    bool AllowPlainRemote = false;             // explicit setting to allow plain TCP from non-loopback peers
    bool RequireTls = false;                   // refuse plain TCP from loopback peers as well
    qint64 MaxFrameBytes = 64LL * 1024 * 1024; // clamped to kMaxFrameBytesCeiling
    qint64 MaxFrameBytesBeforeLogin = 64 * 1024; // while the session is not authenticated (never above MaxFrameBytes)
    int IdleTimeoutMs = 0;                     // 0 = none: time a logged-in connection may wait between calls
    int FirstFrameTimeoutMs = 0;               // 0 = IdleTimeoutMs: time a connection without login has for each whole call
    int MaxConnectionsPerPeer = 0;             // 0 = none: connections served at once from one address
    int BodyTimeoutMs = 120000;                // time to receive a frame once its length is in, and to send a reply
    int HandshakeTimeoutMs = 30000;            // TLS handshake
    int MaxConnections = 1000;                 // then a newcomer takes a slot without login, or is refused with a logged reason
    qint64 MaxValuesPerFrame = TVariantCodec::kDefaultMaxValues;
    qint64 DecodeBudgetBytes = 64LL * 1024 * 1024; // 0 = none: what all frames being read hold together beyond each one's first 64 KiB
};

class TRemoteServer {
public:
    TRemoteServer(TSessionFactory pFactory, TRemoteServerOptions pOptions);
    ~TRemoteServer(); // stops, closes every connection, joins threads

    // Starts serving on its own threads; returns the port. core::Exception when the address
    // cannot be bound, when already listening, or when the certificate or key cannot be read.
    quint16 Listen();
    // Stops accepting, ends every connection and joins all threads. A call that a session
    // is running is let finish first. Idempotent.
    void Close();

    quint16 Port() const;        // 0 when not listening
    int ConnectionCount() const; // connections being served now

    TRemoteServer(const TRemoteServer&) = delete;
    TRemoteServer& operator=(const TRemoteServer&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace zafiro::remote
