#pragma once
// TDataSource: links controls (grids, table models, the module's handlers) to a
// dataset. It hears the dataset's data events and turns them into OnStateChange and
// OnDataChange calls and the Qt signals below.
//
// The handlers run synchronously inside the dataset operation that caused them; an
// exception they throw reaches the caller of that operation. Nothing is sent while the
// source is disabled or the dataset's controls are disabled. The dataset may be
// destroyed before the source: the source then has no dataset.
#include "platform/data/DataSetTypes.h"

#include <QObject>
#include <functional>

namespace zafiro::data {

class TDataSet;
class TDataSource;
class TField;

using TNotifyEvent = std::function<void(QObject* pSender)>;
using TDataChangeEvent = std::function<void(QObject* pSender, TField* pField)>;

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* pOwner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* pDataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool pBoValue);
    // The dataset's state; dsInactive without a dataset or while disabled.
    TDataSetState State() const;

    TNotifyEvent OnStateChange;
    // pField is the changed field for a field change, nullptr otherwise.
    TDataChangeEvent OnDataChange;

Q_SIGNALS:
    void DataEventSent(zafiro::data::TDataEvent pEvent, zafiro::data::TField* pField);
    void DataSetChanged(); // the source was pointed at another dataset

private:
    friend class TDataSet;
    void Notify(TDataEvent pEvent, TField* pField);
    void Send(TDataEvent pEvent, TField* pField);
    void DataSetDestroyed();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
};

} // namespace zafiro::data
