#include "platform/dac/DacSQLStrings.h"

#include "platform/core/Exceptions.h"

namespace zafiro::dac {

void TDacSQLStrings::CheckIndex(int pInIndex, bool pBoAllowEnd) const
{
    const int limit = pBoAllowEnd ? Count() : Count() - 1;
    if (pInIndex < 0 || pInIndex > limit)
        throw core::ListIndexError(pInIndex);
}

const QString& TDacSQLStrings::Strings(int pInIndex) const
{
    CheckIndex(pInIndex);
    return FLines[pInIndex];
}

void TDacSQLStrings::SetStrings(int pInIndex, const QString& pStLine)
{
    CheckIndex(pInIndex);
    FLines[pInIndex] = pStLine;
    Changed();
}

int TDacSQLStrings::Add(const QString& pStLine)
{
    FLines.append(pStLine);
    Changed();
    return Count() - 1;
}

void TDacSQLStrings::Insert(int pInIndex, const QString& pStLine)
{
    CheckIndex(pInIndex, true);
    FLines.insert(pInIndex, pStLine);
    Changed();
}

void TDacSQLStrings::Delete(int pInIndex)
{
    CheckIndex(pInIndex);
    FLines.removeAt(pInIndex);
    Changed();
}

void TDacSQLStrings::Clear()
{
    if (FLines.isEmpty())
        return;
    FLines.clear();
    Changed();
}

void TDacSQLStrings::Assign(const QStringList& pLines)
{
    FLines = pLines;
    Changed();
}

void TDacSQLStrings::SetText(const QString& pStText)
{
    QString text = pStText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Splitting an empty text would give one empty line, so it is handled apart.
    FLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    Changed();
}

void TDacSQLStrings::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0 && FPending) {
        // Cleared before the callback, so that an update pair inside the handler does not report
        // the same change again.
        FPending = false;
        if (FFnChanged)
            FFnChanged();
    }
}

void TDacSQLStrings::Changed()
{
    if (FUpdating > 0) {
        FPending = true;
        return;
    }
    if (FFnChanged)
        FFnChanged();
}

} // namespace zafiro::dac
