#pragma once
// The settlement at several office sizes, and the floor with the run's parallelism.
//
// The parallel floor cuts the employees into the run's batches and settles each batch as
// the set-based SQL of the floor (BenchPiso.h), restricted to its employees, on its own
// thread and connection, opened beforehand; all are released at once, as the run's are.
// On SQLite they take the file's one writer in turn.
#include "bench/BenchCorrida.h"
#include "bench/BenchInforme.h"

#include <QString>
#include <vector>

namespace zafiro::bench {

inline constexpr double kRazonSerieObjetivo = 1.5;
inline constexpr double kRazonParalelaObjetivo = 1.5;
inline constexpr double kMemoriaEscalaObjetivoMib = 100.0;

// Settles the marks of the database pOpciones names as the parallel floor, under session
// pOpciones.InSesion. Throws core::Exception naming the batch that failed.
TMedicionCorrida LiquidarEnBloqueParalelo(const TOpcionesCorrida& pOpciones);

// "1000,5000,20000" as sizes, each from 1 to 200000; false with pStError set otherwise.
bool LeerTamanos(const QString& pStTexto, std::vector<int>& pTamanos, QString& pStError);

struct TEscala {
    std::vector<TInforme> Informes; // one per size, in the order given
    double DoSegundos = 0;          // the whole scale, seeding included
    QString StCarga;                // /proc/loadavg before and after
};

// The scale section: its own heading, the table of both databases and how it is measured.
QString MarkdownEscala(const TEscala& pEscala);

// The scale section of a page written before (from its heading to the end), so that a
// page written without --scale keeps it; empty when the page has none.
QString SeccionEscalaDe(const QString& pStRuta);

// The first line of /proc/loadavg.
QString CargaDelSistema();

} // namespace zafiro::bench
