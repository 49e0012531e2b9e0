/*
 * Gives the name of a field-type code and tells whether a code is defined, from two hand-written
 * lists that must both be extended when TFieldType gains an enumerator.
 */
#include "platform/data/FieldDef.h"

namespace zafiro::data {

QString FieldTypeName(TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown: return QStringLiteral("ftUnknown");
    case TFieldType::ftString: return QStringLiteral("ftString");
    case TFieldType::ftSmallint: return QStringLiteral("ftSmallint");
    case TFieldType::ftInteger: return QStringLiteral("ftInteger");
    case TFieldType::ftWord: return QStringLiteral("ftWord");
    case TFieldType::ftBoolean: return QStringLiteral("ftBoolean");
    case TFieldType::ftFloat: return QStringLiteral("ftFloat");
    case TFieldType::ftCurrency: return QStringLiteral("ftCurrency");
    case TFieldType::ftBCD: return QStringLiteral("ftBCD");
    case TFieldType::ftDate: return QStringLiteral("ftDate");
    case TFieldType::ftTime: return QStringLiteral("ftTime");
    case TFieldType::ftDateTime: return QStringLiteral("ftDateTime");
    case TFieldType::ftBytes: return QStringLiteral("ftBytes");
    case TFieldType::ftVarBytes: return QStringLiteral("ftVarBytes");
    case TFieldType::ftAutoInc: return QStringLiteral("ftAutoInc");
    case TFieldType::ftBlob: return QStringLiteral("ftBlob");
    case TFieldType::ftMemo: return QStringLiteral("ftMemo");
    case TFieldType::ftGraphic: return QStringLiteral("ftGraphic");
    case TFieldType::ftFmtMemo: return QStringLiteral("ftFmtMemo");
    case TFieldType::ftFixedChar: return QStringLiteral("ftFixedChar");
    case TFieldType::ftWideString: return QStringLiteral("ftWideString");
    case TFieldType::ftLargeint: return QStringLiteral("ftLargeint");
    case TFieldType::ftTimeStamp: return QStringLiteral("ftTimeStamp");
    case TFieldType::ftFMTBcd: return QStringLiteral("ftFMTBcd");
    case TFieldType::ftFixedWideChar: return QStringLiteral("ftFixedWideChar");
    case TFieldType::ftWideMemo: return QStringLiteral("ftWideMemo");
    case TFieldType::ftLongWord: return QStringLiteral("ftLongWord");
    case TFieldType::ftShortint: return QStringLiteral("ftShortint");
    case TFieldType::ftByte: return QStringLiteral("ftByte");
    case TFieldType::ftExtended: return QStringLiteral("ftExtended");
    case TFieldType::ftSingle: return QStringLiteral("ftSingle");
    }
    // Reached by a value that matches no enumerator, for example one cast from a number: 99 gives
    // ft99.
    return QStringLiteral("ft%1").arg(int(t));
}

// Takes an int so that a code can be tested before it is cast to the one-byte TFieldType. 257 is
// refused here, whereas the cast alone would turn it into 1, which is ftString.
bool IsKnownFieldType(int c)
{
    // 0 to 18 is one unbroken run of enumerators; above it the numbers have gaps, so each is
    // listed. 18 passes as ftFmtMemo, 19 matches nothing, and 22 passes as ftFixedChar.
    return (c >= 0 && c <= 18) || c == 22 || c == 24 || c == 25 || c == 35 || c == 37 || c == 38
        || c == 39 || c == 42 || c == 43 || c == 44 || c == 45 || c == 51;
}

} // namespace zafiro::data
