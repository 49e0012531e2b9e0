#pragma once
// The rules of the preview window, without widgets: the page shown, the zoom and the
// search through the pages' texts.
#include "platform/report/PreparedReport.h"

#include <QString>
#include <memory>

namespace zafiro::report {

class TPreviewNavigator {
public:
    explicit TPreviewNavigator(std::shared_ptr<const TPreparedReport> pReport);

    const TPreparedReport& Report() const { return *FReport; }
    int Page() const { return FInPagina; } // 0-based
    int PageCount() const { return FReport->PageCount(); }
    // Clamped to the pages there are.
    void GoTo(int pInPage);
    void First() { GoTo(0); }
    void Prior() { GoTo(FInPagina - 1); }
    void Next() { GoTo(FInPagina + 1); }
    void Last() { GoTo(PageCount() - 1); }
    bool CanPrior() const { return FInPagina > 0; }
    bool CanNext() const { return FInPagina < PageCount() - 1; }
    // "Página 2 de 5".
    QString PageLabel() const;

    static constexpr int kMinZoom = 25;
    static constexpr int kMaxZoom = 400;
    int Zoom() const { return FInZoom; } // percent, 100 at start
    void SetZoom(int pInPercent);        // clamped to kMinZoom..kMaxZoom
    void ZoomIn() { SetZoom(FInZoom + 25); }
    void ZoomOut() { SetZoom(FInZoom - 25); }

    // Goes to the next item (after the current match, page by page, wrapping round)
    // whose text holds pStText, letter case ignored. False, and no match, when none does.
    bool FindNext(const QString& pStText);
    const TPreparedItem* Match() const { return FMatch; }

private:
    std::shared_ptr<const TPreparedReport> FReport;
    int FInPagina = 0;
    int FInZoom = 100;
    const TPreparedItem* FMatch = nullptr;
};

} // namespace zafiro::report
