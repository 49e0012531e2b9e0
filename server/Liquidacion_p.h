#pragma once
// Internals shared by the settlement engine's files: statement execution that keeps the
// driver's error code, the transaction of one unit of work with its retries, and the
// in-process writer lock of SQLite files.
#include "platform/core/Exceptions.h"
#include "server/Liquidacion.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct sqlite3;

namespace zafiro::server::liquidacion {

// A failed statement, with the driver's native code: the SQLite result code as text,
// or the SQLSTATE on PostgreSQL.
class EErrorSql : public core::EDatabaseError {
public:
    EErrorSql(const QString& pStMensaje, QString pStCodigo)
        : core::EDatabaseError(pStMensaje), FStCodigo(std::move(pStCodigo)) {}
    const QString& Codigo() const { return FStCodigo; }

private:
    QString FStCodigo;
};

// Prepares once; throws EErrorSql.
void Preparar(QSqlQuery& pQuery, const QString& pStSql);
void Ejecutar(QSqlQuery& pQuery);
void Ejecutar(QSqlDatabase& pDb, const QString& pStSql);

// True when the failure comes from another writer (busy or locked file, deadlock,
// serialisation failure) and the same work may simply be tried again.
bool EsReintentable(const EErrorSql& pError, bool pBoSqlite);

// Serialises the write transactions of this process on one SQLite file. SQLite admits
// one writer at a time anyway; waiting here instead of in SQLite's busy handler, which
// polls with sleeps, hands the file over as soon as it is free. A no-op on PostgreSQL.
class TBloqueoEscritura {
public:
    explicit TBloqueoEscritura(const QSqlDatabase& pDb);
    ~TBloqueoEscritura();
    TBloqueoEscritura(const TBloqueoEscritura&) = delete;
    TBloqueoEscritura& operator=(const TBloqueoEscritura&) = delete;

private:
    std::shared_ptr<std::mutex> FMutex;
};

// Runs pFnTrabajo inside one write transaction (BEGIN IMMEDIATE on SQLite, so that a
// reader never has to upgrade and deadlock), committing on return and rolling back on an
// exception. Work that fails because of another writer is tried again, a few times, with
// a growing pause; any other failure, or the last one, reaches the caller after the
// rollback. pTiempos, when given, adds up where the time went.
void EnTransaccion(QSqlDatabase& pDb, const std::function<void()>& pFnTrabajo, TTiemposLote* pTiempos = nullptr);

// SQLite checkpoints the WAL in the commit that takes it past its limit, while that
// transaction still holds the file's one writer, so every other batch waits for the copy
// and its sync. For as long as this object lives, the connection's own automatic
// checkpoint is off and Despues() runs a passive one, meant for after the writer has been
// handed on (EnTransaccion has returned). A no-op on PostgreSQL.
class TPuntoDeControl {
public:
    explicit TPuntoDeControl(const QSqlDatabase& pDb);
    ~TPuntoDeControl();
    TPuntoDeControl(const TPuntoDeControl&) = delete;
    TPuntoDeControl& operator=(const TPuntoDeControl&) = delete;

    void Despues();

private:
    ::sqlite3* FHandle = nullptr;
    int FInLimite = 0;  // the connection's automatic limit, in pages, restored at the end
    int FInPaginas = 0; // the WAL's length after this connection's last commit
};

// Prepared statements whose text depends on a row count (multi-row inserts, IN lists),
// kept per count so that each text is prepared once per batch.
class TCacheSentencias {
public:
    using TFnTexto = std::function<QString(int)>;
    TCacheSentencias(QSqlDatabase& pDb, TFnTexto pFnTexto) : FDb(pDb), FFnTexto(std::move(pFnTexto)) {}
    QSqlQuery& Para(int pInFilas);

private:
    QSqlDatabase& FDb;
    TFnTexto FFnTexto;
    std::map<int, std::unique_ptr<QSqlQuery>> FSentencias;
};

// "(?, ?, ?)" repeated pInFilas times, separated by commas.
QString Marcadores(int pInFilas, int pInColumnas, const QString& pStPrefijo = QString(), const QString& pStSufijo = QString());

// The session's progress row in GN_RGPRO (key: company, session, user, program and the
// fixed RES_RGPR below). Every statement is atomic on its own, so batches of one run may
// call these at the same time from their own connections; the caller owns the transaction.
class TRegistroProgreso {
public:
    static constexpr const char* kStClave = "P";

    TRegistroProgreso(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams);
    // Creates the row (NRO_REGI 0, NUM_RGPR 0) unless it exists.
    void Asegurar(core::TDateTime pDtAhora);
    // NUM_RGPR += pDoCantidad.
    void SumarLote(double pDoCantidad, core::TDateTime pDtAhora);
    // NRO_REGI += 1 when pBoCuenta (an employee's last contract of the batch: the client
    // counts employees, not contracts); COD_EMPL/NOM_EMPL := the employee (name from
    // BI_EMPLE); FEC_RGPR := now.
    void AvanzarEmpleado(double pDoCodEmpl, core::TDateTime pDtAhora, bool pBoCuenta = true);
    // Adds a batch's reconciliation to the one in DES_RGPR and returns the sum. The row is
    // locked while it is read, so that batches finishing together add up.
    TConciliacion SumarConciliacion(const TConciliacion& pLote, core::TDateTime pDtAhora);

private:
    void Clave(QSqlQuery& pQuery);

    QSqlDatabase& FDb;
    const TParametrosLiquidacion& FParams;
    QSqlQuery FQryAsegurar;
    QSqlQuery FQrySumar;
    QSqlQuery FQryAvanzar;
};

// A savepoint inside the caller's transaction: released when the work returns, rolled
// back to (and released) when it throws; the exception goes on.
void EnPuntoDeGuardado(QSqlDatabase& pDb, const QString& pStNombre, const std::function<void()>& pFnTrabajo);

} // namespace zafiro::server::liquidacion
