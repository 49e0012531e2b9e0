// zafiro-bench: settles a month of time-clock marks the way a run does (batches settled
// at the same time by separate sessions) and the floor (the same work as set-based SQL),
// on SQLite and on PostgreSQL, and writes the figures as Markdown.
//
//   zafiro-bench [--output FILE] [--employees N] [--days D] [--batches B] [--calendar]
//                [--engine-only] [--scale N,N,...] [--servidores N] [--pg URL | --no-pg] (kAyuda says each)
// --scale adds the table of the run against both floors at each size (BenchEscala.h);
// without it, the page keeps the scale table it already had.
// PostgreSQL comes from --pg or ZAFIRO_BENCH_PG; without either only SQLite runs.
#include "bench/BenchComparacion.h"
#include "bench/BenchCorrida.h"
#include "bench/BenchDatos.h"
#include "bench/BenchEscala.h"
#include "bench/BenchInforme.h"
#include "bench/BenchLote.h"
#include "bench/BenchPiso.h"
#include "bench/BenchServidor.h"
#include "platform/core/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>

using namespace zafiro;
using namespace zafiro::bench;

namespace {

constexpr int32_t kSesionCorrida = 900001; // engine-only runs; the server numbers its own
constexpr int32_t kSesionPiso = 900002;
constexpr int32_t kSesionPisoParalelo = 900003;

struct TArgumentos {
    QString StSalida;
    QString StPg;
    TTamano Tamano;
    int InLotes = 20;
    bool BoCalendario = false;
    bool BoSoloMotor = false; // settle without the server process
    std::vector<int> Escala;  // --scale: the sizes, in employees
    int InServidores = 1;     // --servidores: PostgreSQL's run also through this many servers
};

constexpr const char* kAyuda =
    "Usage: zafiro-bench [options]\n"
    "Settles a month of time-clock marks as a run does, through a real zafiro-appserver, and the same marks as\n"
    "set-based SQL (the floor), on SQLite and on PostgreSQL; then the whole run in batch mode through zafiro-host.\n"
    "  --output FILE      write the Markdown page to FILE (default: standard output)\n"
    "  --employees N      employees of the office (1 to 200000; default 5000)\n"
    "  --days D           days with marks per employee (1 to 22; default 22)\n"
    "  --batches B        parallel batches, as the run's threads (1 to 20; default 20)\n"
    "  --calendar         also write the settlement's calendar rows\n"
    "  --engine-only      settle in a child process without the server (no server process, no batch run)\n"
    "  --scale N,N,...    add the table of the run against both floors at each size, in employees\n"
    "  --servidores N     PostgreSQL's settlement also through N server processes on the one database (1 to 8; default 1)\n"
    "  --pg URL           the PostgreSQL database to measure (default: ZAFIRO_BENCH_PG)\n"
    "  --no-pg            SQLite only, even when ZAFIRO_BENCH_PG is set\n"
    "  -h, --help         this text\n"
    "./zafiro bench runs it on a Release build and a throwaway PostgreSQL cluster, writing docs/BENCHMARKS.md.\n"
    "(--corrida is the child process of --engine-only, started by zafiro-bench itself.)\n";

bool Leer(const QStringList& pArgs, TArgumentos& a, QString& pStError)
{
    a.StPg = qEnvironmentVariable("ZAFIRO_BENCH_PG");
    for (int i = 0; i < pArgs.size(); ++i) {
        const QString& arg = pArgs[i];
        const auto valor = [&](QString& pStDestino) {
            if (i + 1 >= pArgs.size()) {
                pStError = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            pStDestino = pArgs[++i];
            return true;
        };
        const auto entero = [&](int& pInDestino, int pInMin, int pInMax) {
            QString texto;
            if (!valor(texto))
                return false;
            bool ok = false;
            pInDestino = texto.toInt(&ok);
            if (!ok || pInDestino < pInMin || pInDestino > pInMax) {
                pStError = QStringLiteral("%1 must be a whole number from %2 to %3").arg(arg).arg(pInMin).arg(pInMax);
                return false;
            }
            return true;
        };
        bool ok = true;
        if (arg == u"--output")
            ok = valor(a.StSalida);
        else if (arg == u"--pg")
            ok = valor(a.StPg);
        else if (arg == u"--no-pg")
            a.StPg.clear();
        else if (arg == u"--employees")
            ok = entero(a.Tamano.InEmpleados, 1, 200000);
        else if (arg == u"--days")
            ok = entero(a.Tamano.InDias, 1, 22);
        else if (arg == u"--batches")
            ok = entero(a.InLotes, 1, 20);
        else if (arg == u"--engine-only")
            a.BoSoloMotor = true;
        else if (arg == u"--calendar")
            a.BoCalendario = true;
        else if (arg == u"--servidores")
            ok = entero(a.InServidores, 1, 8);
        else if (arg == u"--scale") {
            QString tamanos;
            if (!valor(tamanos) || !LeerTamanos(tamanos, a.Escala, pStError))
                return false;
        }
        else {
            pStError = QStringLiteral("unknown option %1 (zafiro-bench --help lists them)").arg(arg);
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// A session's settlement undone, and the tables without its dead rows, for the next way
// of settling the same marks.
void PendientesDeNuevo(TBaseBench& pBase, int32_t pInSesion)
{
    Deshacer(pBase.Db(), pInSesion);
    QSqlQuery q(pBase.Db());
    q.exec(pBase.EsSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

TResultadoMotor Medir(const QString& pStPg, const TArgumentos& a, QTextStream& pLog)
{
    TResultadoMotor r;
    TBaseBench base(pStPg);
    r.BoSqlite = base.EsSqlite();
    r.StVersion = [&] {
        QSqlQuery q(base.Db());
        q.exec(r.BoSqlite ? QStringLiteral("SELECT sqlite_version()") : QStringLiteral("SHOW server_version"));
        return q.next() ? q.value(0).toString() : QString();
    }();
    const QString motor = r.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    pLog << motor << ": seeding " << a.Tamano.InEmpleados << " employees x " << a.Tamano.InDias << " days\n";
    pLog.flush();
    r.Sembrado = base.Sembrar(a.Tamano);

    pLog << motor << ": settling in " << a.InLotes << " parallel batches\n";
    pLog.flush();
    TOpcionesCorrida o;
    o.StUbicacion = base.Ubicacion();
    o.InSesion = kSesionCorrida;
    o.InLotes = a.InLotes;
    o.BoActCalendario = a.BoCalendario;
    const QString servidor = QCoreApplication::applicationDirPath() + QStringLiteral("/zafiro-appserver");
    int32_t sesion = kSesionCorrida;
    r.BoPorServidor = !a.BoSoloMotor && QFileInfo(servidor).isExecutable();
    if (r.BoPorServidor) {
        TOpcionesServidor os;
        os.Corrida = o;
        os.StBinario = servidor;
        os.StUsuario = r.Sembrado.StUsuario;
        os.StClave = r.Sembrado.StClave;
        r.Corrida = CorrerPorServidor(os, sesion);
    } else {
        r.Corrida = CorrerEnOtroProceso(o);
    }
    r.TotalesCorrida = Totales(base.Db(), sesion);

    // Each floor gets the same marks, pending again, on tables without the dead rows the
    // settlement before it left behind.
    PendientesDeNuevo(base, sesion);
    pLog << motor << ": settling as set-based SQL\n";
    pLog.flush();
    QElapsedTimer reloj;
    reloj.start();
    TParametrosPiso piso;
    piso.InSesion = kSesionPiso;
    piso.BoActCalendario = a.BoCalendario;
    LiquidarEnBloque(base.Db(), piso);
    r.DoSegundosPiso = double(reloj.nsecsElapsed()) / 1e9;
    r.TotalesPiso = Totales(base.Db(), kSesionPiso);

    PendientesDeNuevo(base, kSesionPiso);
    pLog << motor << ": settling as set-based SQL in " << a.InLotes << " parallel batches\n";
    pLog.flush();
    TOpcionesCorrida op = o;
    op.InSesion = kSesionPisoParalelo;
    r.PisoParalelo = LiquidarEnBloqueParalelo(op);
    r.TotalesPisoParalelo = Totales(base.Db(), kSesionPisoParalelo);
    pLog << motor << ": run " << r.Corrida.DoSegundos << " s, floor " << r.DoSegundosPiso << " s, parallel floor "
         << r.PisoParalelo.DoSegundos << " s, ratios " << r.Razon() << " and " << r.RazonParalela() << ", peak "
         << r.Corrida.InPicoMemoriaKb / 1024 << " MiB\n";
    pLog.flush();

    int32_t ultima = kSesionPisoParalelo; // the settlement the next way must undo

    // An office of several servers on one PostgreSQL database (SQLite is one server's file).
    if (r.BoPorServidor && !r.BoSqlite && a.InServidores > 1) {
        PendientesDeNuevo(base, ultima);
        pLog << motor << ": settling through " << a.InServidores << " servers\n";
        pLog.flush();
        TOpcionesServidor os;
        os.Corrida = o;
        os.StBinario = servidor;
        os.StUsuario = r.Sembrado.StUsuario;
        os.StClave = r.Sembrado.StClave;
        os.InServidores = a.InServidores;
        r.InServidores = a.InServidores;
        r.CorridaServidores = CorrerPorServidor(os, ultima);
        r.TotalesServidores = Totales(base.Db(), ultima);
        pLog << motor << ": " << a.InServidores << " servers " << r.CorridaServidores.DoSegundos << " s against "
             << r.Corrida.DoSegundos << " s with one, ratio " << r.RazonServidores() << "\n";
        pLog.flush();
    }

    // The whole run in batch mode, the same marks again.
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/zafiro-host");
    if (r.BoPorServidor && QFileInfo(host).isExecutable()) {
        PendientesDeNuevo(base, ultima);
        pLog << motor << ": the whole run in batch mode (zafiro-host --batch --hilos " << kHilosLote << ")\n";
        pLog.flush();
        r.Lote = CorrerLoteHost(base.Db(), {host, servidor, base.Ubicacion(), r.Sembrado.StUsuario, r.Sembrado.StClave});
        pLog << motor << ": batch run " << r.Lote.DoSegundos << " s (pauses " << r.Lote.Pausas() << " s), exit "
             << r.Lote.InSalida << ", UI thread " << r.Lote.DoCpuUiEspera << " s CPU in a wait of " << r.Lote.DoEspera
             << " s, walk " << r.Lote.RecorridoFilaUs() << " us a row, peak " << r.Lote.PicoMb() << " MiB\n";
        pLog.flush();

        // Once more with the windows shown, as a person who watches sees them.
        PendientesDeNuevo(base, SesionDelLote(base.Db()));
        pLog << motor << ": the same with --ventana\n";
        pLog.flush();
        TOpcionesLoteHost ov{host, servidor, base.Ubicacion(), r.Sembrado.StUsuario, r.Sembrado.StClave};
        ov.BoVentana = true;
        r.LoteVentana = CorrerLoteHost(base.Db(), ov);
        pLog << motor << ": --ventana run " << r.LoteVentana.DoSegundos << " s (pauses " << r.LoteVentana.Pausas() << " s), walk "
             << r.LoteVentana.RecorridoFilaUs() << " us a row\n";
        pLog.flush();
    }
    return r;
}

TInforme MedirTamano(const TArgumentos& a, QTextStream& pLog)
{
    TInforme informe;
    informe.Tamano = a.Tamano;
    informe.InLotes = a.InLotes;
    informe.BoCalendario = a.BoCalendario;
    informe.Motores.push_back(Medir(QString(), a, pLog));
    if (!a.StPg.isEmpty())
        informe.Motores.push_back(Medir(a.StPg, a, pLog));
    return informe;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.front() == u"--corrida")
        return MainCorrida(args.mid(1));

    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << kAyuda;
        return 0;
    }
    QTextStream err(stderr);
    TArgumentos a;
    QString error;
    if (!Leer(args, a, error)) {
        err << "zafiro-bench: " << error << '\n';
        return 2;
    }
    try {
        if (a.StPg.isEmpty())
            err << "zafiro-bench: no PostgreSQL given (ZAFIRO_BENCH_PG or --pg): SQLite only\n";
        TEscala escala;
        if (!a.Escala.empty()) {
            QElapsedTimer reloj;
            reloj.start();
            const QString carga = CargaDelSistema();
            for (int empleados : a.Escala) {
                TArgumentos b = a;
                b.Tamano.InEmpleados = empleados;
                escala.Informes.push_back(MedirTamano(b, err));
            }
            escala.DoSegundos = double(reloj.elapsed()) / 1000.0;
            escala.StCarga = QStringLiteral("%1 before, %2 after").arg(carga, CargaDelSistema());
        }
        // The page's own size is taken from the scale when the scale has it.
        const auto propio = std::find_if(escala.Informes.begin(), escala.Informes.end(),
                                         [&](const TInforme& in) { return in.Tamano.InEmpleados == a.Tamano.InEmpleados; });
        const TInforme informe = propio != escala.Informes.end() ? *propio : MedirTamano(a, err);
        const QString seccion = escala.Informes.empty() ? SeccionEscalaDe(a.StSalida) : MarkdownEscala(escala);
        const QString texto = Markdown(informe) + (seccion.isEmpty() ? QString() : QStringLiteral("\n") + seccion);
        if (!a.StSalida.isEmpty())
            Escribir(a.StSalida, texto);
        else
            QTextStream(stdout) << texto;
        bool correcto = informe.Correcto();
        for (const TInforme& in : escala.Informes)
            correcto = correcto && in.Correcto();
        return correcto ? 0 : 1;
    } catch (const core::Exception& e) {
        err << "zafiro-bench: " << e.Message() << '\n';
        return 1;
    }
}
