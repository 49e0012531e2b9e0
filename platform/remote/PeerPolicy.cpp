/*
 * Maps a peer's address and transport to a decision: for TLS only the certificate matters, while
 * plain TCP must pass RequireTls before loopback or AllowPlainRemote can help it.
 */
#include "PeerPolicy.h"

namespace zafiro::remote {

bool TPeerPolicy::IsLoopback(const QHostAddress& pPeer)
{
    // A null address counts as remote.
    if (pPeer.isNull())
        return false;
    bool mapped = false;
    const quint32 v4 = pPeer.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).isLoopback();
    return pPeer.isLoopback();
}

TPeerDecision TPeerPolicy::Decide(const QHostAddress& pPeer, bool pBoTls) const
{
    if (pBoTls)
        return HasCertificate ? TPeerDecision::Serve : TPeerDecision::RefuseNoCertificate;
    if (RequireTls)
        return TPeerDecision::RefusePlainRequired;
    if (!IsLoopback(pPeer) && !AllowPlainRemote)
        return TPeerDecision::RefusePlainRemote;
    return TPeerDecision::Serve;
}

} // namespace zafiro::remote
