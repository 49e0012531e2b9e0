#pragma once
// The suite's data grid: the platform grid (alternating row colours ColorFilaA /
// ColorFilaB, current row in ColorFoco) bound to a data source through the dataset table
// model. When Columns() names fields, only those are shown, in that order, headed by
// the fields' display labels; otherwise every visible field.
// Selecting a row moves the dataset's cursor and a dataset scroll moves the selection, at
// the screen's pace: a loop that walks the dataset moves the grid's current row once a
// frame, to the latest row (FramePacer.h; a message box shows over the latest).
// Thread: user-interface thread only.
#include "platform/ui/DBGrid.h"

namespace zafiro::data {
class TDataSource;
class TDataSetTableModel;
} // namespace zafiro::data

namespace zafiro::ui {
class TFramePacer;
}

namespace zafiro::suite {

class TZafiroDBgrid : public ui::TDBGrid {
    Q_OBJECT
public:
    explicit TZafiroDBgrid(QWidget* pParent = nullptr);
    ~TZafiroDBgrid() override;

    data::TDataSource* DataSource() const;
    // Not owned.
    void SetDataSource(data::TDataSource* pSource);
    data::TDataSetTableModel& Modelo() const { return *FModelo; }
    // Applies Columns() to the view again (after changing it).
    void AplicarColumnas();

protected:
    void currentChanged(const QModelIndex& pActual, const QModelIndex& pAnterior) override;

private:
    void FilaDelDataset(int pInFila);
    void MoverAFila(int pInFila);
    void RepintarFila(const QModelIndex& pIndice);

    data::TDataSetTableModel* FModelo;
    bool FBoMoviendo = false;
    ui::TFramePacer* FPintor; // child
    int FInFilaPendiente = -1;
};

} // namespace zafiro::suite
