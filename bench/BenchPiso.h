#pragma once
// The floor of the settlement: the same work as the engine — results of every settleable
// mark, the marks claimed, a log row for every mark that cannot be settled, the progress
// row — done by a handful of set-based statements straight in the database, in one
// transaction.
#include <QSqlDatabase>
#include <cstdint>

namespace zafiro::bench {

struct TParametrosPiso {
    int32_t InSesion = 0;
    bool BoActCalendario = false;
};

// Throws core::EDatabaseError (after rolling back).
void LiquidarEnBloque(QSqlDatabase& pDb, const TParametrosPiso& pParams);

} // namespace zafiro::bench
