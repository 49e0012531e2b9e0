#pragma once
// The rules that decide, before anything is written, which marks of one employee and
// contract are settled and with what hours, and why the others stay pending. Free of any
// database, so that the rules can be checked case by case.
#include "server/Conciliacion.h"
#include "server/LiquidacionHoras.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zafiro::server {

struct TMarcaRegla {
    int32_t InId = 0;                 // RMT_CTRR
    int64_t InDiaSist = 0;            // day of FEC_SIST
    std::optional<int64_t> Entrada;   // milliseconds since 30 December 1899
    std::optional<int64_t> Salida;
    double DoHorasTurno = -1;         // the shift's ordinary hours; below 0: not given
    QString StFaltaTurno;             // the shift's fault (none, unknown); empty when sound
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

// One decision per mark, in the order given. A day (per the entry) is settled whole or
// not at all: one pending mark keeps its day's other marks pending as well. The shift's
// ordinary hours (those of the day's first mark) apply once per day, to the marks in
// order of entry; the rest is overtime.
std::vector<TDecisionMarca> AplicarReglas(const std::vector<TMarcaRegla>& pMarcas, const TReglasLiquidacion& pReglas);

// "HH:MM" of a length in milliseconds (hours may pass 24).
QString TextoDuracion(int64_t pInMs);

} // namespace zafiro::server
