#include "server/LimiteTiempo_p.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace zafiro::server {

namespace {
// Virtual machine steps between two looks at the clock: cheap, and frequent enough.
constexpr int kPasos = 4000;
} // namespace

TLimiteTiempo::TLimiteTiempo(const QSqlDatabase& pDb, int pInLimiteMs) : FInLimiteMs(pInLimiteMs)
{
    if (pInLimiteMs <= 0 || !pDb.driver() || pDb.driver()->dbmsType() != QSqlDriver::SQLite)
        return;
    const QVariant h = pDb.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    FHandle = *static_cast<sqlite3* const*>(h.constData());
    if (!FHandle)
        return;
    FReloj.start();
    sqlite3_progress_handler(FHandle, kPasos, &TLimiteTiempo::Revisar, this);
}

TLimiteTiempo::~TLimiteTiempo()
{
    if (FHandle)
        sqlite3_progress_handler(FHandle, 0, nullptr, nullptr);
}

int TLimiteTiempo::Revisar(void* pPtr)
{
    auto* self = static_cast<TLimiteTiempo*>(pPtr);
    if (self->FReloj.elapsed() <= self->FInLimiteMs)
        return 0;
    self->FBoVencido = true;
    return 1;
}

} // namespace zafiro::server
