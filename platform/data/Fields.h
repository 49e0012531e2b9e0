#pragma once
// The fields of a dataset, in column order. Owned by the dataset; names are compared
// without letter case.
#include "platform/data/Field.h"

#include <memory>
#include <vector>

namespace zafiro::data {

class TFields {
public:
    int Count() const { return int(FItems.size()); }
    // EListError when out of range.
    TField& Fields(int pInIndex) const;
    TField& operator[](int pInIndex) const { return Fields(pInIndex); }
    TField* FindField(const QString& pStName) const; // nullptr when absent
    // EDatabaseError "Campo '<name>' no encontrado" when absent.
    TField& FieldByName(const QString& pStName) const;
    int IndexOf(const QString& pStName) const;

private:
    friend class TDataSet;
    std::vector<std::unique_ptr<TField>> FItems;
};

} // namespace zafiro::data
