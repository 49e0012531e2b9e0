#include "platform/ui/Gauge.h"

#include "platform/ui/FramePacer.h"

#include <QPainter>
#include <algorithm>

namespace zafiro::ui {

TGauge::TGauge(QWidget* pParent)
    : QWidget(pParent), FPacer(new TFramePacer([this](bool pBoImmediate) { pBoImmediate ? repaint() : update(); }, this))
{
    setMinimumHeight(8);
}

TGauge::~TGauge() = default;

void TGauge::Changed()
{
    FPacer->Request();
}

void TGauge::Clamp()
{
    // The maximum is raised first because std::clamp needs ordered bounds. From the default 0 to
    // 100, SetMinValue(200) moves both maximum and progress to 200.
    if (FInMaxValue < FInMinValue)
        FInMaxValue = FInMinValue;
    FInProgress = std::clamp(FInProgress, FInMinValue, FInMaxValue);
}

void TGauge::SetMinValue(int pInValue)
{
    FInMinValue = pInValue;
    Clamp();
    Changed();
}

void TGauge::SetMaxValue(int pInValue)
{
    FInMaxValue = pInValue;
    Clamp();
    Changed();
}

void TGauge::SetProgress(int pInValue)
{
    FInProgress = pInValue;
    Clamp();
    Changed();
}

int TGauge::PercentDone() const
{
    const qint64 rango = qint64(FInMaxValue) - FInMinValue;
    if (rango <= 0)
        return 0;
    // 64-bit arithmetic keeps the product from overflowing. The division truncates: 2 out of 3
    // gives 66.
    return int((qint64(FInProgress) - FInMinValue) * 100 / rango);
}

void TGauge::SetForeColor(TColor pColor)
{
    FForeColor = pColor;
    Changed();
}

void TGauge::SetBackColor(TColor pColor)
{
    FBackColor = pColor;
    Changed();
}

void TGauge::SetShowText(bool pBoShow)
{
    FBoShowText = pBoShow;
    Changed();
}

void TGauge::SetBorder(bool pBoBorder)
{
    FBoBorder = pBoBorder;
    Changed();
}

QSize TGauge::sizeHint() const
{
    return {200, std::max(16, fontMetrics().height() + 4)};
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect area = rect();
    p.fillRect(area, ToQColor(FBackColor));
    if (FBoBorder) {
        p.setPen(QColor(Qt::black));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, hence
        // the -1.
        p.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    const qint64 rango = qint64(FInMaxValue) - FInMinValue;
    // With 198 pixels inside the border, 50 out of 100 fills 99.
    const int lleno = rango > 0 ? int((qint64(FInProgress) - FInMinValue) * area.width() / rango) : 0;
    const QRect barra(area.left(), area.top(), lleno, area.height());
    p.fillRect(barra, ToQColor(FForeColor));
    if (!FBoShowText)
        return;
    const QString texto = QStringLiteral("%1%").arg(PercentDone());
    // Dark text reads on every colour the monitors use (green through red, and blue).
    p.setFont(font());
    p.setPen(FForeColor == clBlue || FForeColor == clNavy ? QColor(Qt::white) : QColor(Qt::black));
    p.drawText(area, Qt::AlignCenter, texto);
}

} // namespace zafiro::ui
