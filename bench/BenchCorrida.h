#pragma once
// The settlement as a run sends it: the list of employees cut into batches, each batch
// statement written as the client writes it, and every batch settled by its own session
// (a thread with its own connection) at the same time.
#include "server/Liquidacion.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace zafiro::bench {

struct TOpcionesCorrida {
    QString StUbicacion;   // the database, as server::OpenDatabase takes it
    int32_t InSesion = 0;  // the run's session number
    int InLotes = 20;
    bool BoActCalendario = false;
};

struct TMedicionCorrida {
    double DoSegundos = 0;      // from the release of the batches until the last one ended
    qint64 InPicoMemoriaKb = 0; // VmHWM of the process that settled
    int InEmpleados = 0;
    std::vector<int32_t> Resultados;
    QStringList SlMensajes;     // non-empty messages of the batches
};

// The batch statement as the client writes it: the list statement restricted to the
// batch's employee and contract pairs, ordered by employee.
QString SentenciaLote(const std::vector<server::TEmpleadoLote>& pEmpleados);

// The client's part: lists the employees and writes one statement per batch.
// Throws core::Exception.
std::vector<QString> SentenciasDeLotes(const TOpcionesCorrida& pOpciones);

// Lists, cuts and settles in this process. Throws core::Exception.
TMedicionCorrida CorrerEnEsteProceso(const TOpcionesCorrida& pOpciones);

// The same in a child process (this executable with --corrida), so that its peak
// memory is that of the settling process alone. Throws core::Exception.
TMedicionCorrida CorrerEnOtroProceso(const TOpcionesCorrida& pOpciones);

// The child's side: parses the arguments after --corrida, runs, prints the measurement
// on stdout. Returns the exit code.
int MainCorrida(const QStringList& pArgs);

// VmHWM of a process from /proc/<pid>/status, in kB; 0 when unknown.
qint64 PicoMemoriaKb(qint64 pInPid);

} // namespace zafiro::bench
