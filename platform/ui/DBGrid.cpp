#include "platform/ui/DBGrid.h"

#include "platform/core/Exceptions.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace zafiro::ui {

const TColumn& TDBGridColumns::Items(int pInIndex) const
{
    if (pInIndex < 0 || pInIndex >= Count())
        throw core::ListIndexError(pInIndex);
    return FItems[size_t(pInIndex)];
}

TColumn& TDBGridColumns::Items(int pInIndex)
{
    // Reuses the const overload's range check; the cast is valid because this object is not const.
    return const_cast<TColumn&>(static_cast<const TDBGridColumns*>(this)->Items(pInIndex));
}

TColumn& TDBGridColumns::Add(const QString& pStFieldName)
{
    // The returned reference holds only until the next Add or Clear, since the vector may move its
    // items.
    FItems.emplace_back(pStFieldName);
    return FItems.back();
}

namespace {

// Paints each cell on its row's colour, with text that reads on it.
class TRowColorDelegate : public QStyledItemDelegate {
public:
    explicit TRowColorDelegate(TDBGrid* pGrid) : QStyledItemDelegate(pGrid), FGrid(pGrid) {}

    void paint(QPainter* pPainter, const QStyleOptionViewItem& pOption, const QModelIndex& pIndex) const override
    {
        QStyleOptionViewItem opcion(pOption);
        const QColor fondo = ToQColor(FGrid->RowColor(pIndex.row()));
        pPainter->fillRect(opcion.rect, fondo);
        // Without this the style would paint its own selection background over the row colour.
        opcion.state &= ~QStyle::State_Selected;
        opcion.backgroundBrush = fondo;
        // The default focus colour (0, 120, 215) has a lightness of about 107, so its text is
        // white.
        const QColor texto = fondo.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
        opcion.palette.setColor(QPalette::Text, texto);
        opcion.palette.setColor(QPalette::HighlightedText, texto);
        QStyledItemDelegate::paint(pPainter, opcion, pIndex);
    }

private:
    TDBGrid* FGrid;
};

} // namespace

TDBGrid::TDBGrid(QWidget* pParent) : QTableView(pParent)
{
    // The view does not own its delegate; the parent passed here frees it.
    setItemDelegate(new TRowColorDelegate(this));
}

void TDBGrid::SetColorFilaA(TColor pColor)
{
    FColorFilaA = pColor;
    viewport()->update();
}

void TDBGrid::SetColorFilaB(TColor pColor)
{
    FColorFilaB = pColor;
    viewport()->update();
}

void TDBGrid::SetColorFoco(TColor pColor)
{
    FColorFoco = pColor;
    viewport()->update();
}

TColor TDBGrid::RowColor(int pInRow) const
{
    // The current row wins over the stripes; otherwise row 3 gets ColorFilaB, as 3 % 2 is 1.
    if (selectionModel() && currentIndex().isValid() && currentIndex().row() == pInRow)
        return FColorFoco;
    return pInRow % 2 == 0 ? FColorFilaA : FColorFilaB;
}

TDBGrid::~TDBGrid() = default;

} // namespace zafiro::ui
