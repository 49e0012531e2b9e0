#pragma once
// The run through the real server: a zafiro-appserver "serve" process on a loopback
// port, one session started as the window does, and one client connection per batch
// (its own thread) that logs in with ProgramLogin and sends its batch with Procesar.
#include "bench/BenchCorrida.h"

#include <QProcess>
#include <QString>

namespace zafiro::bench {

// A zafiro-appserver "serve" process on the database, listening on a free loopback
// port; stopped with SIGTERM when it goes out of scope. Throws core::Exception when it
// does not start listening.
class TServidor {
public:
    TServidor(const QString& pStBinario, const QString& pStUbicacion);
    ~TServidor();
    TServidor(const TServidor&) = delete;
    TServidor& operator=(const TServidor&) = delete;

    const QString& Endpoint() const { return FStEndpoint; } // tcp://127.0.0.1:<port>
    int Puerto() const;
    qint64 Pid() const { return FProceso.processId(); }

private:
    QProcess FProceso;
    QString FStEndpoint;
};

struct TOpcionesServidor {
    TOpcionesCorrida Corrida;  // database, batches, calendar (InSesion is the server's)
    QString StBinario;         // path of zafiro-appserver
    QString StUsuario;         // a user of the company with the program
    QString StClave;
    int InServidores = 1;      // serve processes on the database, reached in turn (one Endpoint listing all)
};

// Peak memory is the server process's VmHWM (the largest one's with several). The session number the server handed out
// comes back in InSesion. Throws core::Exception.
TMedicionCorrida CorrerPorServidor(const TOpcionesServidor& pOpciones, int32_t& pInSesion);

} // namespace zafiro::bench
