#pragma once
// Time limit of one client statement on SQLite: a progress handler that interrupts the
// statement once the deadline has passed, removed when the object goes. PostgreSQL
// enforces its own limit (statement_timeout), so there the object does nothing.
#include <QElapsedTimer>
#include <QSqlDatabase>

struct sqlite3;

namespace zafiro::server {

class TLimiteTiempo {
public:
    TLimiteTiempo(const QSqlDatabase& pDb, int pInLimiteMs);
    ~TLimiteTiempo();
    TLimiteTiempo(const TLimiteTiempo&) = delete;
    TLimiteTiempo& operator=(const TLimiteTiempo&) = delete;

    // True when the handler stopped the statement.
    bool Vencido() const { return FBoVencido; }

private:
    static int Revisar(void* pPtr);

    sqlite3* FHandle = nullptr;
    QElapsedTimer FReloj;
    qint64 FInLimiteMs = 0;
    bool FBoVencido = false;
};

} // namespace zafiro::server
