#pragma once
// Date-time and float formatting with the platform's pattern letters.
#include "DateTime.h"
#include "FormatSettings.h"

#include <QString>

namespace zafiro::core {

// Letters (any case): d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after
// an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm; '/' and ':' are
// the date and time separators; '…' and "…" are literal; anything else is copied.
QString FormatDateTime(const QString& pStFormat, TDateTime pDtValue);
QString FormatDateTime(const QString& pStFormat, TDateTime pDtValue, const TFormatSettings& fs);

// Masks: 0 digit, # optional digit, . decimal point, , thousands, E+ E- e+ e-
// exponent, '…' "…" literals, up to three sections positive;negative;zero.
// Rounds to the mask's decimals with halves away from zero.
QString FormatFloat(const QString& pStFormat, double pDoValue);
QString FormatFloat(const QString& pStFormat, double pDoValue, const TFormatSettings& fs);

} // namespace zafiro::core
