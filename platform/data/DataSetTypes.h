#pragma once
// Small value types shared by datasets, fields, data sources and their subclasses.
#include "platform/core/Variant.h"

#include <QFlags>
#include <cstdint>
#include <functional>
#include <vector>

namespace zafiro::data {

class TDataSet;

enum class TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a data source hears from its dataset.
enum class TDataEvent : uint8_t {
    deFieldChange,   // a field of the record being edited changed (the field is given)
    deRecordChange,  // the current record's values changed (post, cancel)
    deDataSetChange, // rows came, went or were reordered (open, post, delete, filter)
    deDataSetScroll, // the cursor moved to another record
    deLayoutChange,  // the fields changed
    deUpdateState,   // State() changed
};

enum class TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };

enum class TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

enum class TFilterOption : uint8_t { foCaseInsensitive = 1 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)

// How a field takes part in generated statements.
enum class TProviderFlag : uint8_t { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)

// Whether the database fills the field: arAutoInc fields are left out of inserts.
enum class TAutoRefreshFlag : uint8_t { arNone, arAutoInc, arDefault };

// A record's identity in the store: stays valid while the record exists.
using TBookmark = uint64_t;

// One entry of a dataset's change log (see TDataSet::SetLogChanges).
struct TChangeEntry {
    TUpdateKind Kind = TUpdateKind::ukInsert;
    TBookmark Record = 0;
    std::vector<core::Variant> Original; // values before the change (ukModify, ukDelete)
    bool Applied = false;                // written to its destination, not yet merged
};

// Dataset events. Before* events may throw to abort the operation; the dataset is then
// left as it was. After* events run once the operation is complete.
using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
// Filter callback: set accept to false to hide the current record.
using TFilterRecordEvent = std::function<void(TDataSet*, bool& pBoAccept)>;

} // namespace zafiro::data

Q_DECLARE_OPERATORS_FOR_FLAGS(zafiro::data::TLocateOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(zafiro::data::TFilterOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(zafiro::data::TProviderFlags)
