#include "platform/data/ChangeLog.h"

#include "platform/core/Exceptions.h"

#include <algorithm>

namespace zafiro::data {

TChangeEntry* TChangeLog::Find(TBookmark pRecord)
{
    auto it = std::find_if(FEntries.begin(), FEntries.end(), [pRecord](const TChangeEntry& e) { return e.Record == pRecord; });
    return it == FEntries.end() ? nullptr : &*it;
}

void TChangeLog::Inserted(TBookmark pRecord)
{
    FEntries.push_back(TChangeEntry{TUpdateKind::ukInsert, pRecord, {}, false});
}

void TChangeLog::Modified(TBookmark pRecord, const std::vector<core::Variant>& pOld)
{
    TChangeEntry* e = Find(pRecord);
    if (!e) {
        FEntries.push_back(TChangeEntry{TUpdateKind::ukModify, pRecord, pOld, false});
    } else if (e->Applied) {
        // The destination already holds the current values: they are the new original.
        e->Kind = TUpdateKind::ukModify;
        e->Original = pOld;
        e->Applied = false;
    }
}

bool TChangeLog::Deleted(TBookmark pRecord, const std::vector<core::Variant>& pOld)
{
    TChangeEntry* e = Find(pRecord);
    if (!e) {
        FEntries.push_back(TChangeEntry{TUpdateKind::ukDelete, pRecord, pOld, false});
        return false;
    }
    if (e->Kind == TUpdateKind::ukInsert && !e->Applied) {
        // Never reached its destination: nothing is left to undo.
        FEntries.erase(FEntries.begin() + (e - FEntries.data()));
        return true;
    }
    if (e->Applied)
        e->Original = pOld;
    e->Kind = TUpdateKind::ukDelete;
    e->Applied = false;
    return false;
}

void TChangeLog::Clear()
{
    FEntries.clear();
}

int TChangeLog::PendingCount() const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [](const TChangeEntry& e) { return !e.Applied; }));
}

void TChangeLog::SetApplied(size_t pInIndex, bool pBoApplied)
{
    if (pInIndex >= FEntries.size())
        throw core::ListIndexError(int(pInIndex));
    FEntries[pInIndex].Applied = pBoApplied;
}

} // namespace zafiro::data
