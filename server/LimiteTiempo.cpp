/*
 * Puts a deadline on one database statement: the constructor arms it and the destructor disarms
 * it. On PostgreSQL a thread sleeps on a condition variable and sends a cancel request if the wait
 * runs out; on SQLite the engine calls back every kPasos steps and a nonzero answer interrupts the
 * statement. A limit of zero or less arms nothing.
 */
#include "server/LimiteTiempo_p.h"

#include "server/AutorizadorSqlite_p.h"
#include "server/ConexionPg_p.h"

#include <chrono>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace zafiro::server {

namespace {
// Virtual machine steps between two looks at the clock: cheap, and frequent enough.
constexpr int kPasos = 4000;
} // namespace

TLimiteTiempo::TLimiteTiempo(const QSqlDatabase& pDb, int pInLimiteMs) : FInLimiteMs(pInLimiteMs)
{
    if (pInLimiteMs <= 0)
        return;
    if (PGconn* pg = ManejadorPg(pDb)) {
        if (PGcancel* cancelacion = PQgetCancel(pg))
            FVigia = std::thread([this, cancelacion] { Vigilar(cancelacion); });
        return;
    }
    FHandle = ManejadorSqlite(pDb);
    if (!FHandle)
        return;
    FReloj.start();
    sqlite3_progress_handler(FHandle, kPasos, &TLimiteTiempo::Revisar, this);
}

TLimiteTiempo::~TLimiteTiempo()
{
    if (FHandle)
        sqlite3_progress_handler(FHandle, 0, nullptr, nullptr);
    if (FVigia.joinable()) {
        {
            // The flag changes under the mutex, so the thread cannot miss it between testing it
            // and falling asleep.
            std::lock_guard<std::mutex> l(FMutex);
            FBoTerminado = true;
        }
        FFin.notify_all();
        FVigia.join();
    }
}

int TLimiteTiempo::Revisar(void* pPtr)
{
    auto* self = static_cast<TLimiteTiempo*>(pPtr);
    if (self->FReloj.elapsed() <= self->FInLimiteMs)
        return 0;
    self->FBoVencido = true;
    return 1;
}

void TLimiteTiempo::Vigilar(void* pCancelacion)
{
    auto* cancelacion = static_cast<PGcancel*>(pCancelacion);
    std::unique_lock<std::mutex> l(FMutex);
    if (!FFin.wait_for(l, std::chrono::milliseconds(FInLimiteMs), [this] { return FBoTerminado; })) {
        // Set before the cancel goes out, so it already holds when the statement's error arrives.
        FBoVencido = true;
        char error[256] = {};
        PQcancel(cancelacion, error, int(sizeof error));
    }
    l.unlock();
    PQfreeCancel(cancelacion);
}

} // namespace zafiro::server
