#include "bench/BenchEscala.h"

#include "bench/BenchPiso.h"
#include "platform/core/Exceptions.h"
#include "server/ServerDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace zafiro::bench {

namespace {

QString Segundos(double v) { return QString::number(v, 'f', 2) + QStringLiteral(" s"); }

QString Si(bool v) { return v ? QStringLiteral("yes") : QStringLiteral("**no**"); }

QString Miles(qint64 v) { return QLocale(QLocale::English).toString(v); }

const QString kTitulo = QStringLiteral("## Scale: the settlement at several office sizes\n");

} // namespace

TMedicionCorrida LiquidarEnBloqueParalelo(const TOpcionesCorrida& pOpciones)
{
    static std::atomic<int> contador{0};
    // The cut is the client's part, not timed.
    const std::vector<std::vector<server::TEmpleadoLote>> lotes = LotesDeEmpleados(pOpciones);
    // SQLite has one writer: the batches hand it over through a lock of this process, as
    // the server's do, rather than through SQLite's busy handler, which polls with sleeps.
    std::mutex escritor;
    const auto preparar = [&](size_t i) -> TLoteListo {
        const QString nombre = QStringLiteral("piso_paralelo_%1").arg(++contador);
        QSqlDatabase db = server::OpenDatabase(pOpciones.StUbicacion, nombre);
        return [&pOpciones, &lotes, &escritor, i, nombre, db]() mutable {
            const auto cerrar = qScopeGuard([&] {
                db = QSqlDatabase();
                server::CloseDatabase(nombre);
            });
            const std::vector<server::TEmpleadoLote>& lote = lotes[i];
            TParametrosPiso p;
            p.InSesion = pOpciones.InSesion;
            p.BoActCalendario = pOpciones.BoActCalendario;
            p.Empleados = std::make_pair(lote.front().DoCodEmpl, lote.back().DoCodEmpl);
            std::unique_lock<std::mutex> turno(escritor, std::defer_lock);
            if (server::IsSqlite(db))
                turno.lock();
            LiquidarEnBloque(db, p);
            return TSalidaLote{0, QString(), int(lote.size())};
        };
    };
    return MedirLotes(lotes.size(), preparar, QCoreApplication::applicationPid());
}

bool LeerTamanos(const QString& pStTexto, std::vector<int>& pTamanos, QString& pStError)
{
    pTamanos.clear();
    for (const QString& parte : pStTexto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = parte.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 200000) {
            pStError = QStringLiteral("--scale takes sizes from 1 to 200000 separated by commas, not \"%1\"").arg(parte);
            return false;
        }
        pTamanos.push_back(n);
    }
    if (pTamanos.empty()) {
        pStError = QStringLiteral("--scale needs at least one size");
        return false;
    }
    return true;
}

QString CargaDelSistema()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2);
}

QString MarkdownEscala(const TEscala& e)
{
    QString t = kTitulo + QLatin1Char('\n');
    QStringList tamanos;
    for (const TInforme& in : e.Informes)
        tamanos << QString::number(in.Tamano.InEmpleados);
    const TInforme& primero = e.Informes.front();
    t += QStringLiteral("Written by `zafiro-bench --scale %1` on %2; the whole scale (seeding included) took %3 min. "
                        "Load average (1, 5, 15 min) %4. %5 days, %6 parallel batches, shift calendar %7. "
                        "The analysis of where the time goes is in [BENCHMARKS-escala.md](BENCHMARKS-escala.md).\n\n")
             .arg(tamanos.join(QLatin1Char(',')), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
             .arg(e.DoSegundos / 60.0, 0, 'f', 1)
             .arg(e.StCarga)
             .arg(primero.Tamano.InDias)
             .arg(primero.InLotes)
             .arg(primero.BoCalendario ? QStringLiteral("updated") : QStringLiteral("not updated"));
    t += QStringLiteral("| Database | Employees | Marks | Run | Serial floor | Parallel floor | Run / serial floor | Target ≤ %1 "
                        "| Run / parallel floor | Target ≤ %2 | Server peak | Target < %3 MiB | Same results |\n")
             .arg(kRazonSerieObjetivo, 0, 'f', 1)
             .arg(kRazonParalelaObjetivo, 0, 'f', 1)
             .arg(kMemoriaEscalaObjetivoMib, 0, 'f', 0);
    t += QStringLiteral("|---|---:|---:|---:|---:|---:|---:|:---:|---:|:---:|---:|:---:|:---:|\n");
    bool cumple = true;
    for (const bool sqlite : {true, false}) {
        for (const TInforme& in : e.Informes) {
            for (const TResultadoMotor& m : in.Motores) {
                if (m.BoSqlite != sqlite)
                    continue;
                const double pico = m.PicoMb();
                const bool serie = m.Razon() <= kRazonSerieObjetivo;
                const bool paralela = m.RazonParalela() <= kRazonParalelaObjetivo;
                const bool memoria = pico < kMemoriaEscalaObjetivoMib;
                cumple = cumple && serie && paralela && memoria && m.Correcto();
                t += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 MiB | %12 | %13 |\n")
                         .arg(sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), Miles(m.Sembrado.InEmpleados),
                              Miles(m.Sembrado.InMarcas), Segundos(m.Corrida.DoSegundos), Segundos(m.DoSegundosPiso),
                              Segundos(m.PisoParalelo.DoSegundos), QString::number(m.Razon(), 'f', 2), Si(serie),
                              QString::number(m.RazonParalela(), 'f', 2))
                         .arg(Si(paralela), QString::number(pico, 'f', 1), Si(memoria), Si(m.Correcto()));
            }
        }
    }
    // The whole run through the host at each size, and the office of several servers.
    bool lotes = false;
    for (const TInforme& in : e.Informes)
        for (const TResultadoMotor& m : in.Motores)
            lotes = lotes || m.Lote.BoHecha;
    QString tablaLote;
    if (lotes) {
        tablaLote += QStringLiteral("\nThe whole run through `zafiro-host` at each size (its rest is its wall time less the run's fixed "
                                    "pauses, against the server-only run above; the walk a row is the host's own figure), and, "
                                    "with `--servidores`, the settlement through several servers against one:\n\n");
        tablaLote += QStringLiteral("| Database | Employees | Batch mode: rest / server-only | Target ≤ %1 | `--ventana`: rest / server-only "
                                    "| Target ≤ %2 | `--ventana`: walk a row | Target ≤ %3 µs | Host peak | Target < %4 MB "
                                    "| Several servers / one | Target < %5 |\n")
                         .arg(kRazonLoteObjetivo, 0, 'f', 1)
                         .arg(kRazonVentanaObjetivo, 0, 'f', 1)
                         .arg(kRecorridoFilaObjetivoUs, 0, 'f', 0)
                         .arg(kMemoriaLoteObjetivoMb, 0, 'f', 0)
                         .arg(kRazonServidoresObjetivo, 0, 'f', 2);
        tablaLote += QStringLiteral("|---|---:|---:|:---:|---:|:---:|---:|:---:|---:|:---:|---:|:---:|\n");
        for (const bool sqlite : {true, false}) {
            for (const TInforme& in : e.Informes) {
                for (const TResultadoMotor& m : in.Motores) {
                    if (m.BoSqlite != sqlite || !m.Lote.BoHecha)
                        continue;
                    const bool lote = m.RazonLote(m.Lote) <= kRazonLoteObjetivo;
                    const bool ventana = !m.LoteVentana.BoHecha || m.RazonLote(m.LoteVentana) <= kRazonVentanaObjetivo;
                    const bool fila = !m.LoteVentana.BoHecha || m.LoteVentana.RecorridoFilaUs() <= kRecorridoFilaObjetivoUs;
                    const double picoHost = std::max(m.Lote.PicoMb(), m.LoteVentana.PicoMb());
                    const bool host = picoHost < kMemoriaLoteObjetivoMb;
                    const bool varios = m.InServidores <= 1 || m.RazonServidores() < kRazonServidoresObjetivo;
                    cumple = cumple && lote && ventana && fila && host && varios;
                    tablaLote += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 MB | %10 | %11 | %12 |\n")
                                     .arg(sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), Miles(m.Sembrado.InEmpleados),
                                          QString::number(m.RazonLote(m.Lote), 'f', 2), Si(lote),
                                          m.LoteVentana.BoHecha ? QString::number(m.RazonLote(m.LoteVentana), 'f', 2) : QStringLiteral("—"),
                                          m.LoteVentana.BoHecha ? Si(ventana) : QStringLiteral("—"),
                                          m.LoteVentana.BoHecha ? QString::number(m.LoteVentana.RecorridoFilaUs(), 'f', 1) + QStringLiteral(" µs")
                                                                : QStringLiteral("—"),
                                          m.LoteVentana.BoHecha ? Si(fila) : QStringLiteral("—"), QString::number(picoHost, 'f', 1))
                                     .arg(Si(host),
                                          m.InServidores > 1 ? QStringLiteral("%1 (%2 servers: %3 against %4)")
                                                                   .arg(QString::number(m.RazonServidores(), 'f', 2))
                                                                   .arg(m.InServidores)
                                                                   .arg(Segundos(m.CorridaServidores.DoSegundos), Segundos(m.Corrida.DoSegundos))
                                                             : QStringLiteral("—"),
                                          m.InServidores > 1 ? Si(varios) : QStringLiteral("—"));
                }
            }
        }
    }
    t += tablaLote;
    t += QStringLiteral("\n%1\n\n").arg(cumple ? QStringLiteral("Every target is met at every size on both databases.")
                                               : QStringLiteral("Not every target is met: the rows marked **no** miss theirs."));
    t += QStringLiteral(
        "- **Run**, **serial floor**, **same results** and **server peak** are measured as in the section above, at each "
        "size on a database seeded afresh, with a server process of its own (its `VmHWM`, in MiB).\n"
        "- **Parallel floor**: on the same marks, made pending again (and the tables analysed), the run's batches (the "
        "same cut of the list, in list order), each as the floor's set-based statements restricted to its employees, in "
        "one transaction on its own thread and connection, opened beforehand; all are released at once and the time "
        "runs until the last one commits. Each adds its count to one progress row, as the run's batches do. On SQLite "
        "the batches take the file's one writer in turn (`BEGIN IMMEDIATE`).\n"
        "- Both floors must leave the same results, log rows, pending marks, progress count and hours as the run.\n\n");
    t += QStringLiteral("Reproduce: `./zafiro bench` (as above), or by hand `zafiro-bench --scale %1 --output docs/BENCHMARKS.md "
                        "[--servidores N] [--pg URL | --no-pg]`.\n")
             .arg(tamanos.join(QLatin1Char(',')));
    return t;
}

QString SeccionEscalaDe(const QString& pStRuta)
{
    QFile f(pStRuta);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString texto = QString::fromUtf8(f.readAll());
    const qsizetype desde = texto.indexOf(kTitulo);
    return desde < 0 ? QString() : texto.mid(desde);
}

} // namespace zafiro::bench
