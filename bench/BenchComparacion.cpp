/*
 * Sums up what a settlement session left in the database, compares it with another run's totals
 * and with the run's own reconciliation, and can undo the session so the same marks are settled
 * again. Totales fills a TTotales by SQL; Iguales and ConciliacionCuadra then work on that copy
 * alone. Totales has to be called before Deshacer, which deletes the rows it counts. Some figures
 * belong to the session and others to the whole company, so two runs compare only if the first is
 * undone before the second.
 */
#include "bench/BenchComparacion.h"

#include "bench/BenchDatos.h"
#include "platform/core/Exceptions.h"
#include "server/Conciliacion.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace zafiro::bench {

namespace {

// No row and a NULL, such as MAX over no rows, both come out as 0.
int Entero(QSqlDatabase& pDb, const QString& pStSql, const QVariantList& pValores)
{
    QSqlQuery q = EjecutarSql(pDb, pStSql, pValores);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace

bool TTotales::Iguales(const TTotales& o) const
{
    // A millisecond per mark, in hours.
    const double tolerancia = (InResultados + 1) / 3600000.0;
    // The margin grows with the number of results: 999 of them allow 1000 ms, about 0.00028 hours,
    // and the added one leaves a millisecond even with none. StConciliacion stays out of the
    // comparison.
    const auto cerca = [&](double a, double b) { return std::fabs(a - b) <= tolerancia; };
    return InResultados == o.InResultados && InLiquidadas == o.InLiquidadas && InLog == o.InLog && InPendientes == o.InPendientes
           && InNroRegi == o.InNroRegi && InCalendario == o.InCalendario && cerca(DoTrabajadas, o.DoTrabajadas)
           && cerca(DoOrdinarias, o.DoOrdinarias) && cerca(DoExtras, o.DoExtras) && cerca(DoNocturnas, o.DoNocturnas)
           && cerca(DoDominicales, o.DoDominicales);
}

bool TTotales::ConciliacionCuadra() const
{
    const server::TConciliacion c = server::TConciliacion::DeFila(StConciliacion);
    const double tolerancia = (InResultados + 1) / 3600000.0;
    // The reconciliation holds whole milliseconds and the tables hours, so 1800000 ms is compared
    // as 0.5.
    const auto cerca = [&](int64_t pInMs, double pDoHoras) { return std::fabs(double(pInMs) / 3600000.0 - pDoHoras) <= tolerancia; };
    return c.InLiquidadas == InResultados && c.TotalPendientes() == InPendientes && c.InListadas == InResultados + InPendientes
           && cerca(c.MsTrabajadas, DoTrabajadas) && cerca(c.MsOrdinarias, DoOrdinarias) && cerca(c.MsExtras, DoExtras)
           && cerca(c.MsNocturnas, DoNocturnas) && cerca(c.MsDominicales, DoDominicales);
}

QString TTotales::Texto() const
{
    // %11 stands in the middle but is filled last, since arg() replaces the lowest marker left on
    // each call.
    return QStringLiteral("%1 results, %2 marks settled, %3 log rows, %4 employees counted, %5 calendar rows,"
                          " %11 marks left pending; hours: %6 worked, %7 ordinary, %8 overtime, %9 night, %10 Sunday and holiday")
        .arg(InResultados)
        .arg(InLiquidadas)
        .arg(InLog)
        .arg(InNroRegi)
        .arg(InCalendario)
        .arg(DoTrabajadas, 0, 'f', 3)
        .arg(DoOrdinarias, 0, 'f', 3)
        .arg(DoExtras, 0, 'f', 3)
        .arg(DoNocturnas, 0, 'f', 3)
        .arg(DoDominicales, 0, 'f', 3)
        .arg(InPendientes);
}

TTotales Totales(QSqlDatabase& pDb, int32_t pInSesion)
{
    TTotales t;
    const int empresa = kEmpresa;
    QSqlQuery q = EjecutarSql(pDb,
                           QStringLiteral("SELECT COUNT(*), SUM(HOR_TRAB), SUM(HOR_ORDI), SUM(HOR_EXTR), SUM(HOR_NOCT), SUM(HOR_DOMI)"
                                          " FROM NM_PRELI WHERE COD_EMPR = ? AND RMT_LOGP = ?"),
                           {empresa, pInSesion});
    // An aggregate without GROUP BY returns one row even when the session has no results; its sums
    // are then NULL and read as 0.
    if (q.next()) {
        t.InResultados = q.value(0).toInt();
        t.DoTrabajadas = q.value(1).toDouble();
        t.DoOrdinarias = q.value(2).toDouble();
        t.DoExtras = q.value(3).toDouble();
        t.DoNocturnas = q.value(4).toDouble();
        t.DoDominicales = q.value(5).toDouble();
    }
    t.InLiquidadas = Entero(pDb, QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = ? AND LIQ_UIDA = 'S'"), {empresa});
    t.InLog = Entero(pDb, QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE COD_EMPR = ? AND RMT_LOGP = ?"), {empresa, pInSesion});
    t.InNroRegi = Entero(pDb, QStringLiteral("SELECT MAX(NRO_REGI) FROM GN_RGPRO WHERE COD_EMPR = ? AND RMT_IPRO = ?"),
                         {empresa, pInSesion});
    t.InCalendario = Entero(pDb, QStringLiteral("SELECT COUNT(*) FROM NM_CALTU WHERE COD_EMPR = ?"), {empresa});
    // These are the conditions the list statement of the runs puts on a mark, so the two have to
    // change together.
    t.InPendientes = Entero(pDb,
                            QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = ? AND VAL_IDAD = 'S' AND LIQ_UIDA = 'N'"
                                           " AND (IGN_ORAR IS NULL OR IGN_ORAR = 'N') AND FEC_SIST >= ? AND FEC_SIST <= ?"),
                            {empresa, server::DateValue(pDb, FechaInicio()), server::DateValue(pDb, FechaFin())});
    QSqlQuery c = EjecutarSql(pDb, QStringLiteral("SELECT DES_RGPR FROM GN_RGPRO WHERE COD_EMPR = ? AND RMT_IPRO = ?"),
                              {empresa, pInSesion});
    t.StConciliacion = c.next() ? c.value(0).toString() : QString();
    return t;
}

void Deshacer(QSqlDatabase& pDb, int32_t pInSesion)
{
    const int empresa = kEmpresa;
    if (!pDb.transaction())
        throw core::EDatabaseError(pDb.lastError().text());
    try {
        // Must run before NM_PRELI is emptied: the session's marks are known only through its
        // result rows, and after the delete the subquery would find none and leave them settled.
        EjecutarSql(pDb, QStringLiteral("UPDATE NM_CTRRE SET LIQ_UIDA = 'N' WHERE COD_EMPR = ? AND RMT_CTRR IN"
                                     " (SELECT P.RMT_CTRR FROM NM_PRELI P WHERE P.COD_EMPR = ? AND P.RMT_LOGP = ?)"),
                 {empresa, empresa, pInSesion});
        EjecutarSql(pDb, QStringLiteral("DELETE FROM NM_PRELI WHERE COD_EMPR = ? AND RMT_LOGP = ?"), {empresa, pInSesion});
        EjecutarSql(pDb, QStringLiteral("DELETE FROM GN_DLOGE WHERE COD_EMPR = ? AND RMT_LOGP = ?"), {empresa, pInSesion});
        EjecutarSql(pDb, QStringLiteral("DELETE FROM GN_RGPRO WHERE COD_EMPR = ? AND RMT_IPRO = ?"), {empresa, pInSesion});
        EjecutarSql(pDb, QStringLiteral("DELETE FROM NM_CALTU WHERE COD_EMPR = ?"), {empresa});
        if (!pDb.commit())
            throw core::EDatabaseError(pDb.lastError().text());
    } catch (...) {
        // A failed commit ends here too; the caller gets the original exception.
        pDb.rollback();
        throw;
    }
}

} // namespace zafiro::bench
