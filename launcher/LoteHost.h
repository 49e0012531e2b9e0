#pragma once
// Batch mode of zafiro-host: drives the module's main form without a person, for a night
// job or a machine without a display. In this order it sets the dates (and the work-group
// filter), lists every employee with pending marks, presses Accept, answers every dialog
// with its default button and prints its caption and text, prints a progress line
// whenever the progress tab's labels change (done, total, throughput, time left), prints
// the outcome and the server's closing reconciliation and, for a run that ended with
// errors, exports the error report into the output folder and prints the files' paths.
// With BoMedir it then prints what a benchmark needs, as "Medición: clave=valor ..."
// lines: the threads started, the tracker's polls, the listing's time, the wait (from
// the hand-over message to the closing one) and this thread's CPU time during it.
//
// The host knows the module only by its exports, so the form is driven through its
// controls, found by their component names, as a person would find them.
// Thread: user-interface thread.
#include <QString>
#include <QStringList>

class QTextStream;
class QWidget;

struct TOpcionesLote {
    QString StDesde, StHasta, StPago; // as the workstation writes dates; empty: the form's own
    bool BoFiltroGrupo = false;
    int InHilos = 0;                  // 0: the program's own maximum
    QString StSalida;                 // folder of the error report; empty: the current folder
    bool BoMedir = false;
};

// Exit status of a batch run.
enum : int { kLoteExito = 0, kLoteErrores = 1, kLoteSinIniciar = 2 };

// The batch options from the host's (already parsed) values; core::Exception in Spanish
// for a thread count that is not a number from 1 to 20.
TOpcionesLote OpcionesLote(const QString& pStDesde, const QString& pStHasta, const QString& pStPago, bool pBoFiltroGrupo,
                           const QString& pStHilos, const QString& pStSalida, bool pBoMedir = false);

int CorrerLote(QWidget& pForma, const TOpcionesLote& pOpciones, QTextStream& pOut);

// "Avance: 12 de 40 empleados (30 %), 4.0 empleados/s, faltan unos 7 s" (no rate nor
// estimate before the first employee); pDoSegundos is the time since Accept.
QString LineaDeAvance(int pInHechos, int pInTotal, double pDoSegundos);
