#pragma once
// Private state of TDataSet.
#include "platform/data/ChangeLog.h"
#include "platform/data/DataSet.h"
#include "platform/data/FilterExpression.h"

#include <vector>

namespace zafiro::data {

struct TRecordData {
    TBookmark Id = 0;
    std::vector<core::Variant> Values;
    bool Deleted = false; // kept only while a change-log entry needs it
};

class TDataSetPrivate {
public:
    TFieldDefs Defs;
    TFields Fields;
    std::vector<TRecordData> Store;
    TBookmark NextId = 1;

    std::vector<int> View; // store indexes of the records that pass the filter
    int Cursor = -1;       // index into View
    bool Bof = true;
    bool Eof = true;

    bool Active = false;
    bool Closing = false; // inside InternalClose: store changes tell nobody
    TDataSetState State = TDataSetState::dsInactive;
    std::vector<core::Variant> Buffer; // edit buffer
    bool Modified = false;
    int InsertAt = -1; // store index the inserted record goes before; -1 appends

    QString FilterText;
    std::unique_ptr<TFilterExpression> Filter;
    bool Filtered = false;
    TFilterOptions FilterOptions;
    const std::vector<core::Variant>* FilterRecord = nullptr; // record under evaluation

    int DisableCount = 0;
    bool PendingEvent = false;
    TDataSetState StateAtDisable = TDataSetState::dsInactive;
    std::vector<TDataSource*> Sources;

    bool LogChanges = false;
    TChangeLog Log;

    TBookmark NewId() { return NextId++; }
};

} // namespace zafiro::data
