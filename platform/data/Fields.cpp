#include "platform/data/Fields.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

namespace zafiro::data {

TField& TFields::Fields(int i) const
{
    if (i < 0 || i >= Count())
        throw core::ListIndexError(i);
    return *FItems[size_t(i)];
}

int TFields::IndexOf(const QString& pStName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (core::SameText(FItems[i]->FieldName(), pStName))
            return int(i);
    return -1;
}

TField* TFields::FindField(const QString& pStName) const
{
    // Spaces around the requested name are ignored here, while IndexOf compares the name as given.
    const int i = IndexOf(core::Trim(pStName));
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

TField& TFields::FieldByName(const QString& pStName) const
{
    TField* f = FindField(pStName);
    if (!f)
        throw core::EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(pStName));
    return *f;
}

} // namespace zafiro::data
