#pragma once
// The hour arithmetic of one time-clock mark, free of any database: worked, ordinary,
// overtime, night and Sunday hours between an entry and an exit.
//
// Instants are milliseconds since 30 December 1899 00:00 (the origin of TDateTime) in
// the wall-clock time the marks are recorded in; no time zone is applied.
#include "server/Liquidacion.h"

#include <cstdint>

namespace zafiro::server {

struct THorasLiquidadas {
    double DoTrabajadas = 0;  // exit − entry
    double DoOrdinarias = 0;  // up to the shift's ordinary hours
    double DoExtras = 0;      // worked beyond them
    double DoNocturnas = 0;   // overlap with the night window of every day touched
    double DoDominicales = 0; // part of the worked time that falls on a Sunday
};

inline constexpr int64_t MsPorDia = 86400000;
inline constexpr int64_t MsPorHora = 3600000;

// Rounds to the millisecond, as the stored texts carry it.
int64_t DateTimeAMs(core::TDateTime pDtValor);
// True when the day (days since 30 December 1899, any sign) is a Sunday.
bool EsDomingo(int64_t pInDia);

// Hours of a mark from pEntradaMs to pSalidaMs. pDoHorasTurno is the shift's ordinary
// hours; a negative value stands for "not given" and takes pOpciones.DoHorasTurnoDefecto.
// The night window runs from InNocheInicioMin to InNocheFinMin each day, across midnight
// when the start is later than the end; equal bounds mean no night hours.
// Requires pSalidaMs >= pEntradaMs; otherwise every figure is 0.
THorasLiquidadas CalcularHoras(int64_t pEntradaMs, int64_t pSalidaMs, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones);
THorasLiquidadas CalcularHoras(core::TDateTime pDtEntrada, core::TDateTime pDtSalida, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones);

} // namespace zafiro::server
