#pragma once
// Keeps a replaceable hook (a dialog, a chooser) installed for the guard's lifetime and
// puts back the one it replaced: how tests and batch mode answer without a person.
// pFnPoner installs a hook and returns the previous one. Thread: user-interface thread.
#include <utility>

namespace zafiro::suite {

template <typename TGancho, TGancho (*pFnPoner)(TGancho)>
class TGanchoGuard {
public:
    explicit TGanchoGuard(TGancho pGancho) : FAnterior(pFnPoner(std::move(pGancho))) {}
    ~TGanchoGuard() { pFnPoner(std::move(FAnterior)); }
    TGanchoGuard(const TGanchoGuard&) = delete;
    TGanchoGuard& operator=(const TGanchoGuard&) = delete;

private:
    TGancho FAnterior;
};

} // namespace zafiro::suite
