#include "bench/BenchPiso.h"

#include "bench/BenchDatos.h"
#include "platform/core/Exceptions.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace zafiro::bench {

namespace {

struct TDialecto {
    bool BoSqlite;
    QString Min(const QString& a, const QString& b) const
    {
        return QStringLiteral("%1(%2, %3)").arg(BoSqlite ? QStringLiteral("MIN") : QStringLiteral("LEAST"), a, b);
    }
    QString Max(const QString& a, const QString& b) const
    {
        return QStringLiteral("%1(%2, %3)").arg(BoSqlite ? QStringLiteral("MAX") : QStringLiteral("GREATEST"), a, b);
    }
    // Milliseconds since 30 December 1899, as the engine computes them.
    QString Ms(const QString& pStColumna) const
    {
        if (BoSqlite)
            return QStringLiteral("CAST(ROUND((julianday(%1) - 2415018.5) * 86400000.0) AS INTEGER)").arg(pStColumna);
        return QStringLiteral("CAST(ROUND(EXTRACT(EPOCH FROM (%1 - TIMESTAMP '1899-12-30 00:00:00')) * 1000) AS BIGINT)")
            .arg(pStColumna);
    }
    QString Texto(const QString& pStExpr) const
    {
        return BoSqlite ? pStExpr : QStringLiteral("CAST(%1 AS TEXT)").arg(pStExpr);
    }
    QString DiaTexto(const QString& pStColumna) const
    {
        return BoSqlite ? QStringLiteral("strftime('%d/%m/%Y', %1)").arg(pStColumna)
                        : QStringLiteral("to_char(%1, 'DD/MM/YYYY')").arg(pStColumna);
    }
};

const QString kPendiente = QStringLiteral(
    " A.COD_EMPR = ? AND A.VAL_IDAD = 'S' AND A.LIQ_UIDA = 'N' AND (A.IGN_ORAR IS NULL OR A.IGN_ORAR = 'N')"
    " AND A.FEC_SIST >= ? AND A.FEC_SIST <= ?");

// Hours of the marks, with the night window (19:00 to 06:00) of the day before the entry,
// the entry's day and the next one, and the Sundays among the entry's day and the next:
// the benchmark's marks last less than a day.
QString SentenciaResultados(const TDialecto& d)
{
    const QString dia = QStringLiteral("86400000");
    QString noche;
    for (int k : {-1, 0, 1}) {
        const QString base = QStringLiteral("((M.DIA + (%1)) * %2)").arg(k).arg(dia);
        noche += (noche.isEmpty() ? QString() : QStringLiteral(" + "))
                 + d.Max(QStringLiteral("0"), d.Min(QStringLiteral("M.S"), base + QStringLiteral(" + 108000000")) + QStringLiteral(" - ")
                                                  + d.Max(QStringLiteral("M.E"), base + QStringLiteral(" + 68400000")));
    }
    QString domingo;
    for (int k : {0, 1}) {
        const QString base = QStringLiteral("((M.DIA + %1) * %2)").arg(k).arg(dia);
        domingo += (domingo.isEmpty() ? QString() : QStringLiteral(" + "))
                   + QStringLiteral("CASE WHEN (M.DIA + %1) %% 7 = 1 THEN %2 ELSE 0 END")
                         .arg(k)
                         .arg(d.Max(QStringLiteral("0"), d.Min(QStringLiteral("M.S"), base + QStringLiteral(" + ") + dia)
                                                            + QStringLiteral(" - ") + d.Max(QStringLiteral("M.E"), base)));
    }
    domingo.replace(QStringLiteral("%%"), QStringLiteral("%"));
    const QString ordinario = d.Min(QStringLiteral("M.S - M.E"), QStringLiteral("M.H"));
    return QStringLiteral(
               "INSERT INTO NM_PRELI (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, FEC_SIST, FEC_PAGO, RMT_LOGP, HOR_TRAB,"
               " HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI, ACT_USUA, ACT_HORA, ACT_ESTA)"
               " SELECT M.COD_EMPR, M.RMT_CTRR, M.COD_EMPL, M.NRO_CONT, M.FEC_SIST, ?, ?,"
               " (M.S - M.E) / 3600000.0, %1 / 3600000.0, (M.S - M.E - %1) / 3600000.0, (%2) / 3600000.0,"
               " (%3) / 3600000.0, 'BENCH', ?, 'A'"
               " FROM (SELECT A.COD_EMPR, A.RMT_CTRR, A.COD_EMPL, A.NRO_CONT, A.FEC_SIST, %4 AS E, %5 AS S,"
               "       %4 / 86400000 AS DIA, CAST(ROUND(COALESCE(T.NUM_HORA, 8) * 3600000) AS BIGINT) AS H"
               "       FROM NM_CTRRE A JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
               "       WHERE %6 AND A.HOR_ENTR IS NOT NULL AND A.HOR_SALI IS NOT NULL AND A.HOR_SALI >= A.HOR_ENTR) M")
        .arg(ordinario, noche, domingo, d.Ms(QStringLiteral("A.HOR_ENTR")), d.Ms(QStringLiteral("A.HOR_SALI")), kPendiente);
}

QString SentenciaLog(const TDialecto& d)
{
    const QString causa = QStringLiteral(
        "CASE WHEN A.HOR_ENTR IS NULL THEN 'marcación incompleta, sin hora de entrada'"
        " WHEN A.HOR_SALI IS NULL THEN 'marcación incompleta, sin hora de salida'"
        " WHEN A.HOR_SALI < A.HOR_ENTR THEN 'la hora de salida es anterior a la hora de entrada'"
        " WHEN A.COD_TURN IS NULL THEN 'la marcación no tiene turno'"
        " ELSE 'el turno ' || %1 || ' no existe para la empresa ' || %2 END")
                             .arg(d.Texto(QStringLiteral("A.COD_TURN")), d.Texto(QStringLiteral("A.COD_EMPR")));
    return QStringLiteral(
               "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
               " RMT_THRD, TXT_ERRO)"
               " SELECT 'BENCH', ?, 'A', A.COD_EMPR, ?, 'BENCH', 'ZNmCtpli', ?, 1,"
               " 'Empleado ' || %1 || ', contrato ' || TRIM(A.NRO_CONT) || ', fecha ' || %2 || ': ' || %3 || '.'"
               " FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
               " WHERE %4 AND (A.HOR_ENTR IS NULL OR A.HOR_SALI IS NULL OR A.HOR_SALI < A.HOR_ENTR OR T.COD_TURN IS NULL)"
               " ORDER BY A.COD_EMPL, A.NRO_CONT, A.FEC_SIST")
        .arg(d.Texto(QStringLiteral("CAST(A.COD_EMPL AS BIGINT)")), d.DiaTexto(QStringLiteral("A.FEC_SIST")), causa, kPendiente);
}

} // namespace

void LiquidarEnBloque(QSqlDatabase& pDb, const TParametrosPiso& pParams)
{
    const TDialecto d{server::IsSqlite(pDb)};
    const QVariant ahora = server::DateValue(pDb, core::Now());
    const QVariant inicio = server::DateValue(pDb, FechaInicio());
    const QVariant fin = server::DateValue(pDb, FechaFin());
    const QVariant pago = server::DateValue(pDb, FechaPago());
    const int empresa = kEmpresa;
    if (!pDb.transaction())
        throw core::EDatabaseError(pDb.lastError().text());
    try {
        EjecutarSql(pDb, SentenciaLog(d), {ahora, pParams.InSesion, fin, empresa, inicio, fin});
        EjecutarSql(pDb, SentenciaResultados(d), {pago, pParams.InSesion, ahora, empresa, inicio, fin});
        EjecutarSql(pDb,
                 QStringLiteral("UPDATE NM_CTRRE SET LIQ_UIDA = 'S', ACT_USUA = 'BENCH', ACT_HORA = ?, ACT_ESTA = 'A'"
                                " WHERE COD_EMPR = ? AND LIQ_UIDA = 'N' AND RMT_CTRR IN"
                                " (SELECT P.RMT_CTRR FROM NM_PRELI P WHERE P.COD_EMPR = ? AND P.RMT_LOGP = ?)"),
                 {ahora, empresa, empresa, pParams.InSesion});
        if (pParams.BoActCalendario) {
            EjecutarSql(pDb,
                     QStringLiteral("INSERT INTO NM_CALTU (COD_EMPR, COD_EMPL, NRO_CONT, FEC_CALE, COD_TURN, IND_LIQU, ACT_USUA,"
                                    " ACT_HORA, ACT_ESTA)"
                                    " SELECT P.COD_EMPR, P.COD_EMPL, P.NRO_CONT, P.FEC_SIST, MAX(A.COD_TURN), 'S', 'BENCH', ?, 'A'"
                                    " FROM NM_PRELI P JOIN NM_CTRRE A ON A.COD_EMPR = P.COD_EMPR AND A.RMT_CTRR = P.RMT_CTRR"
                                    " WHERE P.COD_EMPR = ? AND P.RMT_LOGP = ?"
                                    " GROUP BY P.COD_EMPR, P.COD_EMPL, P.NRO_CONT, P.FEC_SIST"
                                    " ON CONFLICT (COD_EMPR, COD_EMPL, NRO_CONT, FEC_CALE) DO UPDATE SET"
                                    " COD_TURN = excluded.COD_TURN, IND_LIQU = excluded.IND_LIQU,"
                                    " ACT_USUA = excluded.ACT_USUA, ACT_HORA = excluded.ACT_HORA"),
                     {ahora, empresa, pParams.InSesion});
        }
        EjecutarSql(pDb,
                 QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, COD_EMPL, NRO_REGI,"
                                " FEC_RGPR, NUM_RGPR, ACT_USUA, ACT_HORA, ACT_ESTA)"
                                " SELECT ?, ?, 'BENCH', 'ZNmCtpli', 'P', MAX(A.COD_EMPL), COUNT(DISTINCT A.COD_EMPL), ?,"
                                " COUNT(DISTINCT A.COD_EMPL), 'BENCH', ?, 'A'"
                                " FROM NM_CTRRE A WHERE A.COD_EMPR = ? AND A.FEC_SIST >= ? AND A.FEC_SIST <= ?"),
                 {empresa, pParams.InSesion, ahora, ahora, empresa, inicio, fin});
        if (!pDb.commit())
            throw core::EDatabaseError(pDb.lastError().text());
    } catch (...) {
        pDb.rollback();
        throw;
    }
}

} // namespace zafiro::bench
