#include "platform/ui/DBGrid.h"

#include "platform/core/Exceptions.h"

namespace zafiro::ui {

const TColumn& TDBGridColumns::Items(int pInIndex) const
{
    if (pInIndex < 0 || pInIndex >= Count())
        throw core::EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(pInIndex));
    return FItems[size_t(pInIndex)];
}

TColumn& TDBGridColumns::Items(int pInIndex)
{
    return const_cast<TColumn&>(static_cast<const TDBGridColumns*>(this)->Items(pInIndex));
}

TColumn& TDBGridColumns::Add(const QString& pStFieldName)
{
    FItems.emplace_back(pStFieldName);
    return FItems.back();
}

TDBGrid::TDBGrid(QWidget* pParent) : QTableView(pParent) {}

TDBGrid::~TDBGrid() = default;

} // namespace zafiro::ui
