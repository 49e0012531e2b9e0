#pragma once
// Ordered list of field definitions; names are unique and compared without letter case.
#include "platform/data/FieldDef.h"

#include <vector>

namespace zafiro::data {

class TFieldDefs {
public:
    int Count() const { return int(FItems.size()); }
    // EListError when out of range.
    const TFieldDef& Items(int pInIndex) const;
    TFieldDef& Items(int pInIndex);
    const TFieldDef& operator[](int pInIndex) const { return Items(pInIndex); }

    // Adds a definition; EDatabaseError when the name is empty or already present.
    TFieldDef& Add(const QString& pStName, TFieldType pDataType, int pInSize = 0, bool pBoRequired = false);
    void Clear() { FItems.clear(); }
    int IndexOf(const QString& pStName) const; // -1 when absent
    const TFieldDef* Find(const QString& pStName) const;
    bool operator==(const TFieldDefs& pOther) const;

private:
    std::vector<TFieldDef> FItems;
};

} // namespace zafiro::data
