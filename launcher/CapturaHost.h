#pragma once
// The pictures of the window for the documentation.
//
// zafiro-host --screenshot FILE lists the employees through the window's query-by-example
// button (every condition empty), saves the window as a PNG once the list is shown, and
// ends the event loop. With --batch --ventana, GuardarCaptura keeps the window as the run
// left it (its outcome on the progress tab) once the job is done.
#include <QString>

class QWidget;

// Schedules it on the running event loop. The window is sized as a maximised window on
// a 1366×768 screen.
void ProgramarCaptura(QWidget* pForma, const QString& pStArchivo);
// Saves the window now, at the same size; prints where (or that it could not).
bool GuardarCaptura(QWidget* pForma, const QString& pStArchivo);
