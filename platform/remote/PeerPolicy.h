#pragma once
// Whether the server serves a freshly accepted connection, decided from who the peer is
// and how it speaks. Kept apart from the socket code so that every case can be checked
// without a second machine.
#include <QHostAddress>

namespace zafiro::remote {

enum class TPeerDecision {
    Serve,
    RefuseNoCertificate, // the peer starts TLS but the server has no certificate
    RefusePlainRemote,   // plain TCP from a peer that is not on loopback
    RefusePlainRequired, // plain TCP to a server that requires TLS from everyone
};

struct TPeerPolicy {
    bool HasCertificate = false;
    bool AllowPlainRemote = false; // explicit setting: plain TCP from any peer
    bool RequireTls = false;       // plain TCP refused even from loopback

    // An IPv4 address mapped into IPv6 (::ffff:127.0.0.1, as a dual-stack listener
    // reports it) counts as the IPv4 address it carries.
    static bool IsLoopback(const QHostAddress& pPeer);
    TPeerDecision Decide(const QHostAddress& pPeer, bool pBoTls) const;
};

} // namespace zafiro::remote
