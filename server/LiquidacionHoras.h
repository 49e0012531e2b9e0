#pragma once
// The hour arithmetic of one time-clock mark, free of any database: worked, ordinary,
// overtime, night and Sunday (or holiday) hours between an entry and an exit.
//
// Instants are milliseconds since 30 December 1899 00:00 (the origin of TDateTime) in
// the wall-clock time the marks are recorded in; no time zone is applied.
#include "server/Liquidacion.h"

#include <cstdint>
#include <set>

namespace zafiro::server {

struct THorasLiquidadas {
    double DoTrabajadas = 0;  // exit − entry
    double DoOrdinarias = 0;  // up to the shift's ordinary hours
    double DoExtras = 0;      // worked beyond them
    double DoNocturnas = 0;   // overlap with the night window of every day touched
    double DoDominicales = 0; // part of the worked time that falls on a Sunday or a holiday
};

// Holidays of the company, as day numbers (days since 30 December 1899).
using TFestivos = std::set<int64_t>;

inline constexpr int64_t MsPorDia = 86400000;
inline constexpr int64_t MsPorHora = 3600000;

// Rounds to the millisecond, as the stored texts carry it.
int64_t DateTimeAMs(core::TDateTime pDtValor);
// The inverse of DateTimeAMs.
core::TDateTime MsADateTime(int64_t pInMs);
// True when the day (days since 30 December 1899, any sign) is a Sunday.
bool EsDomingo(int64_t pInDia);

// Hours of a mark from pEntradaMs to pSalidaMs. pDoHorasTurno is the shift's ordinary
// hours; a negative value stands for "not given" and takes pOpciones.DoHorasTurnoDefecto.
// The night window runs from InNocheInicioMin to InNocheFinMin each day, across midnight
// when the start is later than the end; equal bounds mean no night hours.
// A day that is a Sunday and a holiday counts once. pFestivos may be null (no holidays).
// Requires pSalidaMs >= pEntradaMs; otherwise every figure is 0.
THorasLiquidadas CalcularHoras(int64_t pEntradaMs, int64_t pSalidaMs, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos = nullptr);
THorasLiquidadas CalcularHoras(core::TDateTime pDtEntrada, core::TDateTime pDtSalida, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos = nullptr);
// The same with the ordinary hours still open on the mark's day, in milliseconds: the
// day's first marks use up the shift's ordinary hours and the rest is overtime.
THorasLiquidadas CalcularHorasConDisponible(int64_t pEntradaMs, int64_t pSalidaMs, int64_t pInOrdinarioMs,
                                            const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos);
// The shift's ordinary hours in milliseconds (the default when not given).
int64_t OrdinarioDelTurnoMs(double pDoHorasTurno, const TOpcionesLiquidacion& pOpciones);
// Day number of an instant (floor division, any sign).
int64_t DiaDeMs(int64_t pInMs);

} // namespace zafiro::server
