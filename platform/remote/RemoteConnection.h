#pragma once
// Client connection to a server class (the platform's remote-server connection).
//
// Set ComputerName, ServerGUID and/or ServerName, then Open (or let the first call open
// it). The class registry (ClassRegistry.h) turns them into an endpoint: the in-process
// server or tcp://host:port. Changes to these fields take effect at the next Open.
//
// Transport: blocking sockets with time limits, for threads without an event loop. TLS
// (server certificate verified against the system CAs, or CaFile, or a pinned
// certificate; see RemoteSettings.h) whenever the host is not loopback, unless the
// settings say otherwise. The in-process endpoint still encodes and decodes every call,
// so values behave exactly as over the wire; it has no call time limit.
//
// Threads: a connection belongs to the thread that opened it; Call from another thread
// is refused with ERemoteError. Open one connection per thread; never share one.
//
// Errors: ERemoteError (a core::Exception) with a Spanish message for every failure; an
// error raised by the server arrives with exactly the server's message and leaves the
// connection open. A time limit, a dropped connection or a protocol fault closes it.
#include "AppServerProxy.h"
#include "RemoteEndpoint.h"
#include "RemoteSettings.h"

#include "platform/core/Variant.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zafiro::remote {

class TRemoteConnection {
public:
    TRemoteConnection();
    virtual ~TRemoteConnection(); // closes
    TRemoteConnection(const TRemoteConnection&) = delete;
    TRemoteConnection& operator=(const TRemoteConnection&) = delete;

    QString ComputerName; // where the server runs; empty: this workstation
    QString ServerGUID;   // class identifier
    QString ServerName;   // programmatic identifier

    // Resolves the class and connects. Does nothing when already connected.
    void Open();
    void Connect() { Open(); }
    void Close(); // does nothing when closed
    bool Connected() const;
    void SetConnected(bool pBoConnected) { pBoConnected ? Open() : Close(); }

    // Runs pStMethod on the server with pArgs by reference. Opens first if needed. On
    // failure pArgs are left as they were.
    core::Variant Call(const QString& pStMethod, std::vector<core::Variant>& pArgs);
    // Opens if needed and returns the server object for late-bound calls.
    TAppServerProxy AppServer();

    // Any thread: cancels the TCP call in progress, if any, and refuses every later call
    // of this object; a blocked wait returns within about 100 ms with ERemoteError and the
    // connection closes. An in-process call cannot be cut short: it ends when the server
    // returns. Lets a thread that no one waits for any more end on its own.
    void Abort();
    bool Aborted() const;

    // Settings that beat those of the settings files, from the next Open (time limits:
    // also from the next call). 0 = no limit.
    void SetConnectTimeoutMs(int pInMilliseconds);
    void SetCallTimeoutMs(int pInMilliseconds);
    void SetTlsMode(TTlsMode pMode);
    void SetCaFile(const QString& pStFile);
    void SetPinnedCertificateFile(const QString& pStFile);

    // What the last Open resolved and used (meaningful while connected).
    const TRemoteSettings& Settings() const;
    QString Endpoint() const;
    bool Encrypted() const;

protected:
    struct TClassKey {
        QString Guid;
        QString ProgId;
    };
    // The identifiers that Open resolves; the platform fields by default.
    virtual TClassKey ResolutionKey() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace zafiro::remote
