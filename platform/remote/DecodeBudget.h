#pragma once
// The memory that reading incoming messages may take on a server. A message being read
// holds a TDecodeAllowance: its bytes and every value, text and block it decodes are
// charged before they are allocated. The first FreeBytes of each message are its own;
// beyond them it draws on a TDecodeBudget that every connection of the server shares, and
// it may never hold more than its MaxBytes. A charge that cannot be met is an ERemoteLimit,
// so that a frame of millions of tiny values is refused before the memory is spent.
//
// Thread: TDecodeBudget is safe from any thread; an allowance belongs to one thread.
#include "RemoteError.h"

#include <QtGlobal>
#include <atomic>

namespace zafiro::remote {

// A message refused for what reading it would cost; the connection may go on.
class ERemoteLimit : public ERemoteError {
public:
    using ERemoteError::ERemoteError;
};

class TDecodeBudget {
public:
    explicit TDecodeBudget(qint64 pInBytes) : FTotal(pInBytes), FLeft(pInBytes) {}
    bool Take(qint64 pInBytes);
    void Give(qint64 pInBytes) { FLeft.fetch_add(pInBytes); }
    qint64 Left() const { return FLeft.load(); }
    qint64 Total() const { return FTotal; }

private:
    const qint64 FTotal;
    std::atomic<qint64> FLeft;
};

class TDecodeAllowance {
public:
    // pShared may be null: no shared bound.
    TDecodeAllowance(qint64 pInMaxBytes, qint64 pInFreeBytes, TDecodeBudget* pShared)
        : FMax(pInMaxBytes), FFree(pInFreeBytes), FShared(pShared)
    {
    }
    ~TDecodeAllowance();
    TDecodeAllowance(const TDecodeAllowance&) = delete;
    TDecodeAllowance& operator=(const TDecodeAllowance&) = delete;

    // ERemoteLimit when pInBytes more would pass MaxBytes (or what the shared budget could
    // ever give), or when the shared budget is spent for now.
    void Charge(qint64 pInBytes);
    qint64 Held() const { return FHeld; }

private:
    qint64 FMax, FFree;
    TDecodeBudget* FShared;
    qint64 FHeld = 0, FDrawn = 0;
};

} // namespace zafiro::remote
