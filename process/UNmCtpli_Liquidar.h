#pragma once
// Liquidar, the pre-settlement run, as the main form's Accept calls it: clears the last
// run's log and registrations on the server, reads the list ordered by employee, cuts it
// into batches for the worker threads while the information window follows the walk,
// waits for the threads while the progress tab follows the server, and tells the outcome
// ("Proceso terminado Exitosamente." / "Proceso terminado con Errores." and the time).
//
// The form binds its controls and datasets in TEnlaceCorrida and calls Liquidar. The run
// works on what it took at its start: the company, the session and server of the logins,
// the dates and flags, the thread maximum and the list's rows (a copy, read once). Nothing
// the person or the host changes afterwards reaches a batch. Beyond the steps of the run:
//   - one run at a time: a call while one is in progress does nothing; Accept is
//     disabled while it lasts and enabled again at its end, whatever the end;
//   - polling starts with the run (the call that "Actualizar" makes);
//   - the list's statement is restored afterwards, so the ordering clause is never doubled;
//   - "Detener Proceso" in the information window stops the walk: no further batch is
//     started, the started ones are waited for, and the run ends "con Errores" with a
//     line naming the employees left unsent;
//   - the watchdog abandons only the batches that have not answered (their connections
//     aborted, a line naming them, "con Errores"); the answers already in are read as at
//     a normal end;
//   - the wait sleeps up to a few milliseconds between turns instead of spinning.
// Errors raised on this thread end the run after its clean-up and reach the caller.
// Thread: user-interface thread only.
#include "process/UNmCtpli_Lotes.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

class QLabel;
class QWidget;
class TDtmGnLibre;
namespace zafiro::suite {
class SClientDataSet;
class SDCOMConnection;
} // namespace zafiro::suite
namespace zafiro::ui {
class TGauge;
class TPageControl;
} // namespace zafiro::ui

struct TEnlaceCorrida {
    QWidget* Dueno = nullptr; // owner of the information window: the main form
    zafiro::suite::SDCOMConnection* DCOMCnction = nullptr;
    TDtmGnLibre* DtmGnLibre = nullptr;
    zafiro::suite::SClientDataSet* QryNmCtrre = nullptr;
    zafiro::suite::SClientDataSet* QryCountGnDloge = nullptr;
    zafiro::ui::TPageControl* pgeProceso = nullptr;
    QWidget* TbsGrdProgreso = nullptr;
    zafiro::ui::TGauge* GgePorProc = nullptr;
    QLabel* LblNomEmpl = nullptr;
    QLabel* LblEllapsed = nullptr;
    QLabel* LblItemActual = nullptr;
    QWidget* BitBtnAcepta = nullptr;
    QWidget* BitBtnErrores = nullptr;
    int16_t SmCodEmpr = 0;  // the current company
    int16_t SmMaxHilos = 0; // the thread maximum (1 to 20; 0: gSmMaxHilos as it stands)
    TDatosCorrida Datos;    // dates and flags of the data module, session and program
    // (employee, contract) pairs the person left out of the list: not sent.
    std::set<std::pair<double, QString>> Excluidos;
    // Called once the threads are done, before the outcome and the clean-up (which
    // deletes the session's progress row): what the batches left there can be read.
    std::function<void()> FnFinEspera;
    // Written by the run: the worker threads it has started so far, and, once they have
    // ended, how many got their batch's answer (whatever the run's end).
    int16_t SmHilosLanzados = 0;
    int16_t SmLotesTerminados = 0;
    // The walk over the list: its rows and its own time (the thread starts inside it, each
    // with its pause, left out), for a batch job that measures the run.
    int32_t InFilasRecorridas = 0;
    qint64 InRecorridoNs = 0;
};

// Caption of the run's message boxes.
inline const QString kTituloCorrida = QStringLiteral("Preliquidación de Tiempos");

void Liquidar(TEnlaceCorrida& pEnlace);
// True while a run is in progress.
bool CorridaEnCurso();
// What an unload, the window's close and the application's end do first: when a run is
// in progress, its threads are abandoned (their connections aborted) and the tracker is
// stopped and released; the run then unwinds at its next step without a message and
// without touching what its owner frees meanwhile. Nothing when no run is in progress.
void DetenerCorridaEnCurso();
