#pragma once
// The settlement engine: settles the time-clock marks of a batch of employees.
// Called by the Procesar method once it has checked the batch and run the batch
// statement; it never sees client SQL.
//
// Thread: runs on the session's thread with that thread's connection. Several batches
// of one run settle at once on separate connections; the engine's guards make that safe.
#include "platform/core/DateTime.h"
#include "server/Conciliacion.h"

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

namespace zafiro::server {

struct TParametrosLiquidacion {
    int16_t SmCodEmpr = 0;      // the session's company
    int32_t InSessionID = 0;    // RMT_LOGP of the log rows, RMT_IPRO of the progress row
    QString StCodUsua;          // the session's user
    QString StCodProg;          // program code of the batch
    core::TDateTime DtFecInic;  // period start (date)
    core::TDateTime DtFecFina;  // period end (date)
    core::TDateTime DtFecPago;  // payment date
    bool BoActCalendario = false;
    bool BoValFecFina = true;
    bool BoVerErrores = true;
    int16_t SmLote = 0;         // batch number, 1..20
    double DoCantidad = 0;      // employees in the batch as the client counted them
};

struct TEmpleadoLote {
    double DoCodEmpl = 0;
    QString StNroCont;
};

// Where a batch's time went, for the server's log.
struct TTiemposLote {
    int64_t NsEsperaEscritor = 0; // waiting for the file's one writer (SQLite)
    int64_t NsTransacciones = 0;  // inside the write transactions, commits included
    int64_t NsConfirmaciones = 0; // the commits alone
    int InTransacciones = 0;
};

struct TResultadoLote {
    int32_t InResultado = 0; // 0 clean, 2 some marks not settled, 1 the batch failed
    QString StMensaje;
    TConciliacion Lote;      // this batch's reconciliation
    TConciliacion Sesion;    // the session's so far, as the progress row now holds it
    TTiemposLote Tiempos;
};

struct TOpcionesLiquidacion {
    int InNocheInicioMin = 19 * 60; // night window start, minutes after midnight
    int InNocheFinMin = 6 * 60;     // night window end (next morning)
    double DoHorasTurnoDefecto = 8.0;
    double DoHorasMaximasMarca = 16.0; // a longer mark is held for review
};

// A dry run: while an object of this class lives, every write transaction of the
// settlement on the calling thread ends in a rollback instead of its commit, so a batch
// is settled, logged and reconciled as usual and leaves the database as it found it
// (no mark claimed, no result, no log, no progress row). Not nested.
class TSimulacionLiquidacion {
public:
    TSimulacionLiquidacion();
    ~TSimulacionLiquidacion();
    TSimulacionLiquidacion(const TSimulacionLiquidacion&) = delete;
    TSimulacionLiquidacion& operator=(const TSimulacionLiquidacion&) = delete;
    static bool Activa();
};

// Adds the batch's count to the session's progress row (NUM_RGPR), creating the row
// when it is the first batch to arrive. Throws core::EDatabaseError.
void RegistrarLote(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams);

// Settles each employee and contract in order, one transaction each, and adds the batch's
// reconciliation to the progress row. Never throws for a single mark's or employee's
// trouble (it is logged and reported in the result); throws core::EDatabaseError only
// when the database itself fails in a way that ends the batch.
TResultadoLote LiquidarLote(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams,
                            const std::vector<TEmpleadoLote>& pEmpleados, const TOpcionesLiquidacion& pOpciones);

} // namespace zafiro::server
