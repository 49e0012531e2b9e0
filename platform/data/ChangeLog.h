#pragma once
// TChangeLog: the changes of a dataset since the last merge, one entry per record: one
// for an inserted record whatever its later edits, one for a modified record (with the
// values it had before), one for a deleted record (kept hidden by its dataset while the
// entry lasts).
//
// An entry may be applied (written to its destination, not yet merged). A further change
// to such a record starts a new pending entry from the values the destination now holds;
// an insert that was never applied and is then deleted leaves nothing to undo.
#include "platform/data/DataSetTypes.h"

#include <vector>

namespace zafiro::data {

class TChangeLog {
public:
    // A record was inserted.
    void Inserted(TBookmark pRecord);
    // A record is about to take new values; pOld are the values it holds now.
    void Modified(TBookmark pRecord, const std::vector<core::Variant>& pOld);
    // A record is deleted; pOld are the values it holds. Returns true iff no entry needs
    // the record any more, so that its dataset can drop it at once.
    bool Deleted(TBookmark pRecord, const std::vector<core::Variant>& pOld);
    void Clear();

    const std::vector<TChangeEntry>& Entries() const { return FEntries; }
    int Count() const { return int(FEntries.size()); }
    // Entries not applied yet.
    int PendingCount() const;
    // Marks entry pInIndex (into Entries()) applied or pending again.
    void SetApplied(size_t pInIndex, bool pBoApplied);

private:
    TChangeEntry* Find(TBookmark pRecord);

    std::vector<TChangeEntry> FEntries;
};

} // namespace zafiro::data
