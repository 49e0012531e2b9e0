#pragma once
// The workstation bridge "ZNmCtpliBD.ZNmCtpli": one object per client connection.
// Set_Appserver(protocol, server) names where this client's calls go; every later call
// is forwarded unchanged (same method, same by-reference arguments, the reply's values
// copied back) over the bridge's own connection to that server.
//
// The server text may be a computer name (resolved through the class registry for the
// remote data module, so Clases.ini decides its port), "host:port", or "tcp://host:port".
// The bridge forwards only:
//  - to a TCP endpoint named in its list of servers ([Puente] Servidores), or to a data
//    module in this process that the registry resolves a computer name to;
//  - after the far end has answered the protocol's greeting (a Set_Appserver call that a
//    data module answers without a session) within a short time.
// Transport security is the connection's: TLS for any host that is not loopback.
//
// Thread: one connection's thread, like every session.
#include "platform/remote/ServerSession.h"

#include <QStringList>
#include <memory>

namespace zafiro::server {

class TPuente : public remote::IServerSession {
public:
    // pSlServidores: the endpoints the bridge may forward to ("host:port" or "tcp://host:port").
    explicit TPuente(QStringList pSlServidores);
    ~TPuente() override;

    // Set_Appserver answers here (core::Exception when the server is not allowed or does not
    // answer the greeting); any other method before it is refused with a core::Exception;
    // forwarded failures arrive with the server's message.
    core::Variant Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs) override;

    static remote::TSessionFactory Fabrica(QStringList pSlServidores);

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace zafiro::server
