#include "bench/BenchPiso.h"

#include "bench/BenchDatos.h"
#include "platform/core/Exceptions.h"
#include "server/Liquidacion.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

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

// The conditions on the marks A restricted to a batch's employees (two more values: the
// first and the last). SQLite, without statistics of ranges, takes the period's index for
// a date range that covers the table and reads every mark of the period for every batch;
// the unary plus leaves it the employees' one.
QString DelLote(const TDialecto& d, QString pStCondicion)
{
    if (d.BoSqlite)
        pStCondicion.replace(QStringLiteral("A.FEC_SIST"), QStringLiteral("+A.FEC_SIST"));
    return pStCondicion + QStringLiteral(" AND A.COD_EMPL BETWEEN ? AND ?");
}

// Every mark of the employees that has an interval (entry and exit, the exit not before
// it), pending or settled, of the period or not (values: company, start, end, and the
// employees' range for a batch), kept in the temporary table PISO_TODAS for the overlaps and
// the days' settled hours: PROPIA 1 for the marks this settlement decides, the others
// with their state LIQ, the hours H of their shift when valid (HorasTurno otherwise) and the
// ordinary hours ORD they were settled with (their length without a result row).
QString SentenciaTodas(const TDialecto& d, const TParametrosPiso& p)
{
    const server::TOpcionesLiquidacion o;
    QString condicion = QStringLiteral(" A.COD_EMPR = ? AND A.VAL_IDAD = 'S' AND (A.IGN_ORAR IS NULL OR A.IGN_ORAR = 'N')"
                                       " AND A.HOR_ENTR IS NOT NULL AND A.HOR_SALI IS NOT NULL");
    if (p.Empleados)
        condicion += QStringLiteral(" AND A.COD_EMPL BETWEEN ? AND ?");
    return QStringLiteral(
               "INSERT INTO PISO_TODAS (COD_EMPL, NRO_CONT, RMT_CTRR, E, S, LIQ, PROPIA, H, ORD)"
               " SELECT COD_EMPL, NRO_CONT, RMT_CTRR, E, S, LIQ, PROPIA, H, CAST(ROUND(COALESCE(ORDI * 3600000.0, S - E)) AS BIGINT)"
               " FROM (SELECT A.COD_EMPL, A.NRO_CONT, A.RMT_CTRR, %1 AS E, %2 AS S, A.LIQ_UIDA AS LIQ,"
               "  CASE WHEN A.LIQ_UIDA = 'N' AND A.FEC_SIST >= ? AND A.FEC_SIST <= ? THEN 1 ELSE 0 END AS PROPIA,"
               "  CAST(ROUND(CASE WHEN T.NUM_HORA > 0 AND T.NUM_HORA <= 24 THEN T.NUM_HORA ELSE %3 END * 3600000) AS BIGINT) AS H,"
               "  P.HOR_ORDI AS ORDI"
               "  FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
               "  LEFT JOIN NM_PRELI P ON P.COD_EMPR = A.COD_EMPR AND P.RMT_CTRR = A.RMT_CTRR WHERE %4) X WHERE S >= E")
        .arg(d.Ms(QStringLiteral("A.HOR_ENTR")), d.Ms(QStringLiteral("A.HOR_SALI")))
        .arg(o.DoHorasTurnoDefecto)
        .arg(condicion);
}

// Two marks of one employee overlap when each starts before the other ends (any contract,
// settled or not); pStOtra is the other one, from PISO_TODAS.
QString Solapan(const QString& pStOtra, const QString& pStMarca)
{
    return QStringLiteral("%1.COD_EMPL = %2.COD_EMPL AND %1.RMT_CTRR <> %2.RMT_CTRR AND %1.E < %2.S AND %2.E < %1.S")
        .arg(pStOtra, pStMarca);
}

// The period's pending marks as the engine's rules see them (three values: company, start,
// end), kept in a temporary table for the statements that follow: each mark with its entry E and exit S in milliseconds, its day DIA (of the
// entry), the shift's ordinary hours H (HT as the shift gives them) and its fault: 'I' not
// valid, 'X' no exit, 'C' a shift still running on the last day, 'L' longer than the limit,
// 'O' overlapping another mark, null when sound. MALO is 1 for every mark of a day that has
// a fault.
QString SentenciaMarcas(const TDialecto& d, const TParametrosPiso& p)
{
    const server::TOpcionesLiquidacion o;
    const qint64 limite = std::llround(o.DoHorasMaximasMarca * 3600000.0);
    const qint64 ultimoDia = qint64(FechaFin().Val);
    return QStringLiteral(
               "WITH M AS (SELECT A.COD_EMPR, A.RMT_CTRR, A.COD_EMPL, A.NRO_CONT, A.FEC_SIST, A.COD_TURN AS TURNO,"
               "  T.COD_TURN AS TURNO_OK, T.NUM_HORA AS HT, %1 AS E, %2 AS S, %3 AS FS,"
               "  CAST(ROUND(COALESCE(T.NUM_HORA, %4) * 3600000) AS BIGINT) AS H"
               "  FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN WHERE %5),"
               " F AS (SELECT M.*, COALESCE(M.E, M.FS) / 86400000 AS DIA,"
               "  CASE WHEN M.E IS NULL THEN 'I'"
               "   WHEN M.S IS NULL THEN CASE WHEN M.FS / 86400000 = %6 AND %7 = 0 THEN 'C' ELSE 'X' END"
               "   WHEN M.S < M.E OR M.TURNO IS NULL OR M.TURNO_OK IS NULL OR M.HT <= 0 OR M.HT > 24 THEN 'I'"
               "   WHEN M.S - M.E > %8 THEN 'L'"
               "   WHEN EXISTS (SELECT 1 FROM PISO_TODAS X WHERE %9) THEN 'O' END AS FALTA"
               "  FROM M),"
               " C AS (SELECT F.*, MAX(CASE WHEN F.FALTA IS NULL THEN 0 ELSE 1 END)"
               "  OVER (PARTITION BY F.COD_EMPL, F.NRO_CONT, F.DIA) AS MALO FROM F)"
               " INSERT INTO PISO_MARCAS (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, FEC_SIST, TURNO, TURNO_OK, HT, E, S, FS, H,"
               " DIA, FALTA, MALO) SELECT COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, FEC_SIST, TURNO, TURNO_OK, HT, E, S, FS, H,"
               " DIA, FALTA, MALO FROM C")
        .arg(d.Ms(QStringLiteral("A.HOR_ENTR")), d.Ms(QStringLiteral("A.HOR_SALI")), d.Ms(QStringLiteral("A.FEC_SIST")))
        .arg(o.DoHorasTurnoDefecto)
        .arg(p.Empleados ? DelLote(d, kPendiente) : kPendiente)
        .arg(ultimoDia)
        .arg(p.BoValFecFina ? 1 : 0)
        .arg(limite)
        .arg(Solapan(QStringLiteral("X"), QStringLiteral("M")));
}

// Hours of the sound days' marks (values: company of the holidays, then the row's),
// with the night window (19:00 to 06:00) of the day before the entry, the entry's day and
// the next one, and the Sundays and holidays among the entry's day and the next: no mark
// within the limit reaches further. The day's ordinary hours are those of its first mark's
// shift, settled marks of the contract included, less what those were paid; the rest is
// taken by its marks in order of entry.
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
                   + QStringLiteral("CASE WHEN (M.DIA + %1) %% 7 = 1 OR (M.DIA + %1) IN (SELECT DIA FROM FESTIVOS) THEN %2 ELSE 0 END")
                         .arg(k)
                         .arg(d.Max(QStringLiteral("0"), d.Min(QStringLiteral("M.S"), base + QStringLiteral(" + ") + dia)
                                                            + QStringLiteral(" - ") + d.Max(QStringLiteral("M.E"), base)));
    }
    domingo.replace(QStringLiteral("%%"), QStringLiteral("%"));
    const QString ordinario = d.Min(QStringLiteral("M.S - M.E"), d.Max(QStringLiteral("0"), QStringLiteral("M.HD - M.PREVIO")));
    const QString dias = QStringLiteral("PARTITION BY COD_EMPL, NRO_CONT, DIA ORDER BY E, RMT_CTRR");
    return QStringLiteral(
                 "WITH FESTIVOS AS (SELECT DISTINCT %1 / 86400000 AS DIA FROM GN_FESTI WHERE COD_EMPR = ?),"
                 " U AS (SELECT COD_EMPL, NRO_CONT, DIA, E, RMT_CTRR, H, 0 AS ORD, 1 AS PROPIA FROM PISO_MARCAS WHERE MALO = 0"
                 "  UNION ALL SELECT COD_EMPL, NRO_CONT, E / 86400000, E, RMT_CTRR, H, ORD, 0 FROM PISO_TODAS"
                 "  WHERE PROPIA = 0 AND LIQ = 'S'),"
                 " W AS (SELECT RMT_CTRR, PROPIA, FIRST_VALUE(H) OVER (%2) - SUM(ORD) OVER (PARTITION BY COD_EMPL, NRO_CONT, DIA)"
                 "  AS HD FROM U),"
                 " R AS (SELECT C.*, W.HD,"
                 "  COALESCE(SUM(C.S - C.E) OVER (PARTITION BY C.COD_EMPL, C.NRO_CONT, C.DIA ORDER BY C.E, C.RMT_CTRR"
                 "  ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS PREVIO"
                 "  FROM PISO_MARCAS C JOIN W ON W.RMT_CTRR = C.RMT_CTRR AND W.PROPIA = 1 WHERE C.MALO = 0)"
                 " INSERT INTO NM_PRELI (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, FEC_SIST, FEC_PAGO, RMT_LOGP, HOR_TRAB,"
                 " HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI, ACT_USUA, ACT_HORA, ACT_ESTA)"
                 " SELECT M.COD_EMPR, M.RMT_CTRR, M.COD_EMPL, M.NRO_CONT, M.FEC_SIST, ?, ?,"
                 " (M.S - M.E) / 3600000.0, %3 / 3600000.0, (M.S - M.E - %3) / 3600000.0, (%4) / 3600000.0,"
                 " (%5) / 3600000.0, 'BENCH', ?, 'A' FROM R M")
                 .arg(d.Ms(QStringLiteral("FEC_FEST")), dias, ordinario, noche, domingo);
}

// "HH:MM" of a length in milliseconds, with ":SS" when it is not whole minutes and ",mmm"
// when it is not whole seconds, as the engine writes it.
QString Duracion(const TDialecto& d, const QString& pStMs)
{
    const QString ms = QStringLiteral("(") + pStMs + QStringLiteral(")");
    const auto cifras = [&](const QString& pStValor, int pInAncho) {
        if (d.BoSqlite)
            return QStringLiteral("printf('%0") + QString::number(pInAncho) + QStringLiteral("d', ") + pStValor + QStringLiteral(")");
        return QStringLiteral("lpad(CAST(") + pStValor + QStringLiteral(" AS TEXT), ") + QString::number(pInAncho) + QStringLiteral(", '0')");
    };
    return cifras(ms + QStringLiteral(" / 3600000"), 2) + QStringLiteral(" || ':' || ")
           + cifras(QStringLiteral("(") + ms + QStringLiteral(" / 60000 % 60)"), 2)
           + QStringLiteral(" || CASE WHEN %1 % 60000 <> 0 THEN ':' || %2 ELSE '' END").arg(ms, cifras(QStringLiteral("(") + ms + QStringLiteral(" / 1000 % 60)"), 2))
           + QStringLiteral(" || CASE WHEN %1 % 1000 <> 0 THEN ',' || %2 ELSE '' END").arg(ms, cifras(QStringLiteral("(") + ms + QStringLiteral(" % 1000)"), 3));
}

// A shift's hours as the engine writes them: whole numbers without decimals, a decimal comma.
QString TextoHoras(const TDialecto& d, const QString& pStHoras)
{
    return QStringLiteral("CASE WHEN %1 = ROUND(%1) THEN %2 ELSE REPLACE(%3, '.', ',') END")
        .arg(pStHoras, d.Texto(QStringLiteral("CAST(%1 AS BIGINT)").arg(pStHoras)), d.Texto(pStHoras));
}

// A log row for every mark with a fault but a shift still running, in the engine's words.
QString SentenciaLog(const TDialecto& d)
{
    const server::TOpcionesLiquidacion o;
    const qint64 limite = std::llround(o.DoHorasMaximasMarca * 3600000.0);
    // The mark it overlaps: the first before it that reaches into it, else the first after
    // it that starts before it ends.
    const QString otra = QStringLiteral(
        "COALESCE((SELECT Y.RMT_CTRR FROM PISO_TODAS Y WHERE %1 AND (Y.E < C.E OR (Y.E = C.E AND Y.RMT_CTRR < C.RMT_CTRR))"
        " ORDER BY Y.E, Y.RMT_CTRR LIMIT 1),"
        " (SELECT Y.RMT_CTRR FROM PISO_TODAS Y WHERE %1 AND (Y.E > C.E OR (Y.E = C.E AND Y.RMT_CTRR > C.RMT_CTRR))"
        " ORDER BY Y.E, Y.RMT_CTRR LIMIT 1))")
                             .arg(Solapan(QStringLiteral("Y"), QStringLiteral("C")));
    const QString laOtra = d.Texto(QStringLiteral("O.RMT_CTRR"))
                           + QStringLiteral(" || CASE WHEN O.NRO_CONT <> C.NRO_CONT THEN ' del contrato ' || TRIM(O.NRO_CONT) ELSE '' END"
                                            " || CASE WHEN O.LIQ = 'S' THEN ', ya liquidada' ELSE '' END");
    const QString causa = QStringLiteral(
        "CASE WHEN C.E IS NULL THEN 'marcación incompleta, sin hora de entrada'"
        " WHEN C.S IS NULL THEN 'marcación incompleta, sin hora de salida'"
        " WHEN C.S < C.E THEN 'la hora de salida es anterior a la hora de entrada'"
        " WHEN C.TURNO IS NULL THEN 'la marcación no tiene turno'"
        " WHEN C.TURNO_OK IS NULL THEN 'el turno ' || %1 || ' no existe para la empresa ' || %2"
        " WHEN C.HT <= 0 OR C.HT > 24 THEN 'el turno ' || %1 || ' tiene ' || %6 || ' horas ordinarias; un turno debe tener más de 0 y hasta 24'"
        " WHEN C.FALTA = 'L' THEN 'la marcación dura ' || %3 || ' horas, más que el límite de ' || %4 || '; queda retenida para revisión'"
        " ELSE 'se solapa con la marcación ' || %5 || '; queda retenida para revisión' END")
                             .arg(d.Texto(QStringLiteral("C.TURNO")), d.Texto(QStringLiteral("C.COD_EMPR")),
                                  Duracion(d, QStringLiteral("C.S - C.E")), Duracion(d, QString::number(limite)), laOtra,
                                  TextoHoras(d, QStringLiteral("C.HT")));
    return QStringLiteral(
                 "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                 " RMT_THRD, TXT_ERRO)"
                 " SELECT 'BENCH', ?, 'A', C.COD_EMPR, ?, 'BENCH', 'ZNmCtpli', ?, 1,"
                 " 'Empleado ' || %1 || ', contrato ' || TRIM(C.NRO_CONT) || ', marcación ' || %2 || ', fecha ' || %3"
                 " || ': ' || %4 || '.'"
                 " FROM (SELECT C.*, CASE WHEN C.FALTA = 'O' THEN %5 END AS OTRA FROM PISO_MARCAS C"
                 " WHERE C.FALTA IS NOT NULL AND C.FALTA <> 'C') C LEFT JOIN PISO_TODAS O ON O.RMT_CTRR = C.OTRA"
                 " ORDER BY C.COD_EMPL, C.NRO_CONT, C.FEC_SIST, C.E, C.RMT_CTRR")
                 .arg(d.Texto(QStringLiteral("CAST(C.COD_EMPL AS BIGINT)")), d.Texto(QStringLiteral("C.RMT_CTRR")),
                      d.DiaTexto(QStringLiteral("C.FEC_SIST")), causa, otra);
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
    QVariantList periodo{empresa, inicio, fin};
    if (pParams.Empleados)
        periodo << pParams.Empleados->first << pParams.Empleados->second;
    // IMMEDIATE: batches of the parallel floor would otherwise meet as readers that
    // cannot all become the writer.
    EjecutarSql(pDb, d.BoSqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    try {
        // The rules' view of the marks, computed once for the statements that follow.
        const QString doble = d.BoSqlite ? QStringLiteral("DOUBLE") : QStringLiteral("DOUBLE PRECISION");
        const QString alConfirmar = d.BoSqlite ? QString() : QStringLiteral(" ON COMMIT DROP");
        if (d.BoSqlite) {
            EjecutarSql(pDb, QStringLiteral("DROP TABLE IF EXISTS temp.PISO_MARCAS"));
            EjecutarSql(pDb, QStringLiteral("DROP TABLE IF EXISTS temp.PISO_TODAS"));
        }
        EjecutarSql(pDb, QStringLiteral("CREATE TEMP TABLE PISO_TODAS (COD_EMPL %1, NRO_CONT VARCHAR(12), RMT_CTRR INTEGER,"
                                        " E BIGINT, S BIGINT, LIQ VARCHAR(1), PROPIA INTEGER, H BIGINT, ORD BIGINT)%2")
                             .arg(doble, alConfirmar));
        QVariantList todas{inicio, fin, empresa};
        if (pParams.Empleados)
            todas << pParams.Empleados->first << pParams.Empleados->second;
        EjecutarSql(pDb, SentenciaTodas(d, pParams), todas);
        EjecutarSql(pDb, QStringLiteral("CREATE INDEX PISO_TODAS_EMPL ON PISO_TODAS (COD_EMPL, E)"));
        EjecutarSql(pDb, QStringLiteral("CREATE TEMP TABLE PISO_MARCAS (COD_EMPR INTEGER, RMT_CTRR INTEGER, COD_EMPL %1,"
                                        " NRO_CONT VARCHAR(12), FEC_SIST %2, TURNO INTEGER, TURNO_OK INTEGER, HT %1, E BIGINT, S BIGINT,"
                                        " FS BIGINT, H BIGINT, DIA BIGINT, FALTA VARCHAR(1), MALO INTEGER)%3")
                             .arg(doble, d.BoSqlite ? QStringLiteral("TIMESTAMP") : QStringLiteral("TIMESTAMP(3)"), alConfirmar));
        EjecutarSql(pDb, SentenciaMarcas(d, pParams), periodo);
        EjecutarSql(pDb, SentenciaLog(d), {ahora, pParams.InSesion, fin});
        EjecutarSql(pDb, SentenciaResultados(d), {empresa, pago, pParams.InSesion, ahora});
        EjecutarSql(pDb,
                 QStringLiteral("UPDATE NM_CTRRE SET LIQ_UIDA = 'S', ACT_USUA = 'BENCH', ACT_HORA = ?, ACT_ESTA = 'A'"
                                " WHERE COD_EMPR = ? AND LIQ_UIDA = 'N' AND RMT_CTRR IN %1")
                     // A batch claims its own marks: the session's results so far
                     // hold the other batches' too.
                     .arg(pParams.Empleados ? QStringLiteral("(SELECT C.RMT_CTRR FROM PISO_MARCAS C WHERE C.MALO = 0)")
                                            : QStringLiteral("(SELECT P.RMT_CTRR FROM NM_PRELI P WHERE P.COD_EMPR = ? AND P.RMT_LOGP = ?)")),
                 pParams.Empleados ? QVariantList{ahora, empresa} : QVariantList{ahora, empresa, empresa, pParams.InSesion});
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
        // The run counts every employee of its list with pending marks, once whatever its
        // contracts (as the window's gauge does); its batches' sizes are per contract.
        EjecutarSql(pDb,
                 QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, COD_EMPL, NRO_REGI,"
                                " FEC_RGPR, NUM_RGPR, ACT_USUA, ACT_HORA, ACT_ESTA)"
                                " SELECT ?, ?, 'BENCH', 'ZNmCtpli', 'P', MAX(K.COD_EMPL), COUNT(DISTINCT K.COD_EMPL), ?, COUNT(*), 'BENCH', ?, 'A'"
                                " FROM (SELECT DISTINCT COD_EMPL, NRO_CONT FROM PISO_MARCAS) K WHERE 1 = 1")
                     + (pParams.Empleados ? QStringLiteral(" ON CONFLICT (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR) DO UPDATE"
                                                           " SET NRO_REGI = GN_RGPRO.NRO_REGI + excluded.NRO_REGI,"
                                                           " NUM_RGPR = GN_RGPRO.NUM_RGPR + excluded.NUM_RGPR")
                                          : QString()),
                 QVariantList{empresa, pParams.InSesion, ahora, ahora});
        if (d.BoSqlite) {
            EjecutarSql(pDb, QStringLiteral("DROP TABLE temp.PISO_MARCAS"));
            EjecutarSql(pDb, QStringLiteral("DROP TABLE temp.PISO_TODAS"));
        }
        EjecutarSql(pDb, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(pDb).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace zafiro::bench
