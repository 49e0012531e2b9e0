#pragma once
// The floor of the settlement: the same work as the engine, under the same rules (days
// settled whole, ordinary hours once per day counting the day's settled marks, holidays,
// marks held for review: too long, overlapping any mark of the employee, settled or under
// another contract, or with a shift of impossible hours) — results of
// every settleable mark, the marks claimed, a log row for every mark that cannot be
// settled, the progress row — done by a handful of set-based statements straight in the
// database, in one transaction, with the default settings.
#include <QSqlDatabase>
#include <cstdint>
#include <optional>
#include <utility>

namespace zafiro::bench {

struct TParametrosPiso {
    int32_t InSesion = 0;
    bool BoActCalendario = false;
    bool BoValFecFina = true;
    // Only the employees from first to second (a batch of the run); the progress row is
    // then added to, as the run's batches do.
    std::optional<std::pair<double, double>> Empleados;
};

// Throws core::EDatabaseError (after rolling back).
void LiquidarEnBloque(QSqlDatabase& pDb, const TParametrosPiso& pParams);

} // namespace zafiro::bench
