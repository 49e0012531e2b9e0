#pragma once
// The waits of a run: the tracker's polling interval and its pause after each remote
// poll, and the interval of the run's stall checks. Read from the section [Proceso] of
// zafiro.ini in the settings folder at each use; the keys exist so that tests can run
// the same code with short waits, and are not meant to be changed in production.
//
//   [Proceso]
//   IntervaloSondeoMs=10000      ; tracker timer
//   PausaSondeoMs=666            ; taken twice after each remote poll
//   IntervaloVigilanciaMs=10000  ; stall checks of the run's wait
//
// A missing, unreadable or non-positive value gives the default.
struct TIntervalosProceso {
    int InSondeoMs = 10000;
    int InPausaSondeoMs = 666;
    int InVigilanciaMs = 10000;
};

TIntervalosProceso IntervalosProceso();
