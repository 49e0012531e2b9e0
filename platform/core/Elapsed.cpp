/*
 * Turns the difference between two day counts into text by taking days, hours, minutes and seconds
 * in turn off one millisecond total.
 */
#include "Elapsed.h"

#include <cmath>
#include <cstdint>

namespace zafiro::core {

QString FormatElapsed(TDateTime pDtInicio, TDateTime pDtFin)
{
    // long double keeps the millisecond exact for spans of many years.
    const long double diferencia = static_cast<long double>(double(pDtFin)) - static_cast<long double>(double(pDtInicio));
    // A span of 1.5 days is 129600000 ms and prints "1D:12H:0M:0S.".
    int64_t resto = static_cast<int64_t>(std::trunc(diferencia * 86400000.0L));
    const int64_t dias = resto / 86400000;
    resto -= dias * 86400000;
    const int64_t horas = resto / 3600000;
    resto -= horas * 3600000;
    const int64_t minutos = resto / 60000;
    resto -= minutos * 60000;
    const int64_t segundos = resto / 1000;
    return QStringLiteral("%1D:%2H:%3M:%4S.").arg(dias).arg(horas).arg(minutos).arg(segundos);
}

} // namespace zafiro::core
