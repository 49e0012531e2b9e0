#pragma once
// Time limit of one client statement, enforced from the server's side so that nothing the
// statement says can lift it:
//  - SQLite: a progress handler that interrupts the statement once the deadline passes;
//  - PostgreSQL: a timer thread that sends the backend a cancel request (the protocol's
//    cancel key, no privilege needed) once the deadline passes; a statement_timeout that
//    the client sets with set_config changes nothing.
// The limit runs from construction to destruction: keep the object alive while the
// statement executes and its rows are read.
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace zafiro::server {

class TLimiteTiempo {
public:
    TLimiteTiempo(const QSqlDatabase& pDb, int pInLimiteMs);
    ~TLimiteTiempo();
    TLimiteTiempo(const TLimiteTiempo&) = delete;
    TLimiteTiempo& operator=(const TLimiteTiempo&) = delete;

    // True when the limit stopped the statement.
    bool Vencido() const { return FBoVencido; }

private:
    static int Revisar(void* pPtr);
    void Vigilar(void* pCancelacion);

    sqlite3* FHandle = nullptr;
    QElapsedTimer FReloj;
    qint64 FInLimiteMs = 0;
    std::atomic<bool> FBoVencido{false};
    // PostgreSQL's timer
    std::mutex FMutex;
    std::condition_variable FFin;
    bool FBoTerminado = false;
    std::thread FVigia;
};

} // namespace zafiro::server
