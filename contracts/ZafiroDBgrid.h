#pragma once
// The suite's data grid: the platform grid (alternating row colours ColorFilaA /
// ColorFilaB, current row in ColorFoco) bound to a data source through the dataset table
// model. When Columns() names fields, only those are shown, in that order, headed by
// the fields' display labels; otherwise every visible field.
// Selecting a row moves the dataset's cursor and a dataset scroll moves the selection.
// Thread: user-interface thread only.
#include "platform/ui/DBGrid.h"

namespace zafiro::data {
class TDataSource;
class TDataSetTableModel;
} // namespace zafiro::data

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
    void RepintarFila(const QModelIndex& pIndice);

    data::TDataSetTableModel* FModelo;
    bool FBoMoviendo = false;
};

} // namespace zafiro::suite
