#pragma once
// Brings a widget up to date at the screen's pace instead of at the pace of the loop
// that feeds it. A loop of the user-interface thread that changes a window on every item
// (the run's walk over thousands of employees) used to repaint it on every item; most of
// those frames were never seen, and painting them cost more than the loop's own work. A
// pacer runs its paint function at most once per frame (kFrameMs), always with the latest
// state: at once when a frame has passed since the last paint, else from a timer at the
// end of the frame (the loop's ProcessMessages runs it).
//
// The last state is never lost: Flush paints what is pending now, and FlushAll, which the
// dialog service calls before handing out its handler, paints every pacer's, so a message
// box always shows over the latest state.
//
// Time is core::GetTickCount (a seam for tests). Thread: user-interface thread only.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace zafiro::ui {

class TFramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16; // about 60 frames a second

    // pFnPaint brings the widget up to date; pBoImmediate says whether it must paint at
    // once (a flush) or may leave it to the next round of events.
    TFramePacer(std::function<void(bool pBoImmediate)> pFnPaint, QObject* pParent);
    ~TFramePacer() override;

    // The state changed.
    void Request();
    // Paints now (immediately) what is pending; nothing when nothing is.
    void Flush();
    bool Pending() const { return FBoPending; }
    // How many times the paint function ran, for tests.
    int Paints() const { return FInPaints; }

    static void FlushAll();

private:
    void Paint(bool pBoImmediate);

    std::function<void(bool)> FFnPaint;
    QTimer FTimer;
    bool FBoPending = false;
    bool FBoPainted = false; // FInLastPaint holds a time
    uint32_t FInLastPaint = 0;
    int FInPaints = 0;
};

} // namespace zafiro::ui
