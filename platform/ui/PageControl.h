#pragma once
// A page control: tabs whose pages can be hidden and shown again without losing their
// place, and an active page.
// Thread: user-interface thread only.
#include <QTabWidget>

namespace zafiro::ui {

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* pParent = nullptr);
    ~TPageControl() override;

    // Adds pPage (owned by the control from then on) with the tab caption pStCaption.
    QWidget* AddPage(QWidget* pPage, const QString& pStCaption);
    // False for a page that is not one of this control's.
    bool TabVisible(QWidget* pPage) const;
    void SetTabVisible(QWidget* pPage, bool pBoVisible);
    QWidget* ActivePage() const { return currentWidget(); }
    // Shows the page's tab when hidden and makes it the current one.
    void SetActivePage(QWidget* pPage);
};

} // namespace zafiro::ui
