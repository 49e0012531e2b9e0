#include "platform/data/FieldDefs.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

namespace zafiro::data {

using core::EDatabaseError;

const TFieldDef& TFieldDefs::Items(int i) const
{
    if (i < 0 || i >= Count())
        throw core::ListIndexError(i);
    return FItems[size_t(i)];
}

TFieldDef& TFieldDefs::Items(int i)
{
    // Shares the range check of the const overload; removing const is sound because this overload
    // runs on a non-const list.
    return const_cast<TFieldDef&>(static_cast<const TFieldDefs&>(*this).Items(i));
}

TFieldDef& TFieldDefs::Add(const QString& pStName, TFieldType pDataType, int pInSize, bool pBoRequired)
{
    if (core::Trim(pStName).isEmpty())
        throw EDatabaseError(QStringLiteral("El nombre del campo no puede estar vacío"));
    if (IndexOf(pStName) >= 0)
        throw EDatabaseError(QStringLiteral("Nombre de campo duplicado: '%1'").arg(pStName));
    FItems.emplace_back(pStName, pDataType, pInSize, pBoRequired);
    // The reference holds only until the list changes: a later Add may move the vector's elements.
    return FItems.back();
}

int TFieldDefs::IndexOf(const QString& pStName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (core::SameText(FItems[i].Name(), pStName))
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& pStName) const
{
    const int i = IndexOf(pStName);
    return i < 0 ? nullptr : &FItems[size_t(i)];
}

bool TFieldDefs::operator==(const TFieldDefs& o) const
{
    // Equal counts make the indexing of o.FItems below valid.
    if (Count() != o.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TFieldDef& a = FItems[size_t(i)];
        const TFieldDef& b = o.FItems[size_t(i)];
        // Exact comparison, unlike IndexOf: lists with Id and ID in the same place differ.
        if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.Size() != b.Size() || a.Required() != b.Required())
            return false;
    }
    return true;
}

} // namespace zafiro::data
