#include "contracts/ZafiroDBgrid.h"

#include "platform/core/StrUtils.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataSetTableModel.h"
#include "platform/ui/FramePacer.h"

#include <QHeaderView>

namespace zafiro::suite {

TZafiroDBgrid::TZafiroDBgrid(QWidget* pParent)
    : ui::TDBGrid(pParent), FModelo(new data::TDataSetTableModel(this)),
      FPintor(new ui::TFramePacer([this](bool pBoInmediato) {
          MoverAFila(FInFilaPendiente);
          if (pBoInmediato)
              viewport()->repaint();
      }, this))
{
    setModel(FModelo);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // Widths are measured on the first rows only, so a large list opens at once.
    horizontalHeader()->setResizeContentsPrecision(200);
    connect(FModelo, &QAbstractItemModel::modelReset, this, &TZafiroDBgrid::AplicarColumnas);
    connect(FModelo, &QAbstractItemModel::headerDataChanged, this, &TZafiroDBgrid::AplicarColumnas);
    connect(FModelo, &data::TDataSetTableModel::CurrentRowChanged, this, &TZafiroDBgrid::FilaDelDataset);
}

TZafiroDBgrid::~TZafiroDBgrid() = default;

data::TDataSource* TZafiroDBgrid::DataSource() const
{
    return FModelo->DataSource();
}

void TZafiroDBgrid::SetDataSource(data::TDataSource* pSource)
{
    FModelo->SetDataSource(pSource);
    AplicarColumnas();
}

void TZafiroDBgrid::AplicarColumnas()
{
    QHeaderView* cabecera = horizontalHeader();
    const int total = FModelo->columnCount();
    for (int i = 0; i < total; ++i)
        cabecera->moveSection(cabecera->visualIndex(i), i);
    if (Columns().Count() > 0) {
        for (int i = 0; i < total; ++i)
            setColumnHidden(i, true);
        int destino = 0;
        for (int c = 0; c < Columns().Count(); ++c) {
            const int columna = FModelo->ColumnOf(Columns()[c].FieldName());
            if (columna < 0)
                continue;
            setColumnHidden(columna, false);
            cabecera->moveSection(cabecera->visualIndex(columna), destino++);
        }
    } else {
        for (int i = 0; i < total; ++i)
            setColumnHidden(i, false);
    }
    if (FModelo->rowCount() > 0) {
        resizeColumnsToContents();
        // A little air between the columns, as the cells carry no padding of their own.
        for (int i = 0; i < total; ++i)
            if (!isColumnHidden(i))
                setColumnWidth(i, columnWidth(i) + 12);
    }
    FInFilaPendiente = FModelo->CurrentRow();
    MoverAFila(FInFilaPendiente);
}

// A walk over a long list moved the current row, scrolled and repainted the grid for
// every row; the grid now follows at the screen's pace.
void TZafiroDBgrid::FilaDelDataset(int pInFila)
{
    if (FBoMoviendo)
        return;
    FInFilaPendiente = pInFila;
    FPintor->Request();
}

void TZafiroDBgrid::MoverAFila(int pInFila)
{
    if (FBoMoviendo)
        return;
    FBoMoviendo = true;
    if (pInFila >= 0 && pInFila < FModelo->rowCount()) {
        const int columna = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
        setCurrentIndex(FModelo->index(pInFila, std::max(0, columna)));
    } else {
        setCurrentIndex(QModelIndex());
    }
    FBoMoviendo = false;
}

void TZafiroDBgrid::RepintarFila(const QModelIndex& pIndice)
{
    if (pIndice.isValid())
        viewport()->update(QRect(0, rowViewportPosition(pIndice.row()), viewport()->width(), rowHeight(pIndice.row())));
}

void TZafiroDBgrid::currentChanged(const QModelIndex& pActual, const QModelIndex& pAnterior)
{
    ui::TDBGrid::currentChanged(pActual, pAnterior);
    // Only the two rows whose colour follows the current row: a repaint of the whole list
    // on every move made a walk over a long list spend its time painting.
    RepintarFila(pAnterior);
    RepintarFila(pActual);
    if (FBoMoviendo || !pActual.isValid() || pActual.row() == FModelo->CurrentRow())
        return;
    FBoMoviendo = true;
    FModelo->SetCurrentRow(pActual.row());
    FBoMoviendo = false;
}

} // namespace zafiro::suite
