#pragma once
// TDtmGnLibre: the suite's general library data module. Every module of the suite calls
// its public services; this module creates one instance, owned by the application object.
//
// The header is organised by topic, one section per group of services; the
// implementation is split likewise (UGnLibre_<Topic>.cpp). Add new members to the
// section of their topic, or open a new section.
//
// Errors are exceptions of the platform family (platform/core/Exceptions.h). Unless a
// section says otherwise, the services keep no state and any thread may call them.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Rounding direction of RedondearValor, in this order.
enum TTipoRedondeo { trNormal = 0, trPorArriba = 1, trPorAbajo = 2 };

// A range: index 0 the lower bound, index 1 the upper bound.
using TArrayVar = std::array<zafiro::core::Variant, 2>;

// Words of a phrase, in order of appearance.
using TArrayPalabras = QStringList;

class TDtmGnLibre : public QObject {
    Q_OBJECT

public:
    // objectName is "DtmGnLibre".
    explicit TDtmGnLibre(QObject* pOwner = nullptr);
    ~TDtmGnLibre() override;

    // ---------------------------------------------------------------------------------
    // Calendar arithmetic (UGnLibre_Calendario.cpp)
    //
    // Dates are date-times with a zero time of day. Impossible dates reach the platform's
    // date encoding, which raises EConvertError. Leap years here are every fourth year,
    // century years included (EsBisiesto), while the platform's encoding is Gregorian:
    // 29 February 1900 therefore fails with EConvertError.
    // The commercial calendar counts every month as 30 days and every year as 360.
    // Day counts are signed 16-bit and wrap around on overflow.
    // ---------------------------------------------------------------------------------

    static uint16_t Year(zafiro::core::TDateTime pTDFecha);
    static uint16_t Month(zafiro::core::TDateTime pTDFecha);
    static uint16_t Day(zafiro::core::TDateTime pTDFecha);

    // Month and year bounds of the argument's date; the time of day is dropped.
    static zafiro::core::TDateTime PrimerDiaDelMes(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime UltimoDiaDelMes(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime EneroPrimero(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime DiciembreUltimo(zafiro::core::TDateTime pDTFecha);

    // True iff Year is divisible by 4 (no exception for century years).
    static bool EsBisiesto(uint16_t Year);

    // Month outside 1..12 moves into the neighbouring years (13 → January of the next
    // year, 0 → December of the previous one); a day beyond the end of February, April,
    // June, September or November is pulled back to that end. Other impossible dates
    // (day 0, day above 31, year outside 1..9999) raise EConvertError.
    static zafiro::core::TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);

    // Adds years ("A"/"Y"), months ("M"), weeks ("S") or days ("D"), any case, after
    // adding one day first when pBoAjusteUnDia. Years and months drop the time of day and
    // fit the day to the month (31 January + 1 month = end of February); weeks and days
    // keep it. Any other unit: Exception "Unidad de Tiempo inválida para la función SumaAFecha".
    static zafiro::core::TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad,
                                              zafiro::core::TDateTime pTDFecha, bool pBoAjusteUnDia);
    // As SumaAFecha, except that with unit "D" and pChTipoCalen exactly "C" every 31st
    // met from the start to the plain result (both included) adds one more day.
    static zafiro::core::TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad,
                                                    zafiro::core::TDateTime pTDFecha, bool pBoAjusteUnDia,
                                                    QChar pChTipoCalen);

    // Commercial day limits, on the day only (year and month are read, never changed).
    // Inic: day 31 becomes 30.
    static void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    // End: the last day of February becomes 30; elsewhere day 31 becomes 30.
    static void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);

    // Days of a period. Only the first character of the type counts: "A" calendar days,
    // "C" commercial days; anything else (also "a", "c" and an empty text) gives 0.
    // DiasEntre "A" ignores the order of the dates and the times of day; DiasEntreConsol
    // "A" is (end - start + 1) truncated, so an end before the start gives 0 or less.
    // They differ in "C" only when a period runs from the last day of a February to the
    // day before the last day of a later February.
    static int16_t DiasEntre(zafiro::core::TDateTime pDTFechaIni, zafiro::core::TDateTime pDTFechaFin,
                             const QString& pStTipoDeCalentario);
    static int16_t DiasEntreConsol(zafiro::core::TDateTime pDTFechaIni, zafiro::core::TDateTime pDTFechaFin,
                                   const QString& pStTipoDeCalentario);

    // ---------------------------------------------------------------------------------
    // Time measurement (UGnLibre_Tiempo.cpp)
    //
    // Five stopwatch slots, numbered 1 to 5, shared by the whole process (every instance
    // sees the same slots). A slot never started holds zero. Slots take no lock; each is
    // read and written atomically. A slot number outside 1..5 raises Exception and
    // touches nothing.
    // ---------------------------------------------------------------------------------

    // "I" stores Now() in the slot and returns it; "R" returns Now() minus the slot (the
    // span since the last start, in days). Any other action, lower case included:
    // Exception "Accion inválida para la función Cronometro", slot unchanged.
    static zafiro::core::TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
    static void IniciarCronometro(uint8_t pByCronometro);                        // Cronometro "I"
    static zafiro::core::TDateTime GetTiempoCronometro(uint8_t pByCronometro);  // Cronometro "R"

    // Shifts the time of day of pTDTiempo (its date is dropped) by hours "H", minutes
    // "M", seconds "S" or milliseconds "L" (any case) in unsigned 16-bit components,
    // carrying upward only. Another unit changes nothing. A result of 24 hours or more,
    // also after a negative amount wrapped a component, raises EConvertError.
    static zafiro::core::TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad,
                                               zafiro::core::TDateTime pTDTiempo);

    // "<d>D:<h>H:<m>M:<s>S." of the span from start to end, each part truncated (no
    // rounding, milliseconds dropped); an end before the start gives negative parts.
    static QString TimeEllapsed(zafiro::core::TDateTime pDtHorInic, zafiro::core::TDateTime pDtHorFina);

    // ---------------------------------------------------------------------------------
    // Number and text formatting (UGnLibre_Numeros.cpp)
    //
    // Number texts follow the workstation's FormatSettings() (decimal separator) unless
    // an operation says otherwise.
    // ---------------------------------------------------------------------------------

    // To a multiple of 10^pSmPotenciaDiez, the power taken in single precision: positive
    // halves go up, negative numbers go toward zero (-1280 at power 2 gives -1200).
    static long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez);
    // To a multiple of pNumeroDeRedondeo in the given direction. A whole multiple, and
    // any negative quotient, is returned unchanged. A unit of 0 raises Exception.
    static long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                      TTipoRedondeo pTipoRedondeo);
    // Two decimals; for a positive number the hundredths go up when the thousandths
    // beyond them, rounded to one digit, reach 5 (12.3449 gives 12.35). Negative numbers
    // are rounded to two decimals with halves away from zero.
    static long double RedondearVenez(long double pExNumero);

    // FormatFloat with the mask, read back with StrToFloat: EConvertError when the mask
    // does not yield a plain number (thousands separators, literal text).
    static long double FormatearFloat(const QString& pStFormato, long double pExNumero);
    // FormatFloat of Value when EsNumero(Value), else of Default; never fails on Value.
    static QString FormatFloatDef(const QString& Format, const zafiro::core::Variant& Value, long double Default);
    // FloatToStr (15 significant digits), always with a period as decimal separator.
    static QString FStFormatearFlotante(long double PExValFlot);
    // Rounded to pSmDecimales decimals, halves away from zero: whole digits (no
    // thousands separators), pStSeparador, then exactly pSmDecimales digits. A negative
    // number gets a leading minus unless it rounds to zero; 0 or fewer decimals give the
    // whole part alone, without separator.
    static QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales);
    // FormatDateTime with the format lower-cased (quoted literals included).
    static QString FormatearFecha(zafiro::core::TDateTime pTDFecha, const QString& pStFormato);

    // Fills or cuts pStCadena to pSmLongitud characters. Filling: justification "D"
    // fills on the left, "I" on the right. Cutting: "D" keeps the leftmost characters,
    // "I" the rightmost. Any other letter (lower case included) gives an empty text.
    static QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                    QChar pChRelleno, QChar pChJustificacion);
    // Upper-case Spanish month name: full for "C", three letters for any other style;
    // empty outside 1..12.
    static QString NombreMes(int16_t pSmMes, QChar pChTipo);
    // Words separated by spaces (code 32 only), untrimmed; words blank once trimmed are
    // dropped.
    static TArrayPalabras SepararPalabras(const QString& pStFrase);

    // True iff the variant converts to a double (Variant::ToDouble); never raises.
    static bool EsNumero(const zafiro::core::Variant& pVrNumero);
    // True iff the variant converts to a date (Variant::ToDate); false on a variant
    // error, any other error reaches the caller.
    static bool EsFecha(const zafiro::core::Variant& pVrFecha);

    // Intersection of two ranges by the platform's variant ordering (numbers, dates or
    // texts); on equal bounds the second range's is taken. Empty intersection: two nulls.
    static TArrayVar IntersecRangNum(const zafiro::core::Variant& pVrRango1Izq,
                                     const zafiro::core::Variant& pVrRango1Der,
                                     const zafiro::core::Variant& pVrRango2Izq,
                                     const zafiro::core::Variant& pVrRango2Der);
};
