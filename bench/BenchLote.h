#pragma once
// The whole run in batch mode: `zafiro-host --batch --medir` with the real module, as a
// child process, against its own zafiro-appserver process on the benchmark's database,
// on the same marks made pending again. The host's own figures (threads started,
// tracker polls, the wait and its CPU time on the user-interface thread) come from its
// "Medición:" lines; the wall time and the peak memory from the child's whole life
// (spawn to exit, wait4's rusage).
#include "bench/BenchComparacion.h"

#include <QSqlDatabase>
#include <algorithm>
#include <QString>
#include <QStringList>

namespace zafiro::bench {

struct TInforme;

inline constexpr int kHilosLote = 20;
// The run's own pauses: each thread start, and each poll of the tracker (2 × 666 ms).
inline constexpr double kPausaHiloS = 0.5;
inline constexpr double kPausaSondeoS = 1.332;
inline constexpr double kRazonLoteObjetivo = 1.2;    // batch mode, nothing shown
inline constexpr double kRazonVentanaObjetivo = 1.3;  // --ventana, the windows shown
inline constexpr double kRecorridoFilaObjetivoUs = 50; // --ventana: the walk, a row
inline constexpr double kCpuEsperaObjetivo = 0.02; // of the wait
inline constexpr double kMemoriaLoteObjetivoMb = 150.0;

struct TMedicionLote {
    bool BoHecha = false;  // false: no zafiro-host next to the benchmark, or not asked for
    bool BoVentana = false; // with --ventana: the form and the information window shown
    int InSalida = -1;     // the host's exit status
    double DoSegundos = 0; // from the spawn to the exit
    // Instants on the benchmark's clock since the spawn, when the host's lines arrived.
    double DoPeriodo = 0;  // "Periodo:": started, module loaded, session open, dates set
    double DoEntrega = 0;  // the hand-over message: the listing, the clearing and the walk are behind
    double DoCierre = 0;   // the closing message
    // The host's own figures.
    double DoLista = 0;       // the listing of every employee
    double DoEspera = 0;      // from the hand-over message to the closing one
    double DoCpuUiEspera = 0; // CPU time of the user-interface thread in that span
    int InHilos = 0;
    double DoRecorrido = 0;   // the walk over the list, its thread starts left out (the host's own figure)
    int InFilas = 0;          // the list's rows it walked
    int InSondeos = 0;
    QString StConciliacion;   // the progress row's text, as the run read it before its clean-up
    // The child's whole life, from wait4.
    qint64 InPicoKb = 0;      // ru_maxrss
    double DoCpuTotal = 0;    // user + system, all its threads
    TTotales Totales;         // what the tables hold after it (the progress row is gone)
    QStringList SlSalida;     // its output, for the log when it fails

    double Pausas() const { return InHilos * kPausaHiloS + InSondeos * kPausaSondeoS; }
    double RecorridoFilaUs() const { return InFilas > 0 ? DoRecorrido * 1e6 / InFilas : 0; }
    double Resto() const { return DoSegundos - Pausas(); }
    double PicoMb() const { return double(InPicoKb) / 1024.0; }
    double CpuEspera() const { return DoEspera > 0 ? DoCpuUiEspera / DoEspera : 0; }
};

struct TOpcionesLoteHost {
    QString StHost;       // path of zafiro-host (libZNmCtpli.so beside it)
    QString StServidor;   // path of zafiro-appserver
    QString StUbicacion;  // the database, as the server's --db takes it
    QString StUsuario;
    QString StClave;
    bool BoVentana = false; // --ventana: a person who watches, offscreen without a display
};

// Runs the host on the pending marks of the benchmark's period and reads back what it
// settled. Throws core::Exception when the host cannot start or prints no measurement.
TMedicionLote CorrerLoteHost(QSqlDatabase& pDb, const TOpcionesLoteHost& pOpciones);

// The session the host's run settled under: the only one with results once the earlier
// settlements were undone. 0 when none. Throws core::Exception when there are several.
int32_t SesionDelLote(QSqlDatabase& pDb);

// The host's measurement from its output lines (the "Medición:" ones), into pMedicion.
// False when a line is missing.
bool LeerMedicion(const QStringList& pSlLineas, TMedicionLote& pMedicion);

// The batch run settled what the server-only run did (the counts, the hours, the
// reconciliation it read), and ended as that run's result codes say it must.
bool LoteCorrecto(const TMedicionLote& pLote, const TTotales& pServidor, const std::vector<int32_t>& pResultados);

// The page's section on the batch run; empty when no engine ran it.
QString SeccionLote(const TInforme& pInforme);

} // namespace zafiro::bench
