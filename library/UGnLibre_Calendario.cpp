// Calendar arithmetic of the general library, including the 30-day commercial calendar.
#include "library/UGnLibre.h"

#include "platform/core/Exceptions.h"

#include <cmath>
#include <cstdlib>

using zafiro::core::DecodeDate;
using zafiro::core::EncodeDate;
using zafiro::core::TDateTime;

namespace {

char16_t AsciiUpper(QChar pChValue)
{
    const char16_t c = pChValue.unicode();
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Whole milliseconds of a date-time, so that whole-day differences do not lose a day
// to binary fractions (10:00 minus 10:00 of the previous day is exactly one day).
// Before 30 December 1899 the fraction is still the time of day, counted forward
// from the start of that (negative) day, so it is added rather than subtracted.
int64_t Milliseconds(TDateTime pDtValue)
{
    const int64_t total = std::llround(std::fabs(double(pDtValue)) * zafiro::core::MSecsPerDay);
    const int64_t dias = total / zafiro::core::MSecsPerDayInt;
    const int64_t hora = total % zafiro::core::MSecsPerDayInt;
    return (double(pDtValue) < 0 ? -dias : dias) * zafiro::core::MSecsPerDayInt + hora;
}

enum class TInicioComercial { ConLimiteDeFin, ConLimiteDeInicio };

// The commercial count shared by DiasEntre and DiasEntreConsol; they differ only in the
// rule applied to the start day of a period from the last day of a February to the day
// before the last day of a February.
int16_t DiasComerciales(TDateTime pDTFechaIni, TDateTime pDTFechaFin, TInicioComercial pInicio)
{
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    const bool finDeFebrero = m1 == 2 && m2 == 2
        && double(pDTFechaIni) == double(TDtmGnLibre::UltimoDiaDelMes(pDTFechaIni))
        && double(pDTFechaFin) + 1.0 == double(TDtmGnLibre::UltimoDiaDelMes(pDTFechaFin));
    int32_t extra = 1;
    if (finDeFebrero) {
        ++d2;
        if (pInicio == TInicioComercial::ConLimiteDeFin)
            TDtmGnLibre::ValidarLimFecCalCom(y1, m1, d1);
        else
            TDtmGnLibre::ValidarLimFecCalComInic(y1, m1, d1);
        extra = 0;
    } else if (pInicio == TInicioComercial::ConLimiteDeFin) {
        // A February start keeps its own day number, even when it is the month's last.
        if (m1 != 2)
            TDtmGnLibre::ValidarLimFecCalCom(y1, m1, d1);
    } else {
        TDtmGnLibre::ValidarLimFecCalComInic(y1, m1, d1);
    }
    TDtmGnLibre::ValidarLimFecCalCom(y2, m2, d2);
    const int32_t dias = 360 * (int32_t(y2) - int32_t(y1)) + 30 * (int32_t(m2) - int32_t(m1))
        + (int32_t(d2) - int32_t(d1)) + extra;
    return int16_t(dias); // 16-bit count: wraps around
}

} // namespace

uint16_t TDtmGnLibre::Year(TDateTime pTDFecha)
{
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return y;
}

uint16_t TDtmGnLibre::Month(TDateTime pTDFecha)
{
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return m;
}

uint16_t TDtmGnLibre::Day(TDateTime pTDFecha)
{
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return d;
}

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha)
{
    uint16_t y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha)
{
    return TDateTime(double(PrimerDiaDelMes(SumaAFecha(1, u'm', pDTFecha, false))) - 1.0);
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha)
{
    return EncodeDate(Year(pDTFecha), 1, 1);
}

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha)
{
    return EncodeDate(Year(pDTFecha), 12, 31);
}

bool TDtmGnLibre::EsBisiesto(uint16_t Year)
{
    return Year % 4 == 0;
}

TDateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia)
{
    const int16_t paso = pSmMes > 0 ? 1 : -1;
    while (pSmMes < 1 || pSmMes > 12) {
        pSmAno = int16_t(pSmAno + paso);
        pSmMes = int16_t(pSmMes - 12 * paso);
    }
    switch (pSmMes) {
    case 2:
        if (pSmDia >= 29 && pSmDia <= 31)
            pSmDia = EsBisiesto(uint16_t(pSmAno)) ? 29 : 28;
        break;
    case 4: case 6: case 9: case 11:
        if (pSmDia == 31)
            pSmDia = 30;
        break;
    default:
        break;
    }
    // A negative year or day becomes a huge unsigned value, which the encoding refuses.
    return EncodeDate(uint16_t(pSmAno), uint16_t(pSmMes), uint16_t(pSmDia));
}

TDateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia)
{
    double fecha = pTDFecha;
    if (pBoAjusteUnDia)
        fecha += 1.0;
    uint16_t y, m, d;
    switch (AsciiUpper(pChUnidad)) {
    case u'A':
    case u'Y':
        DecodeDate(fecha, y, m, d);
        return EncodeDateC(int16_t(y + pSmCantidad), int16_t(m), int16_t(d));
    case u'M':
        DecodeDate(fecha, y, m, d);
        return EncodeDateC(int16_t(y), int16_t(m + pSmCantidad), int16_t(d));
    case u'S':
        return TDateTime(fecha + 7.0 * pSmCantidad);
    case u'D':
        return TDateTime(fecha + pSmCantidad);
    default:
        throw zafiro::core::Exception(QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha"));
    }
}

TDateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, QChar pChTipoCalen)
{
    if (AsciiUpper(pChUnidad) != u'D' || pChTipoCalen != u'C')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    const double inicio = double(pTDFecha) + (pBoAjusteUnDia ? 1.0 : 0.0);
    // Day 31 is worth nothing in this calendar, so each one crossed costs a day more.
    // The days added for them are not examined again.
    int dias31 = 0;
    for (int k = 0; k <= pSmCantidad; ++k)
        if (Day(TDateTime(inicio + k)) == 31)
            ++dias31;
    return TDateTime(inicio + pSmCantidad + dias31);
}

void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay)
{
    (void)pWoYear;
    (void)pWoMonth;
    if (pWoDay == 31)
        pWoDay = 30;
}

void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay)
{
    if (pWoMonth == 2) {
        if (pWoDay == (EsBisiesto(pWoYear) ? 29 : 28))
            pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

int16_t TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario)
{
    if (pStTipoDeCalentario.isEmpty())
        return 0;
    switch (pStTipoDeCalentario[0].unicode()) {
    case u'A': {
        const int64_t dias = std::llabs(Milliseconds(pDTFechaFin) - Milliseconds(pDTFechaIni))
            / zafiro::core::MSecsPerDayInt;
        return int16_t(dias + 1);
    }
    case u'C':
        return DiasComerciales(pDTFechaIni, pDTFechaFin, TInicioComercial::ConLimiteDeFin);
    default:
        return 0;
    }
}

int16_t TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                     const QString& pStTipoDeCalentario)
{
    if (pStTipoDeCalentario.isEmpty())
        return 0;
    switch (pStTipoDeCalentario[0].unicode()) {
    case u'A':
        return int16_t(int64_t(std::trunc(double(pDTFechaFin) - double(pDTFechaIni) + 1.0)));
    case u'C':
        return DiasComerciales(pDTFechaIni, pDTFechaFin, TInicioComercial::ConLimiteDeInicio);
    default:
        return 0;
    }
}
