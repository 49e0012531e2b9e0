#pragma once
// The gauge: a horizontal bar that fills in its foreground colour from MinValue to
// MaxValue and draws its own percentage text.
//
// Progress is clamped to [MinValue, MaxValue]; a maximum below the minimum is taken as the
// minimum. PercentDone is 0 when the range is empty. The values change at once; the bar is
// painted at the screen's pace (FramePacer.h): a loop that moves it on every item paints
// it once a frame.
// Thread: user-interface thread only.
#include "platform/ui/Color.h"

#include <QWidget>

namespace zafiro::ui {

class TFramePacer;

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* pParent = nullptr);
    ~TGauge() override;

    int MinValue() const { return FInMinValue; }
    void SetMinValue(int pInValue);
    int MaxValue() const { return FInMaxValue; }
    void SetMaxValue(int pInValue);
    int Progress() const { return FInProgress; }
    void SetProgress(int pInValue);
    void AddProgress(int pInValue) { SetProgress(FInProgress + pInValue); }
    int PercentDone() const;

    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor pColor);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor pColor);
    bool ShowText() const { return FBoShowText; }
    void SetShowText(bool pBoShow);
    bool Border() const { return FBoBorder; }
    void SetBorder(bool pBoBorder);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void Clamp();
    void Changed();

    TFramePacer* FPacer = nullptr; // child
    int FInMinValue = 0;
    int FInMaxValue = 100;
    int FInProgress = 0;
    TColor FForeColor = clBlack;
    TColor FBackColor = clWhite;
    bool FBoShowText = true;
    bool FBoBorder = true;
};

} // namespace zafiro::ui
