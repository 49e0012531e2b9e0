#include "platform/ui/FramePacer.h"

#include "platform/core/Thread.h"

#include <algorithm>
#include <vector>

namespace zafiro::ui {

namespace {

std::vector<TFramePacer*>& Pacers()
{
    static std::vector<TFramePacer*> pacers;
    return pacers;
}

} // namespace

TFramePacer::TFramePacer(std::function<void(bool)> pFnPaint, QObject* pParent)
    : QObject(pParent), FFnPaint(std::move(pFnPaint)), FTimer(this)
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (FBoPending)
            Paint(false);
    });
    Pacers().push_back(this);
}

TFramePacer::~TFramePacer()
{
    auto& pacers = Pacers();
    pacers.erase(std::remove(pacers.begin(), pacers.end(), this), pacers.end());
}

void TFramePacer::Request()
{
    FBoPending = true;
    const uint32_t since = core::GetTickCount() - FInLastPaint;
    if (!FBoPainted || since >= uint32_t(kFrameMs)) {
        Paint(false);
        return;
    }
    if (!FTimer.isActive())
        FTimer.start(int(uint32_t(kFrameMs) - since));
}

void TFramePacer::Flush()
{
    if (FBoPending)
        Paint(true);
}

void TFramePacer::FlushAll()
{
    // A copy: a paint may create or delete a pacer.
    const std::vector<TFramePacer*> pacers = Pacers();
    for (TFramePacer* p : pacers)
        if (std::find(Pacers().begin(), Pacers().end(), p) != Pacers().end())
            p->Flush();
}

void TFramePacer::Paint(bool pBoImmediate)
{
    FTimer.stop();
    FBoPending = false;
    FBoPainted = true;
    FInLastPaint = core::GetTickCount();
    ++FInPaints;
    FFnPaint(pBoImmediate);
}

} // namespace zafiro::ui
