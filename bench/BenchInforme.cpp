#include "bench/BenchInforme.h"

#include "platform/core/Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

namespace zafiro::bench {

namespace {

QString LineaDe(const QString& pStArchivo, const QByteArray& pPrefijo)
{
    QFile f(pStArchivo);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& linea : f.readAll().split('\n')) {
        if (linea.startsWith(pPrefijo))
            return QString::fromUtf8(linea.mid(linea.indexOf(':') + 1)).trimmed();
    }
    return QString();
}

QString Segundos(double v) { return QString::number(v, 'f', 2) + QStringLiteral(" s"); }

QString Si(bool v) { return v ? QStringLiteral("yes") : QStringLiteral("**no**"); }

// The run through several servers on one database, when --servidores asked for it.
QString SeccionServidores(const TInforme& in)
{
    QString t;
    for (const TResultadoMotor& m : in.Motores) {
        if (m.InServidores <= 1)
            continue;
        if (t.isEmpty())
            t += QStringLiteral("### Several application servers on one database\n\n"
                                "The same batches through %1 `zafiro-appserver serve` processes on the one database, reached "
                                "as a workstation whose `Clases.ini` `Endpoint` lists them all: every connection takes the "
                                "next server in turn.\n\n"
                                "| Database | One server | %1 servers | Ratio | Target < %2 | Peak of the largest server | Same results |\n"
                                "|---|---:|---:|---:|:---:|---:|:---:|\n")
                     .arg(m.InServidores)
                     .arg(kRazonServidoresObjetivo, 0, 'f', 2);
        t += QStringLiteral("| %1 %2 | %3 | %4 | %5 | %6 | %7 MB | %8 |\n")
                 .arg(m.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), m.StVersion,
                      Segundos(m.Corrida.DoSegundos), Segundos(m.CorridaServidores.DoSegundos),
                      QString::number(m.RazonServidores(), 'f', 2), Si(m.RazonServidores() < kRazonServidoresObjetivo),
                      QString::number(double(m.CorridaServidores.InPicoMemoriaKb) / 1024.0, 'f', 1),
                      Si(m.TotalesCorrida.Iguales(m.TotalesServidores)));
    }
    return t.isEmpty() ? t : t + QLatin1Char('\n');
}

} // namespace

bool TResultadoMotor::Correcto() const
{
    if (!TotalesCorrida.Iguales(TotalesPiso) || !TotalesCorrida.ConciliacionCuadra() || Corrida.InEmpleados != Sembrado.InEmpleados)
        return false;
    if (PisoParalelo.DoSegundos > 0
        && (!TotalesCorrida.Iguales(TotalesPisoParalelo) || PisoParalelo.InEmpleados != Sembrado.InEmpleados))
        return false;
    if (InServidores > 1
        && (!TotalesCorrida.Iguales(TotalesServidores) || CorridaServidores.InEmpleados != Sembrado.InEmpleados))
        return false;
    for (int32_t r : Corrida.Resultados) {
        if (r == 1)
            return false;
    }
    return LoteCorrecto(Lote, TotalesCorrida, Corrida.Resultados) && LoteCorrecto(LoteVentana, TotalesCorrida, Corrida.Resultados);
}

bool TInforme::Correcto() const
{
    for (const TResultadoMotor& m : Motores) {
        if (!m.Correcto())
            return false;
    }
    return !Motores.empty();
}

QString Markdown(const TInforme& in)
{
    QString t;
    const TSembrado& s = in.Motores.front().Sembrado;
    t += QStringLiteral("# Benchmarks\n\n");
    t += QStringLiteral("Written by `zafiro-bench` (`./zafiro bench`) on %1. Do not edit by hand.\n\n")
             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    t += QStringLiteral("## Settlement of a month of time-clock marks\n\n");
    t += QStringLiteral("%1 employees × %2 days: %3 marks (%4 on the night shift, %5 on a Sunday, %6 on a holiday, %7 without "
                        "an exit, which are logged and left pending with their day, and %8 more for the rules of a day: second "
                        "marks, overlaps, marks past the limit), settled in %9 parallel batches; shift calendar %10.\n\n")
             .arg(s.InEmpleados)
             .arg(in.Tamano.InDias)
             .arg(s.InMarcas)
             .arg(s.InNocturnas)
             .arg(s.InDominicales)
             .arg(s.InFestivas)
             .arg(s.InIncompletas)
             .arg(s.InRevision)
             .arg(in.InLotes)
             .arg(in.BoCalendario ? QStringLiteral("updated") : QStringLiteral("not updated"));
    t += QStringLiteral("| Database | Run (batches in parallel) | Floor (set-based SQL) | Ratio | Target ≤ %1 | Peak memory of "
                        "the settling process | Target < %2 MB | Same results |\n")
             .arg(kRazonObjetivo, 0, 'f', 0)
             .arg(kMemoriaObjetivoMb, 0, 'f', 0);
    t += QStringLiteral("|---|---:|---:|---:|:---:|---:|:---:|:---:|\n");
    for (const TResultadoMotor& m : in.Motores) {
        t += QStringLiteral("| %1 %2 | %3 | %4 | %5 | %6 | %7 MB | %8 | %9 |\n")
                 .arg(m.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), m.StVersion,
                      Segundos(m.Corrida.DoSegundos), Segundos(m.DoSegundosPiso), QString::number(m.Razon(), 'f', 2),
                      Si(m.Razon() <= kRazonObjetivo), QString::number(m.PicoMb(), 'f', 1),
                      Si(m.PicoMb() < kMemoriaObjetivoMb), Si(m.Correcto()));
    }
    t += QStringLiteral("\nWhat each side did, read back from the database after it:\n\n");
    for (const TResultadoMotor& m : in.Motores) {
        const QString nombre = m.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
        t += QStringLiteral("- %1, run: %2.\n").arg(nombre, m.TotalesCorrida.Texto());
        t += QStringLiteral("- %1, floor: %2.\n").arg(nombre, m.TotalesPiso.Texto());
        QStringList codigos;
        for (int32_t r : m.Corrida.Resultados)
            codigos << QString::number(r);
        t += QStringLiteral("- %1, result codes of the batches: %2.\n").arg(nombre, codigos.join(QStringLiteral(", ")));
    }
    const bool servidor = in.Motores.front().BoPorServidor;
    t += QStringLiteral("\n### How it is measured\n\n");
    if (servidor) {
        t += QStringLiteral(
            "- **Run**: through `Procesar` of a real `zafiro-appserver serve` process on a loopback port, on the same "
            "database file or PostgreSQL database. The benchmark lists the employees with the pre-settlement window's "
            "list statement, cuts them into batches and writes each batch statement as the window does (the list "
            "statement restricted by a disjunction of employee and contract pairs); it starts one session with "
            "`IniciarSesion`, then every batch gets its own thread and client connection, which logs in with "
            "`ProgramLogin` (the session's ticket) beforehand. All batches are then released at once, each with one "
            "`Procesar` call carrying the eleven-element batch. The time runs from the release until the last reply. "
            "The server checks each batch, runs its statement read-only for the company, registers the batch in the "
            "progress row and settles its employees, one transaction per employee.\n");
    } else {
        t += QStringLiteral(
            "- **Run** (without the server process, `--engine-only` or no `zafiro-appserver` next to the benchmark): a "
            "child process stands for the server. It lists the employees with the window's list statement, cuts them "
            "into batches and writes each batch statement as the window does; every batch gets its own thread and "
            "database connection, opened beforehand, and all are released at once: each runs its batch statement, "
            "registers the batch (`RegistrarLote`) and settles its employees (`LiquidarLote`), one transaction per "
            "employee, as `Procesar` does. The time runs from the release until the last batch has ended.\n");
    }
    t += QStringLiteral(
        "- **Floor**: on the same marks, made pending again (and the tables vacuumed and analysed), one "
        "transaction of four set-based statements: the log rows of the marks that cannot be settled "
        "(`INSERT … SELECT`), the results with all hours computed in SQL (`INSERT … SELECT`), the claim of "
        "the settled marks (`UPDATE … WHERE … IN`), the progress row; plus the calendar upsert when the "
        "calendar is updated.\n"
        "- **Same results**: the counts of results, settled marks, log rows, marks left pending, employees in the "
        "progress row and calendar rows, and the sums of worked, ordinary, overtime, night and Sunday hours, agree "
        "between the two; the run's closing reconciliation in the progress row says the same (settled, pending, "
        "hours); and no batch failed. Both apply the same rules: a day settled whole, the shift's ordinary hours "
        "once per day, holidays as Sundays, marks past 16 hours or overlapping held for review.\n"
        "- **Peak memory**: `VmHWM` of the settling process (the server, or the child) from `/proc/<pid>/status` "
        "after the last batch.\n"
        "- PostgreSQL is the cluster of `ZAFIRO_BENCH_PG` or `--pg` (under `./zafiro bench` the throwaway one, "
        "started with `fsync=off` and `synchronous_commit=off` as for the tests), in a database created for the "
        "benchmark and dropped after it; SQLite runs in WAL mode with `synchronous=NORMAL`, as the server opens "
        "it.\n\n");
    t += SeccionServidores(in);
    t += SeccionLote(in);
    t += QStringLiteral("### Machine\n\n");
    t += QStringLiteral("- CPU: %1 (%2 logical processors)\n")
             .arg(LineaDe(QStringLiteral("/proc/cpuinfo"), "model name"))
             .arg(QThread::idealThreadCount());
    t += QStringLiteral("- Memory: %1\n").arg(LineaDe(QStringLiteral("/proc/meminfo"), "MemTotal"));
    t += QStringLiteral("- System: %1, kernel %2; Qt %3\n").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QString::fromLatin1(qVersion()));
    t += QStringLiteral(
        "\n### Reproduce\n\n"
        "```\n./zafiro bench\n```\n\n"
        "builds a Release tree (`build-release`), starts a throwaway PostgreSQL cluster, runs "
        "`build-release/bin/zafiro-bench --output docs/BENCHMARKS.md` with `ZAFIRO_BENCH_PG` pointing at it and "
        "stops the cluster. By hand: `zafiro-bench [--output FILE] [--employees N] [--days D] [--batches B] "
        "[--calendar] [--engine-only] [--scale N,N,...] [--servidores N] [--pg URL | --no-pg]`.\n");
    return t;
}

void Escribir(const QString& pStRuta, const QString& pStTexto)
{
    QDir().mkpath(QFileInfo(pStRuta).absolutePath());
    QSaveFile f(pStRuta);
    if (!f.open(QIODevice::WriteOnly) || f.write(pStTexto.toUtf8()) < 0 || !f.commit())
        throw core::EInOutError(QStringLiteral("No se pudo escribir %1: %2").arg(pStRuta, f.errorString()));
}

} // namespace zafiro::bench
