#include "bench/BenchLote.h"

#include "bench/BenchDatos.h"
#include "bench/BenchInforme.h"
#include "bench/BenchServidor.h"
#include "platform/core/Exceptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zafiro::bench {

namespace {

// A month of 5,000 employees takes minutes; an hour means the host is stuck.
constexpr int kLimiteMs = 60 * 60 * 1000;

// The host's settings folder: the workstation's date format, where the remote data
// module is, and the password file (mode 0600) the host reads.
class TCarpetaHost {
public:
    TCarpetaHost(int pInPuerto, const QString& pStClave)
    {
        if (!FDir.isValid())
            throw core::EInOutError(QStringLiteral("No se pudo crear la carpeta de configuración del host."));
        Escribir(QStringLiteral("zafiro.ini"), "[Formato]\nFechaCorta=dd/mm/yyyy\nSeparadorFecha=/\n");
        Escribir(QStringLiteral("Clases.ini"), QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:%1\n").arg(pInPuerto).toUtf8());
        Escribir(QStringLiteral("clave"), pStClave.toUtf8() + '\n');
    }
    QString Ruta(const QString& pStNombre) const { return FDir.filePath(pStNombre); }
    const QString& Path() const { return FStPath; }

private:
    void Escribir(const QString& pStNombre, const QByteArray& pTexto)
    {
        QFile f(FDir.filePath(pStNombre));
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || f.write(pTexto) != pTexto.size())
            throw core::EInOutError(QStringLiteral("No se pudo escribir %1: %2").arg(f.fileName(), f.errorString()));
    }

    QTemporaryDir FDir;
    QString FStPath = FDir.path();
};

// What the child's whole life gave.
struct TVidaHijo {
    int InEstado = -1;
    double DoSegundos = 0;
    rusage Uso{};
};

std::vector<std::string> Entorno(const QString& pStHome)
{
    std::vector<std::string> r;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        // A night job: no display; the host picks the offscreen platform itself.
        if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("QT_QPA_PLATFORM=")
            || v.starts_with("ZAFIRO_HOME="))
            continue;
        r.push_back(v);
    }
    r.push_back("ZAFIRO_HOME=" + pStHome.toStdString());
    return r;
}

std::vector<char*> Punteros(std::vector<std::string>& pTextos)
{
    std::vector<char*> r;
    for (std::string& t : pTextos)
        r.push_back(t.data());
    r.push_back(nullptr);
    return r;
}

// Spawns the program with stdout and stderr on one pipe, hands every line to pFnLinea
// with the seconds since the spawn, and reaps it with wait4. Kills it past kLimiteMs.
TVidaHijo Correr(const QString& pStPrograma, const QStringList& pArgs, const QString& pStHome,
                 const std::function<void(const QString&, double)>& pFnLinea)
{
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0)
        throw core::Exception(QStringLiteral("No se pudo crear la tubería del host: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDERR_FILENO);
    std::vector<std::string> argumentos{pStPrograma.toStdString()};
    for (const QString& a : pArgs)
        argumentos.push_back(a.toStdString());
    std::vector<std::string> entorno = Entorno(pStHome);
    std::vector<char*> argv = Punteros(argumentos);
    std::vector<char*> envp = Punteros(entorno);

    QElapsedTimer reloj;
    reloj.start();
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (error != 0) {
        ::close(tubo[0]);
        throw core::Exception(QStringLiteral("No se pudo iniciar %1: %2").arg(pStPrograma, QString::fromLocal8Bit(std::strerror(error))));
    }

    QByteArray pendiente;
    char bloque[4096];
    bool matado = false;
    for (;;) {
        pollfd p{tubo[0], POLLIN, 0};
        const int restante = kLimiteMs - int(reloj.elapsed());
        const int listo = restante > 0 ? ::poll(&p, 1, restante) : 0;
        if (listo < 0 && errno == EINTR)
            continue;
        if (listo <= 0) {
            ::kill(pid, SIGKILL);
            matado = true;
            break;
        }
        const ssize_t n = ::read(tubo[0], bloque, sizeof bloque);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pendiente.append(bloque, n);
        for (qsizetype fin = pendiente.indexOf('\n'); fin >= 0; fin = pendiente.indexOf('\n')) {
            pFnLinea(QString::fromUtf8(pendiente.left(fin)), double(reloj.nsecsElapsed()) / 1e9);
            pendiente.remove(0, fin + 1);
        }
    }
    ::close(tubo[0]);
    TVidaHijo vida;
    int estado = 0;
    while (::wait4(pid, &estado, 0, &vida.Uso) < 0 && errno == EINTR) {
    }
    vida.DoSegundos = double(reloj.nsecsElapsed()) / 1e9;
    if (!pendiente.isEmpty())
        pFnLinea(QString::fromUtf8(pendiente), vida.DoSegundos);
    if (matado)
        throw core::Exception(QStringLiteral("El host no terminó en %1 minutos y se detuvo.").arg(kLimiteMs / 60000));
    vida.InEstado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return vida;
}

double Segundos(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// As the host's settings folder writes dates.
QString Fecha(const core::TDateTime& pDt)
{
    return core::ToQDate(pDt).toString(QStringLiteral("dd/MM/yyyy"));
}

QString Seg(double pDoSegundos)
{
    return QString::number(pDoSegundos, 'f', 2) + QStringLiteral(" s");
}

QString Si(bool v)
{
    return v ? QStringLiteral("yes") : QStringLiteral("**no**");
}

} // namespace

// The session the host's run settled under: the only one with results once the earlier
// settlements were undone.
int32_t SesionDelLote(QSqlDatabase& pDb)
{
    QSqlQuery q = EjecutarSql(pDb, QStringLiteral("SELECT MIN(RMT_LOGP), MAX(RMT_LOGP) FROM NM_PRELI WHERE COD_EMPR = ?"),
                              {int(kEmpresa)});
    if (!q.next() || q.value(0).isNull())
        return 0;
    if (q.value(0).toInt() != q.value(1).toInt())
        throw core::Exception(QStringLiteral("Quedaron resultados de más de una sesión antes de la corrida del host."));
    return q.value(0).toInt();
}

bool LeerMedicion(const QStringList& pSlLineas, TMedicionLote& m)
{
    static const QRegularExpression par(QStringLiteral("(\\w+)=(\\S+)"));
    bool cifras = false;
    bool conciliacion = false;
    for (const QString& linea : pSlLineas) {
        if (linea.startsWith(u"Medición: conciliacion=")) {
            m.StConciliacion = linea.mid(linea.indexOf(QLatin1Char('=')) + 1);
            conciliacion = true;
            continue;
        }
        if (!linea.startsWith(u"Medición: hilos="))
            continue;
        cifras = true;
        bool espera = false;
        for (auto it = par.globalMatch(linea); it.hasNext();) {
            const QRegularExpressionMatch p = it.next();
            const QString clave = p.captured(1);
            const QString valor = p.captured(2);
            if (clave == u"hilos")
                m.InHilos = valor.toInt();
            else if (clave == u"sondeos")
                m.InSondeos = valor.toInt();
            else if (clave == u"lista_ms")
                m.DoLista = valor.toDouble() / 1000.0;
            else if (clave == u"espera_ms") {
                m.DoEspera = valor.toDouble() / 1000.0;
                espera = true;
            } else if (clave == u"cpu_ui_espera_ms")
                m.DoCpuUiEspera = valor.toDouble() / 1000.0;
            else if (clave == u"recorrido_ms")
                m.DoRecorrido = valor.toDouble() / 1000.0;
            else if (clave == u"filas")
                m.InFilas = valor.toInt();
        }
        cifras = espera;
    }
    return cifras && conciliacion;
}

TMedicionLote CorrerLoteHost(QSqlDatabase& pDb, const TOpcionesLoteHost& o)
{
    TServidor servidor(o.StServidor, o.StUbicacion);
    TCarpetaHost carpeta(servidor.Puerto(), o.StClave);
    QStringList args{QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--user"), o.StUsuario,
                           QStringLiteral("--company"), QString::number(kEmpresa), QStringLiteral("--password-file"),
                           carpeta.Ruta(QStringLiteral("clave")), QStringLiteral("--batch"), QStringLiteral("--desde"),
                           Fecha(FechaInicio()), QStringLiteral("--hasta"), Fecha(FechaFin()), QStringLiteral("--pago"),
                           Fecha(FechaPago()), QStringLiteral("--hilos"), QString::number(kHilosLote),
                           QStringLiteral("--salida"), carpeta.Ruta(QStringLiteral("reporte")), QStringLiteral("--medir")};
    if (o.BoVentana)
        args << QStringLiteral("--ventana");
    TMedicionLote m;
    m.BoHecha = true;
    m.BoVentana = o.BoVentana;
    const TVidaHijo vida = Correr(o.StHost, args, carpeta.Path(), [&m](const QString& pStLinea, double pDoT) {
        m.SlSalida << pStLinea;
        if (pStLinea.startsWith(u"Periodo:"))
            m.DoPeriodo = pDoT;
        else if (pStLinea.contains(u"] Podrá consultar el estado del proceso"))
            m.DoEntrega = pDoT;
        else if (pStLinea.contains(u"] Proceso terminado"))
            m.DoCierre = pDoT;
    });
    m.InSalida = vida.InEstado;
    m.DoSegundos = vida.DoSegundos;
    m.InPicoKb = vida.Uso.ru_maxrss;
    m.DoCpuTotal = Segundos(vida.Uso.ru_utime) + Segundos(vida.Uso.ru_stime);
    if (!LeerMedicion(m.SlSalida, m))
        throw core::Exception(QStringLiteral("El host terminó con %1 sin imprimir su medición:\n%2")
                                  .arg(m.InSalida)
                                  .arg(m.SlSalida.mid(std::max<qsizetype>(0, m.SlSalida.size() - 30)).join(QLatin1Char('\n'))));
    m.Totales = Totales(pDb, SesionDelLote(pDb));
    return m;
}

bool LoteCorrecto(const TMedicionLote& pLote, const TTotales& pServidor, const std::vector<int32_t>& pResultados)
{
    if (!pLote.BoHecha)
        return true;
    bool errores = false;
    for (int32_t r : pResultados)
        errores = errores || r >= 1;
    // The run deletes its progress row in its clean-up: its count of employees is gone,
    // and its reconciliation is the one the host read before.
    TTotales lote = pLote.Totales;
    lote.StConciliacion = pLote.StConciliacion;
    TTotales servidor = pServidor;
    servidor.InNroRegi = lote.InNroRegi;
    return pLote.InSalida == (errores ? 1 : 0) && lote.Iguales(servidor) && lote.ConciliacionCuadra();
}

QString SeccionLote(const TInforme& in)
{
    bool alguno = false;
    for (const TResultadoMotor& r : in.Motores)
        alguno = alguno || r.Lote.BoHecha;
    if (!alguno)
        return QString();
    QString t = QStringLiteral("## The whole run in batch mode\n\n");
    t += QStringLiteral(
             "`zafiro-host --batch --hilos %1` with the real module settles the same marks, made pending again after the "
             "floor, against its own `zafiro-appserver serve` process on the same database. The pauses are the run's own: "
             "%2 ms after each thread start and %3 ms after each poll of the progress row; the rest is the wall time "
             "without them.\n\n")
             .arg(kHilosLote)
             .arg(kPausaHiloS * 1000, 0, 'f', 0)
             .arg(kPausaSondeoS * 1000, 0, 'f', 0);
    t += QStringLiteral("Each database runs twice: in batch mode, where nothing is shown, and with `--ventana`, where the form "
                        "and the information window are shown (offscreen without a display), standing in for a person who "
                        "watches. The walk is the host's own figure, from the start of the walk over the list to its last "
                        "row, less the thread starts inside it (each with its pause).\n\n");
    t += QStringLiteral("| Database | Mode | Wall time | Threads · polls | Pauses | Rest | Server-only run | Rest / server-only | Target "
                        "| Walk a row | Target ≤ %1 µs | UI thread CPU in the wait | Target < %2 % | Peak memory of the host | Target "
                        "< %3 MB | Same results |\n")
             .arg(kRecorridoFilaObjetivoUs, 0, 'f', 0)
             .arg(kCpuEsperaObjetivo * 100, 0, 'f', 0)
             .arg(kMemoriaLoteObjetivoMb, 0, 'f', 0);
    t += QStringLiteral("|---|---|---:|---:|---:|---:|---:|---:|:---:|---:|:---:|---:|:---:|---:|:---:|:---:|\n");
    for (const TResultadoMotor& r : in.Motores) {
        for (const TMedicionLote* pl : {&r.Lote, &r.LoteVentana}) {
            const TMedicionLote& l = *pl;
            if (!l.BoHecha)
                continue;
            const double razon = r.RazonLote(l);
            const double objetivo = l.BoVentana ? kRazonVentanaObjetivo : kRazonLoteObjetivo;
            const QString fila = l.InFilas > 0 ? QString::number(l.RecorridoFilaUs(), 'f', 1) + QStringLiteral(" µs") : QStringLiteral("—");
            const QString filaMeta = !l.BoVentana ? QStringLiteral("—") : Si(l.InFilas > 0 && l.RecorridoFilaUs() <= kRecorridoFilaObjetivoUs);
            t += QStringLiteral("| %1 | %2 | %3 | %4 · %5 | %6 | %7 | %8 | %9 | ≤ %10: %11 | %12 | %13 | %14 of %15 (%16 %) | %17 | %18 MB | %19 | %20 |\n")
                     .arg(r.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"),
                          l.BoVentana ? QStringLiteral("`--ventana`") : QStringLiteral("batch"), Seg(l.DoSegundos))
                     .arg(l.InHilos)
                     .arg(l.InSondeos)
                     .arg(Seg(l.Pausas()), Seg(l.Resto()), Seg(r.Corrida.DoSegundos), QString::number(razon, 'f', 2),
                          QString::number(objetivo, 'f', 1), Si(razon <= objetivo), fila, filaMeta)
                     .arg(Seg(l.DoCpuUiEspera), Seg(l.DoEspera), QString::number(l.CpuEspera() * 100, 'f', 2),
                          Si(l.CpuEspera() < kCpuEsperaObjetivo), QString::number(l.PicoMb(), 'f', 1),
                          Si(l.PicoMb() < kMemoriaLoteObjetivoMb), Si(LoteCorrecto(l, r.TotalesCorrida, r.Corrida.Resultados)));
        }
    }
    t += QStringLiteral("\nWhere the wall time went, on the benchmark's clock from the spawn (the host's lines as they arrived):\n\n");
    for (const TResultadoMotor& r : in.Motores) {
        const TMedicionLote& l = r.Lote;
        if (!l.BoHecha)
            continue;
        t += QStringLiteral("- %1 (batch mode): start, module and session %2; listing of every employee %3 (the host's own figure); then "
                            "Accept's clearing, the ordered list and the walk with the %4 thread starts up to the hand-over "
                            "message %5; the wait to the closing message %6 (%7 polls); the reconciliation, the error report's "
                            "export and the exit %8. Exit status %9; CPU of all the host's threads %10; %11.\n")
                 .arg(r.BoSqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"), Seg(l.DoPeriodo), Seg(l.DoLista))
                 .arg(l.InHilos)
                 .arg(Seg(l.DoEntrega - l.DoPeriodo - l.DoLista), Seg(l.DoCierre - l.DoEntrega))
                 .arg(l.InSondeos)
                 .arg(Seg(l.DoSegundos - l.DoCierre))
                 .arg(l.InSalida)
                 .arg(Seg(l.DoCpuTotal), l.Totales.Texto());
        if (l.InSondeos <= 1)
            t += QStringLiteral("  Every batch had ended by the hand-over message (the walk outlasted them), so the wait is the one "
                                "poll that starts it and the UI thread's share above is that poll's, not the share of a long wait.\n");
    }
    t += QStringLiteral(
        "\n### How the batch run is measured\n\n"
        "- **Wall time**: from `posix_spawn` of `zafiro-host` to its exit reaped by `wait4`: the process start, loading "
        "`libZNmCtpli.so`, the session, the listing, the whole run of Accept, the closing reconciliation, the export of "
        "the error report (the month holds marks that are logged, so the run ends \"Proceso terminado con Errores.\", exit "
        "status 1, as the server-only run's result codes say it must) and the unload.\n"
        "- **Pauses**: the threads started and the tracker's remote polls are the host's own counts (`--medir`, from the "
        "module's form), times the run's fixed pauses. They are counted whether or not they overlap the settlement: the "
        "thread starts' pauses fall in the walk while the first batches are already settling.\n"
        "- **Server-only run**: the table above, in the same benchmark on the same data.\n"
        "- **UI thread CPU in the wait**: `CLOCK_THREAD_CPUTIME_ID` of the user-interface thread, read by the host when the "
        "hand-over message and the closing message reach its dialog service; the wait is the time between the two on "
        "its monotonic clock (it includes the two reads of the server's clock and the outcome's reads around the wait "
        "proper).\n"
        "- **Peak memory**: `ru_maxrss` of the host from `wait4`, its whole life.\n"
        "- **Same results**: the results, settled marks, log rows, pending marks, calendar rows and hours of the host's "
        "session agree with the server-only run's; the reconciliation the host read from the progress row before the "
        "run's clean-up deleted it agrees with the tables (the row's count of employees is gone with it, so it is not "
        "compared); and the exit status is the one the batches' result codes call for.\n"
        "- It runs when `zafiro-host` (with `libZNmCtpli.so`) stands next to `zafiro-bench` and the run goes through the "
        "server (not with `--engine-only`).\n\n");
    return t;
}

} // namespace zafiro::bench
