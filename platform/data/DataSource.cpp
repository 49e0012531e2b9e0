/*
 * Registers a source with its dataset and passes the dataset's events on. Each event goes out as a
 * signal first and then to one of the two handlers, if that one is set. Switching datasets leaves
 * the old one before joining the new one.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataSet.h"

namespace zafiro::data {

TDataSource::TDataSource(QObject* pOwner) : QObject(pOwner) {}

TDataSource::~TDataSource()
{
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* pDataSet)
{
    if (pDataSet == FDataSet)
        return;
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = pDataSet;
    if (FDataSet)
        FDataSet->AddDataSource(this);
    Q_EMIT DataSetChanged();
}

void TDataSource::DataSetDestroyed()
{
    // The dataset is going away itself, so the source only forgets it and does not call
    // RemoveDataSource.
    FDataSet = nullptr;
    Q_EMIT DataSetChanged();
}

void TDataSource::SetEnabled(bool pBoValue)
{
    if (FEnabled == pBoValue)
        return;
    FEnabled = pBoValue;
    // Send skips the FEnabled test in Notify, so listeners also hear the switch to disabled.
    Send(TDataEvent::deUpdateState, nullptr);
    Send(TDataEvent::deDataSetChange, nullptr);
}

TDataSetState TDataSource::State() const
{
    return FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::Notify(TDataEvent pEvent, TField* pField)
{
    if (FEnabled)
        Send(pEvent, pField);
}

void TDataSource::Send(TDataEvent pEvent, TField* pField)
{
    Q_EMIT DataEventSent(pEvent, pField);
    if (pEvent == TDataEvent::deUpdateState) {
        if (OnStateChange)
            OnStateChange(this);
    } else if (OnDataChange) {
        OnDataChange(this, pEvent == TDataEvent::deFieldChange ? pField : nullptr);
    }
}

} // namespace zafiro::data
