#include "platform/report/PreviewNavigator.h"

#include <algorithm>

namespace zafiro::report {

TPreviewNavigator::TPreviewNavigator(std::shared_ptr<const TPreparedReport> pReport)
    : FReport(pReport ? std::move(pReport) : std::make_shared<const TPreparedReport>())
{
}

void TPreviewNavigator::GoTo(int pInPage)
{
    const int pagina = std::clamp(pInPage, 0, std::max(0, PageCount() - 1));
    if (pagina != FInPagina)
        FMatch = nullptr;
    FInPagina = pagina;
}

QString TPreviewNavigator::PageLabel() const
{
    return QStringLiteral("Página %1 de %2").arg(PageCount() ? FInPagina + 1 : 0).arg(PageCount());
}

void TPreviewNavigator::SetZoom(int pInPercent)
{
    FInZoom = std::clamp(pInPercent, kMinZoom, kMaxZoom);
}

bool TPreviewNavigator::FindNext(const QString& pStText)
{
    const int paginas = PageCount();
    if (pStText.isEmpty() || paginas == 0) {
        FMatch = nullptr;
        return false;
    }
    // Pages from the current one round to it again; on the current page only the items
    // after the current match count the first time, and those up to it the last time.
    for (int paso = 0; paso <= paginas; ++paso) {
        const int pagina = (FInPagina + paso) % paginas;
        const std::vector<TPreparedItem>& items = FReport->Pages[size_t(pagina)].Items;
        const TPreparedItem* desde = paso == 0 && FMatch ? FMatch + 1 : items.data();
        const TPreparedItem* hasta = items.data() + items.size();
        if (paso == paginas && FMatch)
            hasta = FMatch + 1;
        for (const TPreparedItem* it = desde; it < hasta; ++it)
            if (it->PlainText().contains(pStText, Qt::CaseInsensitive)) {
                FInPagina = pagina;
                FMatch = it;
                return true;
            }
    }
    FMatch = nullptr;
    return false;
}

} // namespace zafiro::report
