/*
 * Adapts a dataset behind a data source to Qt's table interface by caching a row count and a list
 * of visible field indexes. Qt's size queries are answered from that cache, while cell values are
 * read from the dataset on demand. Dataset events trigger a fresh count, which is compared with
 * the cache: a different shape resets the model, otherwise at most the current row is repainted.
 * SetDataSource must supply a source before there is anything to show, and the cache is replaced
 * only inside a model reset, so views and model agree on the shape.
 */
#include "platform/data/DataSetTableModel.h"

#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

#include <QDateTime>

namespace zafiro::data {

using core::Variant;

namespace {

bool IsNumericType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftFloat:
    case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftAutoInc: case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd: case TFieldType::ftLongWord: case TFieldType::ftShortint: case TFieldType::ftByte:
    case TFieldType::ftExtended: case TFieldType::ftSingle:
        return true;
    default:
        return false;
    }
}

QVariant ToQVariant(const Variant& v)
{
    // Null is tested first so that an empty cell gives an invalid QVariant instead of reaching a
    // conversion below.
    if (v.IsEmptyOrNull())
        return QVariant();
    if (v.IsText())
        return v.RawText();
    if (v.IsBytes())
        return v.RawBytes();
    switch (v.BaseType()) {
    case core::varBoolean: return v.RawBool();
    case core::varDate: return core::ToQDateTime(v.ToDate());
    case core::varSingle: case core::varDouble: case core::varCurrency: return v.ToDouble();
    // Kept apart from the signed path below because values above 9223372036854775807 do not fit in
    // an int64.
    case core::varUInt64: return QVariant::fromValue(v.RawUInt());
    default: break;
    }
    if (v.IsOrdinal())
        return QVariant::fromValue(v.ToInt64());
    return v.ToString();
}

} // namespace

TDataSetTableModel::TDataSetTableModel(QObject* pParent) : QAbstractTableModel(pParent) {}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSource(TDataSource* pSource)
{
    if (pSource == FSource)
        return;
    // Without dropping the old links, the previous source would go on driving this model.
    // Disconnecting a default-constructed connection, as on the first call, does nothing.
    disconnect(FEventLink);
    disconnect(FSetLink);
    FSource = pSource;
    if (FSource) {
        FEventLink = connect(FSource, &TDataSource::DataEventSent, this, &TDataSetTableModel::OnDataEvent);
        FSetLink = connect(FSource, &TDataSource::DataSetChanged, this, &TDataSetTableModel::Reset);
    }
    Reset();
}

// Writes only to its arguments, so OnDataEvent can compare the result with the cache before any
// reset begins. Columns are listed even for a closed dataset, which leaves the headers in place
// over zero rows.
void TDataSetTableModel::Recount(int& rows, std::vector<int>& columns) const
{
    rows = 0;
    columns.clear();
    TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
    if (!ds)
        return;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields()[i].Visible())
            columns.push_back(i);
    // RecordCount leaves out the record being inserted, so 5 records in the view give 6 rows
    // during an insert.
    if (ds->Active() && FSource->Enabled())
        rows = ds->RecordCount() + (ds->State() == TDataSetState::dsInsert ? 1 : 0);
}

void TDataSetTableModel::Reset()
{
    beginResetModel();
    Recount(FRows, FColumns);
    endResetModel();
    // The signal waits until the reset has ended, so that receivers can already use the new row
    // numbers.
    const int cur = CurrentRow();
    if (cur != FCurrent) {
        FCurrent = cur;
        Q_EMIT CurrentRowChanged(cur);
    }
}

void TDataSetTableModel::RowChanged(int pInRow)
{
    // The guard covers a current row of -1 and a model without columns, where the last column
    // would be -1 and the index invalid.
    if (pInRow >= 0 && pInRow < FRows && !FColumns.empty())
        Q_EMIT dataChanged(index(pInRow, 0), index(pInRow, int(FColumns.size()) - 1));
}

void TDataSetTableModel::OnDataEvent(TDataEvent pEvent, TField*)
{
    int rows = 0;
    std::vector<int> columns;
    Recount(rows, columns);
    // The shape is compared whatever the event: starting an insert over 5 records makes 6 rows
    // against a cached 5 and resets. Past this point FRows and FColumns are known to be current.
    if (rows != FRows || columns != FColumns || pEvent == TDataEvent::deDataSetChange || pEvent == TDataEvent::deLayoutChange) {
        Reset();
        return;
    }
    const int cur = CurrentRow();
    switch (pEvent) {
    case TDataEvent::deFieldChange: case TDataEvent::deRecordChange: case TDataEvent::deUpdateState:
        RowChanged(cur);
        break;
    default:
        break;
    }
    if (cur != FCurrent) {
        FCurrent = cur;
        Q_EMIT CurrentRowChanged(cur);
    }
}

TField* TDataSetTableModel::FieldAt(int pInColumn) const
{
    TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
    // The cached field index is checked against the live count too, since fields may have gone
    // before the next reset refreshes FColumns.
    if (!ds || pInColumn < 0 || pInColumn >= int(FColumns.size()) || FColumns[size_t(pInColumn)] >= ds->FieldCount())
        return nullptr;
    return &ds->Fields()[FColumns[size_t(pInColumn)]];
}

int TDataSetTableModel::ColumnOf(const QString& pStFieldName) const
{
    for (int c = 0; c < int(FColumns.size()); ++c)
        if (TField* f = FieldAt(c); f && f->FieldName().compare(pStFieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TDataSetTableModel::CurrentRow() const
{
    TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
    return ds && FSource->Enabled() ? ds->CurrentRow() : -1;
}

bool TDataSetTableModel::SetCurrentRow(int pInRow)
{
    TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
    if (!ds || !ds->Active() || pInRow < 0 || pInRow >= FRows)
        return false;
    try {
        // Rows count from 0 and RecNo from 1, so row 0 becomes record 1.
        ds->SetRecNo(pInRow + 1);
    } catch (const core::Exception&) {
        return false;
    }
    // Posting a pending edit can change the view, so success is judged by where the cursor really
    // ended.
    return ds->CurrentRow() == pInRow;
}

int TDataSetTableModel::rowCount(const QModelIndex& pParent) const
{
    // Table cells have no children, so a valid parent reports zero rows, as Qt expects.
    return pParent.isValid() ? 0 : FRows;
}

int TDataSetTableModel::columnCount(const QModelIndex& pParent) const
{
    return pParent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& pIndex, int pInRole) const
{
    if (!checkIndex(pIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    TField* f = FieldAt(pIndex.column());
    if (!f)
        return QVariant();
    if (pInRole == Qt::TextAlignmentRole)
        return IsNumericType(f->DataType()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (pInRole != Qt::DisplayRole && pInRole != Qt::EditRole)
        return QVariant();
    try {
        const Variant v = f->DataSet()->RecordValue(pIndex.row(), f->Index());
        return pInRole == Qt::DisplayRole ? QVariant(f->DisplayTextOf(v)) : ToQVariant(v);
    } catch (const core::Exception&) {
        return QVariant();
    }
}

QVariant TDataSetTableModel::headerData(int pInSection, Qt::Orientation pOrientation, int pInRole) const
{
    if (pInRole != Qt::DisplayRole)
        return QVariant();
    if (pOrientation == Qt::Vertical)
        return pInSection >= 0 && pInSection < FRows ? QVariant(pInSection + 1) : QVariant();
    TField* f = FieldAt(pInSection);
    return f ? QVariant(f->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& pIndex) const
{
    if (!pIndex.isValid())
        return Qt::NoItemFlags;
    // Leaving out ItemIsEditable keeps views from opening editors, even though data() answers
    // EditRole.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace zafiro::data
