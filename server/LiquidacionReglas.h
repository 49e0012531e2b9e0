#pragma once
// The rules that decide, before anything is written, which marks of one employee and
// contract are settled and with what hours, and why the others stay pending. Free of any
// database, so that the rules can be checked case by case (docs/SERVER.md states them).
#include "server/Conciliacion.h"
#include "server/LiquidacionHoras.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zafiro::server {

// A pending mark of the employee and contract, listed by the run.
struct TMarcaRegla {
    int32_t InId = 0;                     // RMT_CTRR
    int64_t InDiaSist = 0;                // day of FEC_SIST
    std::optional<int64_t> Entrada;       // milliseconds since 30 December 1899
    std::optional<int64_t> Salida;
    QString StTurno;                      // the shift's code, for the messages
    std::optional<double> DoHorasTurno;   // the shift's ordinary hours; none: HorasTurno
    QString StFaltaTurno;                 // the shift's fault (none, unknown); empty when sound
};

// Another mark of the same employee that this settlement does not decide: one already
// settled, or one pending under another contract (or outside the period). Only marks with
// an entry and an exit not before it. Any of them holds a mark it overlaps; a settled one
// of the same contract also counts in its day's ordinary hours.
struct TMarcaVecina {
    int32_t InId = 0;
    int64_t Entrada = 0;
    int64_t Salida = 0;
    QString StNroCont;                  // its contract, for the messages
    bool BoOtroContrato = false;
    bool BoLiquidada = false;
    // Settled marks of the same contract: the ordinary hours they were settled with, and
    // their shift's hours (none: HorasTurno, as for a shift that gives no valid hours).
    int64_t InOrdinarioMs = 0;
    std::optional<double> DoHorasTurno;
};

struct TDecisionMarca {
    bool BoLiquidar = false;
    ECausaPendiente Causa = ECausaPendiente::Invalida; // when not settled
    QString StMotivo;                                  // the logged reason; empty when nothing is logged
    int64_t InDia = 0;                                 // the day the mark belongs to: that of its entry
    THorasLiquidadas Horas;                            // when settled
};

struct TReglasLiquidacion {
    TOpcionesLiquidacion Opciones;
    TFestivos Festivos;
    int64_t InUltimoDia = 0;  // day number of the period's end
    bool BoValFecFina = true; // a mark without exit on the last day is an error, not a shift in progress
};

// One decision per mark of pMarcas, in the order given. A day (per the entry) is settled
// whole or not at all: one pending mark keeps its day's other marks pending as well. The
// day's ordinary hours (of the shift of its first mark, settled ones included) apply
// once: what its settled marks already took is spent, the rest goes to its marks in order
// of entry, and beyond it is overtime. Marks that overlap one another, or any of
// pVecinas, are held.
std::vector<TDecisionMarca> AplicarReglas(const std::vector<TMarcaRegla>& pMarcas, const TReglasLiquidacion& pReglas,
                                          const std::vector<TMarcaVecina>& pVecinas = {});

// True when a shift's ordinary hours are possible: above 0 and at most 24.
bool HorasDeTurnoValidas(double pDoHoras);

// "HH:MM" of a length in milliseconds (hours may pass 24), with ":SS" when it is not a
// whole number of minutes and ",mmm" when it is not a whole number of seconds.
QString TextoDuracion(int64_t pInMs);

} // namespace zafiro::server
