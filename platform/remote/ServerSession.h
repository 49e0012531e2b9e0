#pragma once
// What an application server offers to one client connection. The transport (in-process
// or TCP) creates one session per connection, calls it from one thread at a time, and
// destroys it when the connection closes.
#include "platform/core/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace zafiro::remote {

// Method through which a client dataset opens on a provider. Arguments, by reference:
// [0] provider name (text), [1] command text (text, may be empty), [2] parameters: an
// array of [name, field-type code, direction code, value] arrays, [3] company (16-bit).
// Result: the data packet, an array [fields, rows]: fields an array of
// [name, field-type code, size, required (Boolean)] arrays; rows an array of arrays of
// values in field order (Null for SQL NULL, Bytes for blobs).
inline constexpr const char* kGetRecordsMethod = "AS_GetRecords";

struct TPeerInfo {
    QString Address;     // textual peer address; "inproc" for the in-process endpoint
    bool Loopback = true;
    bool Encrypted = false;
};

class IServerSession {
public:
    virtual ~IServerSession() = default;
    // Runs a late-bound method. The arguments are the caller's by-reference arguments:
    // what the session leaves in them goes back to the caller. A failure is a
    // core::Exception (or subclass) whose message reaches the caller as the error.
    virtual core::Variant Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs) = 0;
    // False while no one has logged in on the connection: the transport then accepts only
    // small messages (TRemoteServerOptions::MaxFrameBytesBeforeLogin), each within the
    // first-frame time, and may give the connection's slot to a newcomer when it is full.
    virtual bool Authenticated() const { return true; }
};

// Makes sessions for one server class. Must be callable from any thread.
using TSessionFactory = std::function<std::unique_ptr<IServerSession>(const TPeerInfo&)>;

} // namespace zafiro::remote
