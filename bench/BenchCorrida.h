#pragma once
// The settlement as a run sends it: the list of employees cut into batches, each batch
// statement written as the client writes it, and every batch settled by its own session
// (a thread with its own connection) at the same time.
#include "server/Liquidacion.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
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

// What one batch of a timed run left.
struct TSalidaLote {
    int32_t InResultado = 1;
    QString StMensaje;
    int InEmpleados = 0;
};
// A batch ready to go: runs on its worker's thread once released. Throws core::Exception.
using TLoteListo = std::function<TSalidaLote()>;

// Times pInLotes batches released at once. pPreparar(i) runs on batch i's own thread
// before the clock starts (connecting, logging in) and returns what that thread runs when
// released; the clock stops when the last batch ends. pInPid: the process whose peak
// memory is reported. Throws core::Exception naming the first batch that failed.
TMedicionCorrida MedirLotes(size_t pInLotes, const std::function<TLoteListo(size_t)>& pPreparar, qint64 pInPid);

// The batch statement as the client writes it: the list statement restricted to the
// batch's employee and contract pairs, ordered by employee.
QString SentenciaLote(const std::vector<server::TEmpleadoLote>& pEmpleados);

// The client's part: lists the employees and cuts them into the run's batches, in list
// order. Throws core::Exception.
std::vector<std::vector<server::TEmpleadoLote>> LotesDeEmpleados(const TOpcionesCorrida& pOpciones);

// The same, with one statement per batch. Throws core::Exception.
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
