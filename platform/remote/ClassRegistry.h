#pragma once
// Process-wide table of server classes: resolves (computer name, class identifier or
// programmatic identifier) to an endpoint. Thread-safe.
//
// Resolution, in this order:
//   1. the class: by class identifier (GUID, letter case and braces ignored) when one is
//      given and known, else by programmatic identifier (letter case ignored); neither
//      known: ERemoteError "Clase no registrada: ...";
//   2. the endpoint text: an override set with SetEndpointOverride, else the key Endpoint
//      of the class's section in Clases.ini (settings folder), else the class's default;
//   3. the text is parsed as described in RemoteEndpoint.h; with "inproc" the class must
//      have an in-process factory (RegisterInProcess), else ERemoteError.
//
// Clases.ini, one section per programmatic identifier, read at every resolution:
//   [ZNmCtpli.ZNmCtpliDmr]
//   Endpoint=tcp://{computer}:7411   ; or inproc, tcp://10.1.1.5:7411, tcp://:7411
//   [Otra.Clase]                     ; a class that no code registered: known by its
//   Endpoint=tcp://servidor:7500     ; programmatic identifier only
// The same sections may carry the client settings of RemoteSettings.h.
//
// The registry knows no class of its own: the servers register theirs (for the module's,
// server/InProcess.h).
#include "RemoteEndpoint.h"
#include "ServerSession.h"

#include <QString>
#include <memory>

namespace zafiro::remote {

class TClassRegistry {
public:
    static TClassRegistry& Instance();

    // Makes a class known (or changes its identifier and default endpoint).
    void RegisterClass(const QString& pStProgId, const QString& pStGuid,
                       const QString& pStDefaultEndpoint = QStringLiteral("inproc"));
    // Gives a class its in-process server; makes the class known if it is not.
    // The factory is called on the thread that opens the connection.
    void RegisterInProcess(const QString& pStProgId, TSessionFactory pFactory);
    // Forgets the class: its identifier, default endpoint, in-process factory and override.
    void Unregister(const QString& pStProgId);
    // An endpoint that beats the settings file (a command-line choice, a test); empty clears.
    void SetEndpointOverride(const QString& pStProgId, const QString& pStEndpoint);

    TRemoteEndpoint Resolve(const QString& pStComputerName, const QString& pStGuid, const QString& pStProgId) const;

    // "{XXXXXXXX-...}" in upper case; empty for empty input.
    static QString NormalizeGuid(const QString& pStGuid);

    TClassRegistry(const TClassRegistry&) = delete;
    TClassRegistry& operator=(const TClassRegistry&) = delete;
    ~TClassRegistry();

private:
    TClassRegistry();
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace zafiro::remote
