#include "bench/BenchCorrida.h"

#include "bench/BenchDatos.h"
#include "platform/core/Exceptions.h"
#include "server/ServerDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <barrier>
#include <cmath>
#include <thread>

namespace zafiro::bench {

namespace {

// The list statement of the pre-settlement window, without a work-group filter.
const QString kSentenciaLista = QStringLiteral(
    " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE,"
    " A.COD_CCOS,A.COD_EMPR,                   A.COD_CCOS AS COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B  WHERE"
    " A.VAL_IDAD = 'S' AND        A.LIQ_UIDA = 'N' AND        ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND"
    "        A.FEC_SIST >= :FECINIC AND        A.FEC_SIST <= :FECFINA AND        A.COD_EMPR = B.COD_EMPR AND"
    "        A.COD_EMPL = B.COD_EMPL \n--QBEWHERE--\n AND 1=1 ");

// Qt keeps connections in one registry per process, so each name has to be new. The counter is
// atomic because the batch threads call this at the same time.
QString Conexion()
{
    static std::atomic<int> contador{0};
    return QStringLiteral("corrida_%1").arg(++contador);
}

void Fechas(QSqlQuery& q, const QSqlDatabase& pDb)
{
    // Both placeholders come from kSentenciaLista, so this fits the full list and the batch
    // statements alike.
    q.bindValue(QStringLiteral(":FECINIC"), server::DateValue(pDb, FechaInicio()));
    q.bindValue(QStringLiteral(":FECFINA"), server::DateValue(pDb, FechaFin()));
}

// The employees of a list statement, each once with its first contract, in list order.
std::vector<server::TEmpleadoLote> Empleados(QSqlDatabase& pDb, const QString& pStSql)
{
    QSqlQuery q(pDb);
    q.setForwardOnly(true);
    if (!q.prepare(pStSql))
        throw core::EDatabaseError(q.lastError().text());
    Fechas(q, pDb);
    if (!q.exec())
        throw core::EDatabaseError(q.lastError().text());
    std::vector<server::TEmpleadoLote> empleados;
    // NaN equals nothing, so the first row is always kept.
    double anterior = std::nan("");
    while (q.next()) {
        const double codigo = q.value(1).toDouble();
        // Only neighbouring rows are compared, which is why the statement must be ordered by
        // employee: 10000001, 10000001, 10000002 gives two entries, and the first keeps the
        // contract of its first row.
        if (codigo == anterior)
            continue;
        anterior = codigo;
        empleados.push_back({codigo, q.value(2).toString()});
    }
    return empleados;
}

// Batches are numbered from 1 here, while the vectors of the run count from 0. The count must be
// that of the employees passed to LiquidarLote with these parameters.
server::TParametrosLiquidacion Parametros(const TOpcionesCorrida& o, int pInLote, size_t pInCantidad)
{
    server::TParametrosLiquidacion p;
    p.SmCodEmpr = kEmpresa;
    p.InSessionID = o.InSesion;
    p.StCodUsua = QStringLiteral("BENCH");
    p.StCodProg = QStringLiteral("ZNmCtpli");
    p.DtFecInic = FechaInicio();
    p.DtFecFina = FechaFin();
    p.DtFecPago = FechaPago();
    p.BoActCalendario = o.BoActCalendario;
    p.BoValFecFina = true;
    p.BoVerErrores = true;
    p.SmLote = int16_t(pInLote);
    p.DoCantidad = double(pInCantidad);
    return p;
}

} // namespace

QString SentenciaLote(const std::vector<server::TEmpleadoLote>& pEmpleados)
{
    // Needs at least one employee: an empty list would leave empty parentheses, which is not valid
    // SQL.
    QString condicion = QStringLiteral("(");
    for (size_t i = 0; i < pEmpleados.size(); ++i) {
        QString contrato = pEmpleados[i].StNroCont;
        contrato.replace(QLatin1Char('\''), QStringLiteral("''"));
        // Employee 10000001 with contract 1 gives (A.COD_EMPL = 10000001 AND A.NRO_CONT = '1').
        // The code is cast to an integer because a double may print in exponent form. The contract
        // is filled in last, so that a percent sign in it is not taken for a marker by a later
        // arg().
        condicion += QStringLiteral("%1(A.COD_EMPL = %2 AND A.NRO_CONT = '%3')")
                         .arg(i == 0 ? QString() : QStringLiteral(" or "))
                         .arg(qint64(pEmpleados[i].DoCodEmpl))
                         .arg(contrato);
    }
    condicion += QLatin1Char(')');
    // trimmed() touches only the ends, so the line break after the --QBEWHERE-- comment survives;
    // without it the batch condition would become part of the comment.
    return kSentenciaLista.trimmed() + QStringLiteral(" AND ") + condicion + QStringLiteral("ORDER BY A.COD_EMPL");
}

std::vector<std::vector<server::TEmpleadoLote>> LotesDeEmpleados(const TOpcionesCorrida& pOpciones)
{
    std::vector<std::vector<server::TEmpleadoLote>> lotes;
    const QString nombre = Conexion();
    {
        QSqlDatabase db = server::OpenDatabase(pOpciones.StUbicacion, nombre);
        const std::vector<server::TEmpleadoLote> todos = Empleados(db, kSentenciaLista + QStringLiteral(" Order by a.cod_empl "));
        const size_t porLote = (todos.size() + size_t(pOpciones.InLotes) - 1) / size_t(pOpciones.InLotes);
        for (size_t desde = 0; desde < todos.size(); desde += porLote) {
            const auto hasta = todos.begin() + std::ptrdiff_t(std::min(todos.size(), desde + porLote));
            lotes.emplace_back(todos.begin() + std::ptrdiff_t(desde), hasta);
        }
    }
    server::CloseDatabase(nombre);
    return lotes;
}

std::vector<QString> SentenciasDeLotes(const TOpcionesCorrida& pOpciones)
{
    std::vector<QString> sentencias;
    for (const std::vector<server::TEmpleadoLote>& lote : LotesDeEmpleados(pOpciones))
        sentencias.push_back(SentenciaLote(lote));
    return sentencias;
}

TMedicionCorrida MedirLotes(size_t pInLotes, const std::function<TLoteListo(size_t)>& pPreparar, qint64 pInPid)
{
    // Each thread writes only to its own index, so these vectors need no lock, and they are read
    // after the joins.
    std::vector<TSalidaLote> salidas(pInLotes);
    std::vector<QString> fallos(pInLotes);
    // One place per batch and one for the calling thread, which starts the clock when it gets
    // through.
    std::barrier<> salida(std::ptrdiff_t(pInLotes + 1));
    std::vector<std::thread> hilos;
    for (size_t i = 0; i < pInLotes; ++i) {
        hilos.emplace_back([&, i] {
            TLoteListo lote;
            try {
                lote = pPreparar(i);
            } catch (const core::Exception& e) {
                fallos[i] = e.Message();
            }
            // A batch whose preparation failed must arrive too, or the others would wait forever.
            salida.arrive_and_wait();
            if (!lote)
                return;
            try {
                salidas[i] = lote();
            } catch (const core::Exception& e) {
                fallos[i] = e.Message();
            }
            lote = nullptr; // what it holds belongs to this thread
        });
    }
    salida.arrive_and_wait();
    QElapsedTimer reloj;
    reloj.start();
    for (std::thread& h : hilos)
        h.join();
    TMedicionCorrida m;
    m.DoSegundos = double(reloj.nsecsElapsed()) / 1e9;
    m.InPicoMemoriaKb = PicoMemoriaKb(pInPid);
    // Goes by batch number, so the failure reported is that of the lowest batch, not the earliest
    // in time.
    for (size_t i = 0; i < pInLotes; ++i) {
        if (!fallos[i].isEmpty())
            throw core::Exception(QStringLiteral("El lote %1 falló: %2").arg(i + 1).arg(fallos[i]));
        m.InEmpleados += salidas[i].InEmpleados;
        m.Resultados.push_back(salidas[i].InResultado);
        if (!salidas[i].StMensaje.isEmpty())
            m.SlMensajes << salidas[i].StMensaje;
    }
    return m;
}

TMedicionCorrida CorrerEnEsteProceso(const TOpcionesCorrida& pOpciones)
{
    // The client's part, not timed.
    const std::vector<QString> sentencias = SentenciasDeLotes(pOpciones);

    // The server's part: every session already holds its connection when its batch
    // arrives.
    const auto preparar = [&](size_t i) -> TLoteListo {
        const QString nombre = Conexion();
        QSqlDatabase db = server::OpenDatabase(pOpciones.StUbicacion, nombre);
        // The references stay valid because MedirLotes joins its threads before returning. The
        // lambda is mutable so that it can let go of its own copy of the connection.
        return [&pOpciones, &sentencias, i, nombre, db]() mutable {
            // Declared first so that it runs last, after the locals, and also when the settlement
            // throws. Closing the connection therefore falls within the measured time.
            const auto cerrar = qScopeGuard([&] {
                db = QSqlDatabase();
                server::CloseDatabase(nombre);
            });
            // Reading the batch's employees back from its statement is part of the timed work.
            const std::vector<server::TEmpleadoLote> empleados = Empleados(db, sentencias[i]);
            const server::TParametrosLiquidacion p = Parametros(pOpciones, int(i) + 1, empleados.size());
            server::RegistrarLote(db, p);
            const server::TResultadoLote r = server::LiquidarLote(db, p, empleados, server::TOpcionesLiquidacion());
            return TSalidaLote{r.InResultado, r.StMensaje, int(empleados.size())};
        };
    };
    return MedirLotes(sentencias.size(), preparar, QCoreApplication::applicationPid());
}

TMedicionCorrida CorrerEnOtroProceso(const TOpcionesCorrida& pOpciones)
{
    QProcess hijo;
    // The child's stderr goes straight through, leaving stdout to the measurement lines or the
    // error message.
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--corrida"), pOpciones.StUbicacion, QString::number(pOpciones.InSesion),
                QString::number(pOpciones.InLotes), pOpciones.BoActCalendario ? QStringLiteral("1") : QStringLiteral("0")});
    if (!hijo.waitForStarted(30000))
        throw core::Exception(QStringLiteral("No se pudo iniciar el proceso de la corrida: %1").arg(hijo.errorString()));
    hijo.waitForFinished(-1);
    const QString salida = QString::fromUtf8(hijo.readAllStandardOutput());
    if (hijo.exitStatus() != QProcess::NormalExit || hijo.exitCode() != 0)
        throw core::Exception(QStringLiteral("La corrida terminó con error: %1").arg(salida.trimmed()));
    TMedicionCorrida m;
    for (const QString& linea : salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString clave = linea.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a message may contain others.
        const QString valor = linea.section(QLatin1Char('='), 1);
        if (clave == u"segundos")
            m.DoSegundos = valor.toDouble();
        else if (clave == u"pico_kb")
            m.InPicoMemoriaKb = valor.toLongLong();
        else if (clave == u"empleados")
            m.InEmpleados = valor.toInt();
        else if (clave == u"resultado")
            m.Resultados.push_back(valor.toInt());
        else if (clave == u"mensaje")
            m.SlMensajes << valor;
    }
    return m;
}

int MainCorrida(const QStringList& pArgs)
{
    QTextStream out(stdout);
    if (pArgs.size() != 4) {
        out << "uso: --corrida <base> <sesion> <lotes> <calendario 0|1>\n";
        return 2;
    }
    TOpcionesCorrida o;
    o.StUbicacion = pArgs[0];
    o.InSesion = pArgs[1].toInt();
    o.InLotes = pArgs[2].toInt();
    o.BoActCalendario = pArgs[3] == u"1";
    try {
        const TMedicionCorrida m = CorrerEnEsteProceso(o);
        out << "segundos=" << QString::number(m.DoSegundos, 'f', 6) << '\n'
            << "pico_kb=" << m.InPicoMemoriaKb << '\n'
            << "empleados=" << m.InEmpleados << '\n';
        for (int32_t r : m.Resultados)
            out << "resultado=" << r << '\n';
        // The parent reads line by line, so a line break within a message would cut it short.
        for (const QString& s : m.SlMensajes)
            out << "mensaje=" << QString(s).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        return 0;
    } catch (const core::Exception& e) {
        out << e.Message() << '\n';
        return 1;
    }
}

// The figure is a high-water mark since the process started, so it includes whatever that process
// did before settling.
qint64 PicoMemoriaKb(qint64 pInPid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pInPid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& linea : f.readAll().split('\n')) {
        // A line such as "VmHWM:   123456 kB" loses its six-character label, and the first word of
        // the rest gives 123456.
        if (linea.startsWith("VmHWM:"))
            return linea.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace zafiro::bench
