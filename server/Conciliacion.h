#pragma once
// The closing reconciliation of a settlement run: marks listed, settled, left pending by
// cause, and the hours settled by kind. Each batch adds its own to the session's progress
// row (GN_RGPRO.DES_RGPR of the row 'P'), where the run reads it before it deletes the row.
//
// The row's text (docs/SERVER.md): "CONC" and blank-separated KEY=integer pairs,
//   L listed, S settled, SS no exit, SL over the limit, SO overlap, SR refused row,
//   SI invalid (no entry, exit before entry, no or unknown shift), SD held with its day,
//   EC shift in progress on the last day; HT, HO, HE, HN, HD the hours worked, ordinary,
//   overtime, night, Sunday and holiday, in milliseconds.
// L = S + the pending ones, always.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace zafiro::server {

// Why a mark stays pending. The order is the order of the reconciliation's columns.
enum class ECausaPendiente : int {
    SinSalida = 0, // no exit (logged)
    SobreLimite,   // longer than the limit (logged, held for review)
    Solapada,      // overlaps another mark of the employee (logged, held for review)
    Rechazada,     // the database refused its result row (logged)
    Invalida,      // no entry, exit before entry, no shift or an unknown one (logged)
    ConSuDia,      // sound, but another mark of its day is pending
    EnCurso,       // no exit on the period's last day: the shift may still run (not logged)
};
inline constexpr int kCausasPendientes = 7;

struct TConciliacion {
    int64_t InListadas = 0;
    int64_t InLiquidadas = 0;
    std::array<int64_t, kCausasPendientes> Pendientes{}; // indexed by ECausaPendiente
    // Hours settled, in milliseconds, so that batches add up exactly.
    int64_t MsTrabajadas = 0;
    int64_t MsOrdinarias = 0;
    int64_t MsExtras = 0;
    int64_t MsNocturnas = 0;
    int64_t MsDominicales = 0;

    int64_t TotalPendientes() const;
    // Pending marks that are held for review or refused: every cause but a shift in progress.
    int64_t Retenidas() const;
    void Sumar(const TConciliacion& pOtra);
    bool operator==(const TConciliacion&) const = default;

    // The row's text, at most 255 characters for any realistic run.
    QString Fila() const;
    // Reads a row's text; a text that is not a reconciliation (blank, another program's
    // description) reads as an empty reconciliation. Unknown keys are skipped.
    static TConciliacion DeFila(const QString& pStFila);
    // The table as a clerk reads it, one line per figure, in Spanish.
    QStringList Lineas() const;
};

} // namespace zafiro::server
