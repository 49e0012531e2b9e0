#pragma once
// The run through the real server: a zafiro-appserver "serve" process on a loopback
// port, one session started as the window does, and one client connection per batch
// (its own thread) that logs in with ProgramLogin and sends its batch with Procesar.
#include "bench/BenchCorrida.h"

#include <QString>

namespace zafiro::bench {

struct TOpcionesServidor {
    TOpcionesCorrida Corrida;  // database, batches, calendar (InSesion is the server's)
    QString StBinario;         // path of zafiro-appserver
    QString StUsuario;         // a user of the company with the program
    QString StClave;
};

// Peak memory is the server process's VmHWM. The session number the server handed out
// comes back in InSesion. Throws core::Exception.
TMedicionCorrida CorrerPorServidor(const TOpcionesServidor& pOpciones, int32_t& pInSesion);

} // namespace zafiro::bench
