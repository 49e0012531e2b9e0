#pragma once
// The turn of several servers of one office (an endpoint with several TCP addresses):
// each new connection starts at the address after the one the previous connection of
// that list started at, and an address that refused a connection is left out of the
// turn for kSkipMs, so that connections do not wait for a server that is down. When
// every address is left out, all are tried again, in turn: a refusal is only a hint.
// Process-wide and thread-safe: worker threads open their connections at once.
#include "RemoteEndpoint.h"

#include <QtGlobal>
#include <vector>

namespace zafiro::remote {

class TAddressRotation {
public:
    static constexpr qint64 kSkipMs = 30000;

    static TAddressRotation& Instance();

    // The addresses of pAddresses in the order a new connection tries them; takes a turn.
    std::vector<TTcpAddress> Order(const std::vector<TTcpAddress>& pAddresses);
    std::vector<TTcpAddress> Order(const std::vector<TTcpAddress>& pAddresses, qint64 pInNowMs);
    // pAddress refused a connection (not answered, refused, unknown): skip it for a while.
    void MarkRefused(const TTcpAddress& pAddress);
    void MarkRefused(const TTcpAddress& pAddress, qint64 pInNowMs);
    // pAddress took a connection: it is in the turn again.
    void MarkAccepted(const TTcpAddress& pAddress);
    // Forgets every turn and refusal (tests).
    void Reset();

private:
    TAddressRotation() = default;
    struct Private;
    Private& d();
};

} // namespace zafiro::remote
