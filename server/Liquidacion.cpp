// The settlement of a batch: per employee and contract one transaction that reads the
// pending marks, computes their hours, claims them with a guard, writes the results and
// advances the progress row.
#include "server/Liquidacion.h"

#include "platform/dac/DacResultReader.h"
#include "platform/dac/DacValues.h"
#include "server/LiquidacionHoras.h"
#include "server/LiquidacionReglas.h"
#include "server/Liquidacion_p.h"
#include "server/ServerDb.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace zafiro::server {

namespace {

using namespace liquidacion;

// Rows per multi-row statement; an employee with more marks uses several.
constexpr int kMaxFilas = 64;
// Causes quoted in the batch's message.
constexpr int kCausasEnMensaje = 3;

struct TMarca {
    int32_t InRmtCtrr = 0;
    int64_t InFecSist = 0;
    QVariant VaCodTurn; // ready to bind
    TMarcaRegla Regla;
};

// What one employee's transaction reports to the batch: the counts, and one line of text per
// logged cause.
struct TResultadoEmpleado {
    TConciliacion Conciliacion;
    QStringList SlCausas;
};

// Milliseconds since 30 December 1899 of a date-time column, computed by the database
// so that no text is parsed here.
QString ExprMs(bool pBoSqlite, const QString& pStColumna)
{
    // 2415018.5 is the Julian day of 30 December 1899 at midnight. 31 December 1899 at 06:00 is
    // 1.25 days later and gives 108000000. ROUND absorbs the floating-point error of julianday,
    // which CAST alone would cut down to the millisecond before.
    if (pBoSqlite)
        return QStringLiteral("CAST(ROUND((julianday(%1) - 2415018.5) * 86400000.0) AS INTEGER)").arg(pStColumna);
    return QStringLiteral("CAST(ROUND(EXTRACT(EPOCH FROM (%1 - TIMESTAMP '1899-12-30 00:00:00')) * 1000) AS BIGINT)")
        .arg(pStColumna);
}

QString TextoEmpleado(double pDoCodEmpl)
{
    // A whole code prints without exponent or decimals, so 1234567 stays 1234567 while 12.5 takes
    // the other branch. The 1e15 bound keeps the cast within qint64 and within the integers a
    // double holds exactly.
    if (std::floor(pDoCodEmpl) == pDoCodEmpl && std::fabs(pDoCodEmpl) < 1e15)
        return QString::number(qint64(pDoCodEmpl));
    return QString::number(pDoCodEmpl, 'g', 15);
}

QString TextoDia(int64_t pInMs)
{
    // Day numbers count from 30 December 1899, so day 2 prints as 01/01/1900.
    return QDate(1899, 12, 30).addDays(DiaDeMs(pInMs)).toString(QStringLiteral("dd/MM/yyyy"));
}

// The first line of a driver's message, without PostgreSQL's severity word.
QString MotivoDeLaBase(const QString& pStMensaje)
{
    // Cutting at the first line break drops the detail lines: "ERROR:  duplicate key" followed by
    // a DETAIL line becomes "duplicate key".
    QString linea = pStMensaje.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (linea.startsWith(QStringLiteral("ERROR:")))
        linea = linea.mid(6).trimmed();
    return linea;
}

// Hours become whole milliseconds before they are added up, so the totals of many marks are
// integer sums with no accumulated rounding drift.
int64_t Ms(double pDoHoras)
{
    return std::llround(pDoHoras * double(MsPorHora));
}

class TMotor {
public:
    TMotor(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, const TOpcionesLiquidacion& pOpciones);

    void Iniciar();
    TResultadoEmpleado Liquidar(const TEmpleadoLote& pEmpleado);
    // After a failure that rolled the employee back: logs it and counts the employee as
    // done, in a transaction of its own; returns how many of its marks stay pending.
    int64_t RegistrarFallo(const TEmpleadoLote& pEmpleado, const QString& pStCausa);
    // Adds the batch's reconciliation to the session's; returns the session's.
    TConciliacion Cerrar(const TConciliacion& pLote);
    const TTiemposLote& Tiempos() const { return FTiempos; }
    // Whether the employee being settled counts in the progress row: false for a contract
    // of an employee whose next contract follows in the batch.
    void CuentaEmpleado(bool pBoCuenta) { FBoCuentaEmpleado = pBoCuenta; }

private:
    // One write transaction (EnTransaccion), then the checkpoint it may have made due,
    // once the writer is free.
    void Transaccion(const std::function<void()>& pFnTrabajo)
    {
        EnTransaccion(FDb, pFnTrabajo, &FTiempos);
        FPuntoDeControl.Despues();
    }

    TResultadoEmpleado LiquidarEmpleado(const TEmpleadoLote& pEmpleado, bool pBoPorDia);
    std::vector<TMarca> LeerMarcas(const TEmpleadoLote& pEmpleado);
    // The employee's other marks that may bear on pMarcas: those they may overlap and the
    // settled ones of their days, under any contract, settled or not.
    std::vector<TMarcaVecina> LeerVecinas(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas);
    void Reclamar(const std::vector<TMarca>& pMarcas, const std::vector<size_t>& pIndices, std::vector<bool>& pTomadas,
                  const QVariant& pVaAhora);
    void InsertarResultados(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                            const std::vector<TDecisionMarca>& pDecisiones, const std::vector<size_t>& pIndices,
                            const QVariant& pVaAhora);
    void ActualizarCalendario(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                              const std::vector<size_t>& pIndices, const QVariant& pVaAhora);
    // Claims the marks and writes their results (and, with pBoCalendario, their days'
    // calendar rows); returns the ones claimed.
    std::vector<size_t> Escribir(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                                 const std::vector<TDecisionMarca>& pDecisiones, const std::vector<size_t>& pIndices,
                                 std::vector<bool>& pTomadas, const QVariant& pVaAhora, bool pBoCalendario = true);
    void InsertarLog(const QString& pStTexto, const QVariant& pVaAhora);
    QString Causa(const TEmpleadoLote& pEmpleado, const TMarca& pMarca, const QString& pStMotivo) const;

    QSqlDatabase& FDb;
    const TParametrosLiquidacion& FParams;
    const TOpcionesLiquidacion& FOpciones;
    const bool FBoSqlite;
    TReglasLiquidacion FReglas;
    const QVariant FVaFecInic;
    const QVariant FVaFecFina;
    const QVariant FVaFecPago;
    TRegistroProgreso FProgreso;
    bool FBoCuentaEmpleado = true;
    QSqlQuery FQryMarcas;
    QSqlQuery FQryVecinas;
    QSqlQuery FQryLog;
    TCacheSentencias FOrdinarias;
    TCacheSentencias FReclamar;
    TCacheSentencias FResultados;
    TCacheSentencias FCalendario;
    TTiemposLote FTiempos;
    TPuntoDeControl FPuntoDeControl;
};

TMotor::TMotor(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, const TOpcionesLiquidacion& pOpciones)
    : FDb(pDb),
      FParams(pParams),
      FOpciones(pOpciones),
      FBoSqlite(IsSqlite(pDb)),
      FVaFecInic(DateValue(pDb, pParams.DtFecInic)),
      FVaFecFina(DateValue(pDb, pParams.DtFecFina)),
      FVaFecPago(DateValue(pDb, pParams.DtFecPago)),
      FProgreso(pDb, pParams),
      FQryMarcas(pDb),
      FQryVecinas(pDb),
      FQryLog(pDb),
      FOrdinarias(pDb,
                  [](int n) {
                      return QStringLiteral("SELECT RMT_CTRR, HOR_ORDI FROM NM_PRELI WHERE COD_EMPR = ? AND RMT_CTRR IN (%1)")
                          .arg(QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")));
                  }),
      FReclamar(pDb,
                [](int n) {
                    return QStringLiteral("UPDATE NM_CTRRE SET LIQ_UIDA = 'S', ACT_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'A'"
                                          " WHERE COD_EMPR = ? AND LIQ_UIDA = 'N' AND VAL_IDAD = 'S'"
                                          " AND (IGN_ORAR IS NULL OR IGN_ORAR = 'N') AND RMT_CTRR IN (%1)"
                                          " RETURNING RMT_CTRR")
                        .arg(QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")));
                }),
      FResultados(pDb,
                  [](int n) {
                      return QStringLiteral("INSERT INTO NM_PRELI (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, FEC_SIST, FEC_PAGO,"
                                            " RMT_LOGP, HOR_TRAB, HOR_ORDI, HOR_EXTR, HOR_NOCT, HOR_DOMI, ACT_USUA, ACT_HORA,"
                                            " ACT_ESTA) VALUES ")
                          + Marcadores(n, 14, QString(), QStringLiteral(", 'A'"));
                  }),
      FCalendario(pDb, [](int n) {
          return QStringLiteral("INSERT INTO NM_CALTU (COD_EMPR, COD_EMPL, NRO_CONT, FEC_CALE, COD_TURN, IND_LIQU,"
                                " ACT_USUA, ACT_HORA, ACT_ESTA) VALUES ")
              + Marcadores(n, 8, QString(), QStringLiteral(", 'A'"))
              + QStringLiteral(" ON CONFLICT (COD_EMPR, COD_EMPL, NRO_CONT, FEC_CALE) DO UPDATE SET"
                               " COD_TURN = excluded.COD_TURN, IND_LIQU = excluded.IND_LIQU,"
                               " ACT_USUA = excluded.ACT_USUA, ACT_HORA = excluded.ACT_HORA, ACT_ESTA = excluded.ACT_ESTA");
      }),
      FPuntoDeControl(pDb)
{
    FReglas.Opciones = pOpciones;
    FReglas.InUltimoDia = DiaDeMs(DateTimeAMs(pParams.DtFecFina));
    FReglas.BoValFecFina = pParams.BoValFecFina;
    // FOR UPDATE on PostgreSQL: the hours are computed from exactly the rows that are
    // then claimed. SQLite's BEGIN IMMEDIATE already keeps every other writer out.
    Preparar(FQryMarcas,
             QStringLiteral("SELECT A.RMT_CTRR, %1, %2, %3, A.COD_TURN, T.COD_TURN, T.NUM_HORA"
                            " FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
                            " WHERE A.COD_EMPR = ? AND A.COD_EMPL = ? AND A.NRO_CONT = ?"
                            " AND A.VAL_IDAD = 'S' AND A.LIQ_UIDA = 'N' AND (A.IGN_ORAR IS NULL OR A.IGN_ORAR = 'N')"
                            " AND A.FEC_SIST >= ? AND A.FEC_SIST <= ?"
                            " ORDER BY A.FEC_SIST, A.HOR_ENTR, A.RMT_CTRR%4")
                 .arg(ExprMs(FBoSqlite, QStringLiteral("A.FEC_SIST")), ExprMs(FBoSqlite, QStringLiteral("A.HOR_ENTR")),
                      ExprMs(FBoSqlite, QStringLiteral("A.HOR_SALI")),
                      FBoSqlite ? QString() : QStringLiteral(" FOR UPDATE OF A")));
    // Read after the pending marks are locked, so that on PostgreSQL a run that settled
    // them first is seen with its results. The marks read above are left out.
    const QString entrada = ExprMs(FBoSqlite, QStringLiteral("A.HOR_ENTR"));
    const QString salida = ExprMs(FBoSqlite, QStringLiteral("A.HOR_SALI"));
    Preparar(FQryVecinas,
             QStringLiteral("SELECT A.RMT_CTRR, A.NRO_CONT, A.LIQ_UIDA, %1, %2, T.COD_TURN, T.NUM_HORA"
                            " FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
                            " WHERE A.COD_EMPR = ? AND A.COD_EMPL = ?"
                            " AND A.VAL_IDAD = 'S' AND (A.IGN_ORAR IS NULL OR A.IGN_ORAR = 'N')"
                            " AND A.HOR_ENTR IS NOT NULL AND A.HOR_SALI IS NOT NULL AND %1 < ? AND %2 >= ?"
                            " AND NOT (A.NRO_CONT = ? AND A.LIQ_UIDA = 'N' AND A.FEC_SIST >= ? AND A.FEC_SIST <= ?)")
                 .arg(entrada, salida));
    Preparar(FQryLog, QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
                                     " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?)"));
}

void TMotor::Iniciar()
{
    // The company's holidays that a mark of the period can reach: from the day before
    // the period to as far as the longest mark allowed runs past its end.
    QSqlQuery q(FDb);
    Preparar(q, QStringLiteral("SELECT %1 FROM GN_FESTI WHERE COD_EMPR = ? AND FEC_FEST >= ? AND FEC_FEST <= ?")
                    .arg(ExprMs(FBoSqlite, QStringLiteral("FEC_FEST"))));
    const double diasDespues = std::ceil(FOpciones.DoHorasMaximasMarca / 24.0) + 1;
    q.addBindValue(int(FParams.SmCodEmpr));
    q.addBindValue(DateValue(FDb, core::TDateTime(FParams.DtFecInic.Val - 1)));
    q.addBindValue(DateValue(FDb, core::TDateTime(FParams.DtFecFina.Val + diasDespues)));
    Ejecutar(q);
    dac::ForEachRow(q, [&](const std::vector<core::Variant>& fila) { FReglas.Festivos.insert(DiaDeMs(fila[0].ToInt64())); });
    Transaccion([&] { FProgreso.Asegurar(core::Now()); });
}

std::vector<TMarca> TMotor::LeerMarcas(const TEmpleadoLote& pEmpleado)
{
    QSqlQuery& q = FQryMarcas;
    q.addBindValue(int(FParams.SmCodEmpr));
    q.addBindValue(pEmpleado.DoCodEmpl);
    q.addBindValue(pEmpleado.StNroCont);
    q.addBindValue(FVaFecInic);
    q.addBindValue(FVaFecFina);
    Ejecutar(q);
    std::vector<TMarca> marcas;
    dac::ForEachRow(q, [&](const std::vector<core::Variant>& f) {
        TMarca m;
        m.InRmtCtrr = f[0].ToInt();
        m.InFecSist = f[1].ToInt64();
        m.VaCodTurn = dac::ToQtValue(f[4], data::TFieldType::ftUnknown, QStringLiteral("COD_TURN"));
        TMarcaRegla& r = m.Regla;
        r.InId = m.InRmtCtrr;
        r.InDiaSist = DiaDeMs(m.InFecSist);
        if (!f[2].IsNull())
            r.Entrada = f[2].ToInt64();
        if (!f[3].IsNull())
            r.Salida = f[3].ToInt64();
        r.StTurno = core::VarToStr(f[4]);
        if (!f[6].IsNull())
            r.DoHorasTurno = f[6].ToDouble();
        if (f[4].IsNull())
            r.StFaltaTurno = QStringLiteral("la marcación no tiene turno");
        else if (f[5].IsNull())
            r.StFaltaTurno = QStringLiteral("el turno %1 no existe para la empresa %2").arg(r.StTurno).arg(FParams.SmCodEmpr);
        marcas.push_back(std::move(m));
    });
    return marcas;
}

std::vector<TMarcaVecina> TMotor::LeerVecinas(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas)
{
    // From the start of the first day with a mark that has an interval to the end of the
    // last such day or the latest exit: whatever can overlap them or share their days.
    std::optional<int64_t> desde, hasta;
    for (const TMarca& m : pMarcas) {
        const TMarcaRegla& r = m.Regla;
        if (!r.Entrada || !r.Salida || *r.Salida < *r.Entrada)
            continue;
        const int64_t inicio = DiaDeMs(*r.Entrada) * MsPorDia;
        const int64_t fin = std::max(*r.Salida, inicio + MsPorDia);
        desde = desde ? std::min(*desde, inicio) : inicio;
        hasta = hasta ? std::max(*hasta, fin) : fin;
    }
    std::vector<TMarcaVecina> vecinas;
    if (!desde)
        return vecinas;
    QSqlQuery& q = FQryVecinas;
    q.addBindValue(int(FParams.SmCodEmpr));
    q.addBindValue(pEmpleado.DoCodEmpl);
    q.addBindValue(qlonglong(*hasta));
    q.addBindValue(qlonglong(*desde));
    q.addBindValue(pEmpleado.StNroCont);
    q.addBindValue(FVaFecInic);
    q.addBindValue(FVaFecFina);
    Ejecutar(q);
    std::unordered_map<int32_t, size_t> liquidadas; // settled marks of the contract
    dac::ForEachRow(q, [&](const std::vector<core::Variant>& f) {
        TMarcaVecina v;
        v.InId = f[0].ToInt();
        v.StNroCont = core::VarToStr(f[1]);
        v.BoOtroContrato = v.StNroCont != pEmpleado.StNroCont;
        v.BoLiquidada = core::VarToStr(f[2]) == u"S";
        v.Entrada = f[3].ToInt64();
        v.Salida = f[4].ToInt64();
        if (!f[5].IsNull() && !f[6].IsNull())
            v.DoHorasTurno = f[6].ToDouble();
        // A mark settled without a result row of ours took, as far as is known, all of
        // its time as ordinary hours.
        v.InOrdinarioMs = std::max<int64_t>(0, v.Salida - v.Entrada);
        if (v.BoLiquidada && !v.BoOtroContrato)
            liquidadas.emplace(v.InId, vecinas.size());
        vecinas.push_back(std::move(v));
    });
    // What those were paid, looked up by key alone: rare, and read apart so that the
    // plan of the frequent read never depends on the results table.
    std::vector<int32_t> ids;
    for (const auto& [id, indice] : liquidadas)
        ids.push_back(id);
    for (size_t desde = 0; desde < ids.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, ids.size() - desde));
        QSqlQuery& o = FOrdinarias.Para(n);
        o.addBindValue(int(FParams.SmCodEmpr));
        for (int i = 0; i < n; ++i)
            o.addBindValue(ids[desde + size_t(i)]);
        Ejecutar(o);
        dac::ForEachRow(o, [&](const std::vector<core::Variant>& f) {
            if (const auto it = liquidadas.find(f[0].ToInt()); it != liquidadas.end())
                vecinas[it->second].InOrdinarioMs = Ms(f[1].ToDouble());
        });
    }
    return vecinas;
}

// Builds the sentence used both for the log row and for the batch's message. It identifies the
// mark by employee, contract, id and date, then gives the reason; the final full stop is added
// here, so reasons come without one.
QString TMotor::Causa(const TEmpleadoLote& pEmpleado, const TMarca& pMarca, const QString& pStMotivo) const
{
    return QStringLiteral("Empleado %1, contrato %2, marcación %3, fecha %4: %5.")
        .arg(TextoEmpleado(pEmpleado.DoCodEmpl), pEmpleado.StNroCont.trimmed())
        .arg(pMarca.InRmtCtrr)
        .arg(TextoDia(pMarca.InFecSist), pStMotivo);
}

void TMotor::Reclamar(const std::vector<TMarca>& pMarcas, const std::vector<size_t>& pIndices, std::vector<bool>& pTomadas,
                      const QVariant& pVaAhora)
{
    std::unordered_map<int32_t, size_t> porId;
    for (size_t i : pIndices)
        porId.emplace(pMarcas[i].InRmtCtrr, i);
    for (size_t desde = 0; desde < pIndices.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, pIndices.size() - desde));
        QSqlQuery& q = FReclamar.Para(n);
        q.addBindValue(FParams.StCodUsua);
        q.addBindValue(pVaAhora);
        q.addBindValue(int(FParams.SmCodEmpr));
        for (int i = 0; i < n; ++i)
            q.addBindValue(pMarcas[pIndices[desde + size_t(i)]].InRmtCtrr);
        Ejecutar(q);
        dac::ForEachRow(q, [&](const std::vector<core::Variant>& fila) {
            const auto it = porId.find(fila[0].ToInt());
            if (it != porId.end())
                pTomadas[it->second] = true;
        });
    }
}

void TMotor::InsertarResultados(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                                const std::vector<TDecisionMarca>& pDecisiones, const std::vector<size_t>& pIndices,
                                const QVariant& pVaAhora)
{
    for (size_t desde = 0; desde < pIndices.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, pIndices.size() - desde));
        QSqlQuery& q = FResultados.Para(n);
        for (int i = 0; i < n; ++i) {
            const size_t k = pIndices[desde + size_t(i)];
            const THorasLiquidadas& h = pDecisiones[k].Horas;
            q.addBindValue(int(FParams.SmCodEmpr));
            q.addBindValue(pMarcas[k].InRmtCtrr);
            q.addBindValue(pEmpleado.DoCodEmpl);
            q.addBindValue(pEmpleado.StNroCont);
            q.addBindValue(DateValue(FDb, MsADateTime(pMarcas[k].InFecSist)));
            q.addBindValue(FVaFecPago);
            q.addBindValue(int(FParams.InSessionID));
            q.addBindValue(h.DoTrabajadas);
            q.addBindValue(h.DoOrdinarias);
            q.addBindValue(h.DoExtras);
            q.addBindValue(h.DoNocturnas);
            q.addBindValue(h.DoDominicales);
            q.addBindValue(FParams.StCodUsua);
            q.addBindValue(pVaAhora);
        }
        Ejecutar(q);
    }
}

void TMotor::ActualizarCalendario(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                                  const std::vector<size_t>& pIndices, const QVariant& pVaAhora)
{
    // One row per day, with the shift of the day's first mark: an upsert may not touch
    // the same row twice in one statement.
    std::map<int64_t, QVariant> dias;
    // emplace keeps the first value for a key and the positions come in reading order, so the
    // day's earliest mark decides the shift. The day here is that of FEC_SIST.
    for (size_t i : pIndices)
        dias.emplace(DiaDeMs(pMarcas[i].InFecSist), pMarcas[i].VaCodTurn);
    std::vector<std::pair<int64_t, QVariant>> filas(dias.begin(), dias.end());
    for (size_t desde = 0; desde < filas.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, filas.size() - desde));
        QSqlQuery& q = FCalendario.Para(n);
        for (int i = 0; i < n; ++i) {
            q.addBindValue(int(FParams.SmCodEmpr));
            q.addBindValue(pEmpleado.DoCodEmpl);
            q.addBindValue(pEmpleado.StNroCont);
            // The day number serves directly as a TDateTime, whose whole part counts days from the
            // same origin.
            q.addBindValue(DateValue(FDb, core::TDateTime(double(filas[desde + i].first))));
            q.addBindValue(filas[desde + i].second);
            q.addBindValue(QStringLiteral("S"));
            q.addBindValue(FParams.StCodUsua);
            q.addBindValue(pVaAhora);
        }
        Ejecutar(q);
    }
}

std::vector<size_t> TMotor::Escribir(const TEmpleadoLote& pEmpleado, const std::vector<TMarca>& pMarcas,
                                     const std::vector<TDecisionMarca>& pDecisiones, const std::vector<size_t>& pIndices,
                                     std::vector<bool>& pTomadas, const QVariant& pVaAhora, bool pBoCalendario)
{
    // Returned in the order of pIndices. It stays empty when there was nothing to claim or other
    // runs had taken it all, and then no result or calendar statement is sent.
    std::vector<size_t> propias;
    if (pIndices.empty())
        return propias;
    // Only the marks this transaction turned from 'N' to 'S' get results: a mark another
    // run settled in the meantime is left to that run.
    Reclamar(pMarcas, pIndices, pTomadas, pVaAhora);
    for (size_t i : pIndices)
        if (pTomadas[i])
            propias.push_back(i);
    if (propias.empty())
        return propias;
    InsertarResultados(pEmpleado, pMarcas, pDecisiones, propias, pVaAhora);
    // The day-by-day path passes false and writes the calendar itself, once all marks of the day
    // have been tried.
    if (pBoCalendario && FParams.BoActCalendario)
        ActualizarCalendario(pEmpleado, pMarcas, propias, pVaAhora);
    return propias;
}

void TMotor::InsertarLog(const QString& pStTexto, const QVariant& pVaAhora)
{
    // FEC_PROC is the period's end: the date this run settles up to, the same on every
    // row of the run; ACT_HORA keeps the moment of writing.
    QSqlQuery& q = FQryLog;
    q.addBindValue(FParams.StCodUsua);
    q.addBindValue(pVaAhora);
    q.addBindValue(int(FParams.SmCodEmpr));
    q.addBindValue(int(FParams.InSessionID));
    q.addBindValue(FParams.StCodUsua);
    q.addBindValue(FParams.StCodProg);
    q.addBindValue(FVaFecFina);
    q.addBindValue(int(FParams.SmLote));
    q.addBindValue(pStTexto);
    Ejecutar(q);
}

// The first attempt writes all marks together, which takes few statements. When it fails its
// transaction is rolled back, so the second attempt reads the marks afresh. An error that escapes
// the second attempt reaches LiquidarLote, which reports the employee as failed.
TResultadoEmpleado TMotor::Liquidar(const TEmpleadoLote& pEmpleado)
{
    try {
        return LiquidarEmpleado(pEmpleado, false);
    } catch (const EErrorSql&) {
        // The database refused something of this employee: once more, a day at a time,
        // so that the refused row's day stays pending and the other days are settled.
        return LiquidarEmpleado(pEmpleado, true);
    }
}

TResultadoEmpleado TMotor::LiquidarEmpleado(const TEmpleadoLote& pEmpleado, bool pBoPorDia)
{
    TResultadoEmpleado resultado;
    Transaccion([&] {
        resultado = TResultadoEmpleado();
        const QVariant ahora = DateValue(FDb, core::Now());
        const std::vector<TMarca> marcas = LeerMarcas(pEmpleado);
        std::vector<TMarcaRegla> reglas;
        reglas.reserve(marcas.size());
        for (const TMarca& m : marcas)
            reglas.push_back(m.Regla);
        std::vector<TDecisionMarca> decisiones = AplicarReglas(reglas, FReglas, LeerVecinas(pEmpleado, marcas));

        std::vector<bool> tomadas(marcas.size(), false);
        if (!pBoPorDia) {
            std::vector<size_t> todas;
            for (size_t i = 0; i < marcas.size(); ++i)
                if (decisiones[i].BoLiquidar)
                    todas.push_back(i);
            Escribir(pEmpleado, marcas, decisiones, todas, tomadas, ahora);
        } else {
            std::map<int64_t, std::vector<size_t>> dias;
            for (size_t i = 0; i < marcas.size(); ++i)
                if (decisiones[i].BoLiquidar)
                    dias[decisiones[i].InDia].push_back(i);
            for (const auto& [dia, indices] : dias) {
                size_t actual = indices.front();
                bool calendario = false;
                try {
                    // Mark by mark, so that the refused one is known; the day's calendar row once.
                    EnPuntoDeGuardado(FDb, QStringLiteral("DIA_LIQUIDADO"), [&] {
                        std::vector<size_t> propias;
                        for (size_t i : indices) {
                            actual = i;
                            for (size_t k : Escribir(pEmpleado, marcas, decisiones, {i}, tomadas, ahora, false))
                                propias.push_back(k);
                        }
                        actual = indices.front();
                        calendario = true;
                        if (FParams.BoActCalendario && !propias.empty())
                            ActualizarCalendario(pEmpleado, marcas, propias, ahora);
                    });
                } catch (const EErrorSql& e) {
                    if (EsReintentable(e, FBoSqlite))
                        throw;
                    for (size_t i : indices) {
                        tomadas[i] = false;
                        decisiones[i].BoLiquidar = false;
                        decisiones[i].Causa = i == actual ? ECausaPendiente::Rechazada : ECausaPendiente::ConSuDia;
                        decisiones[i].StMotivo =
                            i != actual ? QString()
                                        : (calendario ? QStringLiteral("la base de datos rechazó el calendario de turnos de su día (%1)")
                                                      : QStringLiteral("la base de datos rechazó su resultado (%1)"))
                                              .arg(MotivoDeLaBase(e.Message()));
                    }
                }
            }
        }

        TConciliacion& c = resultado.Conciliacion;
        for (size_t i = 0; i < marcas.size(); ++i) {
            const TDecisionMarca& d = decisiones[i];
            if (!d.BoLiquidar) {
                ++c.Pendientes[size_t(d.Causa)];
                if (!d.StMotivo.isEmpty()) {
                    const QString causa = Causa(pEmpleado, marcas[i], d.StMotivo);
                    InsertarLog(causa, ahora);
                    resultado.SlCausas.append(causa);
                }
            } else if (tomadas[i]) {
                ++c.InLiquidadas;
                c.MsTrabajadas += Ms(d.Horas.DoTrabajadas);
                c.MsOrdinarias += Ms(d.Horas.DoOrdinarias);
                c.MsExtras += Ms(d.Horas.DoExtras);
                c.MsNocturnas += Ms(d.Horas.DoNocturnas);
                c.MsDominicales += Ms(d.Horas.DoDominicales);
            }
            // A mark another run took in the meantime is that run's: neither listed nor
            // pending here.
        }
        c.InListadas = c.InLiquidadas + c.TotalPendientes();
        FProgreso.AvanzarEmpleado(pEmpleado.DoCodEmpl, core::Now(), FBoCuentaEmpleado);
    });
    return resultado;
}

int64_t TMotor::RegistrarFallo(const TEmpleadoLote& pEmpleado, const QString& pStCausa)
{
    int64_t pendientes = 0;
    Transaccion([&] {
        InsertarLog(pStCausa, DateValue(FDb, core::Now()));
        pendientes = int64_t(LeerMarcas(pEmpleado).size());
        FProgreso.AvanzarEmpleado(pEmpleado.DoCodEmpl, core::Now(), FBoCuentaEmpleado);
    });
    return pendientes;
}

TConciliacion TMotor::Cerrar(const TConciliacion& pLote)
{
    TConciliacion sesion;
    Transaccion([&] { sesion = FProgreso.SumarConciliacion(pLote, core::Now()); });
    return sesion;
}

QString ValidarParametros(const QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, const TOpcionesLiquidacion& pOpciones)
{
    if (!pDb.isOpen())
        return QStringLiteral("la conexión con la base de datos no está abierta");
    if (pParams.DtFecInic.Val > pParams.DtFecFina.Val)
        return QStringLiteral("la fecha inicial es posterior a la fecha final");
    const auto minutoValido = [](int v) { return v >= 0 && v <= 24 * 60; };
    if (!minutoValido(pOpciones.InNocheInicioMin) || !minutoValido(pOpciones.InNocheFinMin))
        return QStringLiteral("la franja nocturna configurada no es válida");
    if (!HorasDeTurnoValidas(pOpciones.DoHorasTurnoDefecto))
        return QStringLiteral("las horas de turno por defecto configuradas no son válidas");
    if (!std::isfinite(pOpciones.DoHorasMaximasMarca) || pOpciones.DoHorasMaximasMarca <= 0)
        return QStringLiteral("el límite de horas de una marcación configurado no es válido");
    return QString();
}

} // namespace

TResultadoLote LiquidarLote(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams,
                            const std::vector<TEmpleadoLote>& pEmpleados, const TOpcionesLiquidacion& pOpciones)
{
    TResultadoLote resultado;
    const QString invalido = ValidarParametros(pDb, pParams, pOpciones);
    if (!invalido.isEmpty()) {
        resultado.InResultado = 1;
        resultado.StMensaje = QStringLiteral("Lote %1: %2.").arg(pParams.SmLote).arg(invalido);
        return resultado;
    }

    std::set<double> empleadosConPendientes; // an employee under two contracts is one person
    int lineas = 0;
    QStringList causas;
    try {
        TMotor motor(pDb, pParams, pOpciones);
        motor.Iniciar();
        // The window counts an employee once, whatever its contracts: the progress row
        // counts it at its last contract of the batch.
        std::map<double, size_t> ultimo;
        for (size_t k = 0; k < pEmpleados.size(); ++k)
            ultimo[pEmpleados[k].DoCodEmpl] = k;
        for (size_t k = 0; k < pEmpleados.size(); ++k) {
            const TEmpleadoLote& empleado = pEmpleados[k];
            motor.CuentaEmpleado(ultimo[empleado.DoCodEmpl] == k);
            TResultadoEmpleado r;
            try {
                r = motor.Liquidar(empleado);
            } catch (const core::EDatabaseError& e) {
                // This employee is rolled back and reported; the batch goes on. When even
                // the report cannot be written, the database is gone and the batch ends.
                r = TResultadoEmpleado();
                r.SlCausas.append(QStringLiteral("Empleado %1, contrato %2: no se pudo liquidar: %3")
                                      .arg(TextoEmpleado(empleado.DoCodEmpl), empleado.StNroCont.trimmed(), e.Message()));
                r.Conciliacion.Pendientes[size_t(ECausaPendiente::Rechazada)] = motor.RegistrarFallo(empleado, r.SlCausas.front());
                r.Conciliacion.InListadas = r.Conciliacion.TotalPendientes();
            }
            resultado.Lote.Sumar(r.Conciliacion);
            if (r.Conciliacion.TotalPendientes() > 0 || !r.SlCausas.isEmpty()) {
                empleadosConPendientes.insert(empleado.DoCodEmpl);
                lineas += int(r.SlCausas.size());
                for (const QString& c : r.SlCausas) {
                    if (causas.size() < kCausasEnMensaje)
                        causas.append(c);
                }
            }
        }
        resultado.Sesion = motor.Cerrar(resultado.Lote);
        resultado.Tiempos = motor.Tiempos();
    } catch (const core::EDatabaseError& e) {
        throw core::EDatabaseError(QStringLiteral("Error en la liquidación del lote %1: %2").arg(pParams.SmLote).arg(e.Message()));
    }

    // A batch whose only pending marks are shifts still running (and the marks of their
    // days) logged nothing and is clean. Otherwise the counts are those of what was
    // written: every mark left pending, whatever its cause.
    const int64_t noLiquidadas = resultado.Lote.TotalPendientes();
    if (lineas > 0) {
        resultado.InResultado = 2;
        if (pParams.BoVerErrores) {
            resultado.StMensaje = QStringLiteral("Lote %1: %2 sin liquidar en %3. %4")
                                      .arg(pParams.SmLote)
                                      .arg(noLiquidadas == 1 ? QStringLiteral("1 marcación")
                                                             : QStringLiteral("%1 marcaciones").arg(noLiquidadas),
                                           empleadosConPendientes.size() == 1
                                               ? QStringLiteral("1 empleado")
                                               : QStringLiteral("%1 empleados").arg(empleadosConPendientes.size()),
                                           causas.join(QLatin1Char(' ')));
            if (lineas > causas.size())
                resultado.StMensaje += QStringLiteral(" ...");
        }
    }
    return resultado;
}

} // namespace zafiro::server
