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
// Built in: the remote data module and the bridge server, both "inproc" by default.
#include "RemoteEndpoint.h"
#include "ServerSession.h"

#include <QString>
#include <memory>

namespace zafiro::remote {

inline constexpr const char* kRemoteDataModuleProgId = "ZNmCtpli.ZNmCtpliDmr";
inline constexpr const char* kRemoteDataModuleGuid = "{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}";
inline constexpr const char* kBridgeProgId = "ZNmCtpliBD.ZNmCtpli";
inline constexpr const char* kBridgeGuid = "{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}";

class TClassRegistry {
public:
    static TClassRegistry& Instance();

    // Makes a class known (or changes its identifier and default endpoint).
    void RegisterClass(const QString& pStProgId, const QString& pStGuid,
                       const QString& pStDefaultEndpoint = QStringLiteral("inproc"));
    // Gives a class its in-process server; makes the class known if it is not.
    // The factory is called on the thread that opens the connection.
    void RegisterInProcess(const QString& pStProgId, TSessionFactory pFactory);
    // Removes the in-process factory and any override; classes registered by code are
    // forgotten, the built-in ones return to their defaults.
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
