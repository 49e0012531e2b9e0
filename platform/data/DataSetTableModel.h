#pragma once
// TDataSetTableModel: a read-only Qt table model over a dataset, reached through a
// data source, for grids. Columns are the dataset's visible fields, headed by their
// display labels; cells show the fields' display texts (Qt::EditRole gives the value).
// The row being inserted shows as an extra row at its place.
//
// The model follows the dataset's data events: rows or fields that came or went reset
// it, a changed record updates its row, a scroll moves CurrentRow(). It never throws:
// a dataset error while reading a cell shows as an empty cell.
#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

#include "platform/data/DataSetTypes.h"
#include "platform/data/DataSource.h" // QPointer needs the complete class

namespace zafiro::data {

class TDataSource;
class TField;

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject* pParent = nullptr);
    ~TDataSetTableModel() override;

    TDataSource* DataSource() const { return FSource; }
    void SetDataSource(TDataSource* pSource);

    // The field shown in a column; nullptr out of range.
    TField* FieldAt(int pInColumn) const;
    int ColumnOf(const QString& pStFieldName) const; // -1 when not shown
    // Row of the dataset's cursor; -1 when there is none.
    int CurrentRow() const;
    // Moves the dataset to a row (posting a pending edit first). Returns false, with
    // the cursor unchanged, when the row is out of range or the move failed.
    bool SetCurrentRow(int pInRow);

    int rowCount(const QModelIndex& pParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& pParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& pIndex, int pInRole = Qt::DisplayRole) const override;
    QVariant headerData(int pInSection, Qt::Orientation pOrientation, int pInRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& pIndex) const override;

Q_SIGNALS:
    void CurrentRowChanged(int pInRow);

private:
    void OnDataEvent(TDataEvent pEvent, TField* pField);
    void Reset();
    void Recount(int& pInRows, std::vector<int>& pColumns) const;
    void RowChanged(int pInRow);

    QPointer<TDataSource> FSource;
    QMetaObject::Connection FEventLink;
    QMetaObject::Connection FSetLink;
    int FRows = 0;
    std::vector<int> FColumns; // field indexes of the visible fields
    int FCurrent = -1;
};

} // namespace zafiro::data
