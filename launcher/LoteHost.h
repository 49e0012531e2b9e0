#pragma once
// Batch mode of zafiro-host: drives the module's main form without a person, for a night
// job or a machine without a display.
//
// TLoteHost is made before the module is loaded: from then on every dialog, the load's
// own included (a refused login), is answered with its default button and printed with
// its caption. After the load, MotivoSinIniciar() tells whether the load refused; then
// Correr() sets the dates (and the work-group filter), lists every employee with pending
// marks, presses Accept and, while the run lasts, prints a progress line whenever the
// information window or the progress tab change and at least every 5 s (done, total,
// rate, time left); then the outcome and the reconciliation the run left on the form,
// and, for a run that ended with errors, the error report's files in the output folder.
// With BoMedir it then prints what a benchmark needs, as "Medición: clave=valor ..."
// lines: the threads started, the tracker's polls, the listing's time, the wait (from
// the hand-over message to the closing one) and this thread's CPU time during it, and
// the most top-level windows seen visible at once.
//
// Exit statuses (kLote*): 0 the run ended cleanly, or there was nothing pending; 1 it
// ended with errors; 2 it could not start (options, login, connection, listing); 3 it
// was interrupted after batches had been handed out (the server went away): run it again.
//
// The host knows the module only by its exports, so the form is driven through its
// controls and properties (process/PropiedadesLote.h), found by their names.
// Thread: user-interface thread.
#include "launcher/OpcionesLote.h"

#include <QString>
#include <memory>

class QTextStream;
class QWidget;
namespace zafiro::ui {
class TDialogRecorder;
class TDialogServiceGuard;
} // namespace zafiro::ui

enum : int { kLoteExito = 0, kLoteErrores = 1, kLoteSinIniciar = 2, kLoteInterrumpido = 3 };

class TLoteHost {
public:
    TLoteHost(TOpcionesLote pOpciones, QTextStream& pOut);
    ~TLoteHost();
    TLoteHost(const TLoteHost&) = delete;
    TLoteHost& operator=(const TLoteHost&) = delete;

    // The text of the first error shown so far (the load's refusal), or empty.
    QString MotivoSinIniciar() const;
    // Prints why the job could not start and returns kLoteSinIniciar.
    int SinIniciar(const QString& pStMotivo);
    int Correr(QWidget& pForma);

private:
    struct TEstado;
    std::unique_ptr<TEstado> const d;
};

// "Avance: 12 de 40 empleados (30 %), 4.0 empleados/s, faltan unos 7 s" (no rate nor
// estimate before the first one); pDoSegundos is the time since the count began.
// pStQue names what is counted ("empleados", "filas").
QString LineaDeAvance(int pInHechos, int pInTotal, double pDoSegundos, const QString& pStLema = QStringLiteral("Avance"),
                      const QString& pStQue = QStringLiteral("empleados"));
