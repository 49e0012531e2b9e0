#pragma once
// The remote data module "ZNmCtpli.ZNmCtpliDmr": one object per client connection,
// holding that client's session and database connections, answering the providers and
// the late-bound methods (Metodos.h, docs/SERVER.md).
//
// Thread: created, called and destroyed on the connection's thread (the transport's
// rule); its database connections belong to that thread.
#include "platform/remote/ServerSession.h"
#include "server/ServerSettings.h"

#include <memory>

namespace zafiro::server {

class TSesion;

class TZNmCtpliDmr : public remote::IServerSession {
public:
    TZNmCtpliDmr(std::shared_ptr<const TServerSettings> pAjustes, remote::TPeerInfo pPeer);
    ~TZNmCtpliDmr() override;

    // Unknown methods and failures are core::Exception with a Spanish message.
    core::Variant Invoke(const QString& pStMethod, std::vector<core::Variant>& pArgs) override;
    bool Authenticated() const override;

    // The factory the transports use: every session shares pAjustes.
    static remote::TSessionFactory Fabrica(std::shared_ptr<const TServerSettings> pAjustes);

private:
    std::unique_ptr<TSesion> const FSesion;
};

} // namespace zafiro::server
