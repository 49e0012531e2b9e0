#pragma once
// Elapsed time between two date-times as the suite writes it: "<d>D:<h>H:<m>M:<s>S.",
// whole units, truncated (a span a hair short of a second shows the second before).
#include "DateTime.h"

#include <QString>

namespace zafiro::core {

QString FormatElapsed(TDateTime pDtInicio, TDateTime pDtFin);

} // namespace zafiro::core
