#include "platform/ui/PageControl.h"

namespace zafiro::ui {

TPageControl::TPageControl(QWidget* pParent) : QTabWidget(pParent) {}

TPageControl::~TPageControl() = default;

QWidget* TPageControl::AddPage(QWidget* pPage, const QString& pStCaption)
{
    addTab(pPage, pStCaption);
    return pPage;
}

bool TPageControl::TabVisible(QWidget* pPage) const
{
    const int i = indexOf(pPage);
    return i >= 0 && isTabVisible(i);
}

void TPageControl::SetTabVisible(QWidget* pPage, bool pBoVisible)
{
    const int i = indexOf(pPage);
    // Qt lays out and repaints the whole control even when nothing changes: a form that
    // mirrors its state on every move of a list repainted it for every row.
    if (i >= 0 && isTabVisible(i) != pBoVisible)
        setTabVisible(i, pBoVisible);
}

void TPageControl::SetActivePage(QWidget* pPage)
{
    const int i = indexOf(pPage);
    if (i < 0)
        return;
    // Shown first, so that the page made current has a visible tab.
    setTabVisible(i, true);
    setCurrentIndex(i);
}

} // namespace zafiro::ui
