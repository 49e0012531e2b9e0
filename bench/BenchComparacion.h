#pragma once
// What a settlement left in the database, summed, so that two ways of settling the same
// marks can be shown to have done the same work.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>

namespace zafiro::bench {

struct TTotales {
    int InResultados = 0;  // NM_PRELI rows of the session
    int InLiquidadas = 0;  // marks turned to settled
    int InLog = 0;         // GN_DLOGE rows of the session
    int InNroRegi = 0;     // employees counted in the progress row
    int InCalendario = 0;  // NM_CALTU rows written by the session's user
    int InPendientes = 0;  // marks of the period still pending
    QString StConciliacion; // the progress row's reconciliation (the floor writes none)
    double DoTrabajadas = 0, DoOrdinarias = 0, DoExtras = 0, DoNocturnas = 0, DoDominicales = 0;

    // True when both hold the same counts and hours (to a millisecond per mark).
    bool Iguales(const TTotales& pOtro) const;
    // True when the reconciliation the run left in the progress row says what the tables
    // hold: as many settled as results, as many pending as are left, the same hours.
    bool ConciliacionCuadra() const;
    QString Texto() const;
};

// Throws core::EDatabaseError.
TTotales Totales(QSqlDatabase& pDb, int32_t pInSesion);

// Undoes a session's settlement: its results, log and progress rows removed, its marks
// pending again, the calendar emptied. Throws core::EDatabaseError.
void Deshacer(QSqlDatabase& pDb, int32_t pInSesion);

} // namespace zafiro::bench
