// The settlement of a batch: per employee and contract one transaction that reads the
// pending marks, computes their hours, claims them with a guard, writes the results and
// advances the progress row.
#include "server/Liquidacion.h"

#include "server/LiquidacionHoras.h"
#include "server/Liquidacion_p.h"
#include "server/ServerDb.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace zafiro::server {

namespace {

using namespace liquidacion;

// Rows per multi-row statement; an employee with more marks uses several.
constexpr int kMaxFilas = 64;
// Causes quoted in the batch's message.
constexpr int kCausasEnMensaje = 3;

struct TMarca {
    int32_t InRmtCtrr = 0;
    QVariant VaFecSist; // as read, bound back unchanged
    int64_t InFecSist = 0;
    bool BoEntrada = false;
    bool BoSalida = false;
    int64_t InEntrada = 0;
    int64_t InSalida = 0;
    QVariant VaCodTurn;
    bool BoTurnoConocido = false;
    double DoNumHora = -1; // below 0: the shift gives no ordinary hours
};

struct TLiquidable {
    const TMarca* Marca = nullptr;
    THorasLiquidadas Horas;
};

struct TResultadoEmpleado {
    int InNoLiquidadas = 0;
    QStringList SlCausas;
};

// Milliseconds since 30 December 1899 of a date-time column, computed by the database
// so that no text is parsed here.
QString ExprMs(bool pBoSqlite, const QString& pStColumna)
{
    if (pBoSqlite)
        return QStringLiteral("CAST(ROUND((julianday(%1) - 2415018.5) * 86400000.0) AS INTEGER)").arg(pStColumna);
    return QStringLiteral("CAST(ROUND(EXTRACT(EPOCH FROM (%1 - TIMESTAMP '1899-12-30 00:00:00')) * 1000) AS BIGINT)")
        .arg(pStColumna);
}

QString TextoEmpleado(double pDoCodEmpl)
{
    if (std::floor(pDoCodEmpl) == pDoCodEmpl && std::fabs(pDoCodEmpl) < 1e15)
        return QString::number(qint64(pDoCodEmpl));
    return QString::number(pDoCodEmpl, 'g', 15);
}

QString TextoDia(int64_t pInMs)
{
    const int64_t dia = pInMs >= 0 ? pInMs / MsPorDia : -((-pInMs + MsPorDia - 1) / MsPorDia);
    return QDate(1899, 12, 30).addDays(dia).toString(QStringLiteral("dd/MM/yyyy"));
}

int64_t DiaDe(int64_t pInMs)
{
    int64_t d = pInMs / MsPorDia;
    if (pInMs % MsPorDia != 0 && pInMs < 0)
        --d;
    return d;
}

class TMotor {
public:
    TMotor(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, const TOpcionesLiquidacion& pOpciones);

    void Iniciar();
    TResultadoEmpleado Liquidar(const TEmpleadoLote& pEmpleado);
    // After a failure that rolled the employee back: logs it and counts the employee as
    // done, in a transaction of its own.
    void RegistrarFallo(const TEmpleadoLote& pEmpleado, const QString& pStCausa);

private:
    std::vector<TMarca> LeerMarcas(const TEmpleadoLote& pEmpleado);
    std::vector<int32_t> Reclamar(const std::vector<TLiquidable>& pLiquidables, const QVariant& pVaAhora);
    void InsertarResultados(const TEmpleadoLote& pEmpleado, const std::vector<const TLiquidable*>& pFilas,
                            const QVariant& pVaAhora);
    void ActualizarCalendario(const TEmpleadoLote& pEmpleado, const std::vector<const TLiquidable*>& pFilas,
                              const QVariant& pVaAhora);
    void InsertarLog(const QString& pStTexto, const QVariant& pVaAhora);
    QString Causa(const TEmpleadoLote& pEmpleado, const TMarca& pMarca, const QString& pStMotivo) const;

    QSqlDatabase& FDb;
    const TParametrosLiquidacion& FParams;
    const TOpcionesLiquidacion& FOpciones;
    const bool FBoSqlite;
    const int64_t FInUltimoDia;
    const QVariant FVaFecInic;
    const QVariant FVaFecFina;
    const QVariant FVaFecPago;
    TRegistroProgreso FProgreso;
    QSqlQuery FQryMarcas;
    QSqlQuery FQryLog;
    TCacheSentencias FReclamar;
    TCacheSentencias FResultados;
    TCacheSentencias FCalendario;
};

TMotor::TMotor(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, const TOpcionesLiquidacion& pOpciones)
    : FDb(pDb),
      FParams(pParams),
      FOpciones(pOpciones),
      FBoSqlite(IsSqlite(pDb)),
      FInUltimoDia(DiaDe(DateTimeAMs(pParams.DtFecFina))),
      FVaFecInic(DateValue(pDb, pParams.DtFecInic)),
      FVaFecFina(DateValue(pDb, pParams.DtFecFina)),
      FVaFecPago(DateValue(pDb, pParams.DtFecPago)),
      FProgreso(pDb, pParams),
      FQryMarcas(pDb),
      FQryLog(pDb),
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
      })
{
    // FOR UPDATE on PostgreSQL: the hours are computed from exactly the rows that are
    // then claimed. SQLite's BEGIN IMMEDIATE already keeps every other writer out.
    Preparar(FQryMarcas,
             QStringLiteral("SELECT A.RMT_CTRR, A.FEC_SIST, %1, %2, %3, A.COD_TURN, T.COD_TURN, T.NUM_HORA"
                            " FROM NM_CTRRE A LEFT JOIN NM_TURNO T ON T.COD_EMPR = A.COD_EMPR AND T.COD_TURN = A.COD_TURN"
                            " WHERE A.COD_EMPR = ? AND A.COD_EMPL = ? AND A.NRO_CONT = ?"
                            " AND A.VAL_IDAD = 'S' AND A.LIQ_UIDA = 'N' AND (A.IGN_ORAR IS NULL OR A.IGN_ORAR = 'N')"
                            " AND A.FEC_SIST >= ? AND A.FEC_SIST <= ?"
                            " ORDER BY A.FEC_SIST, A.HOR_ENTR, A.RMT_CTRR%4")
                 .arg(ExprMs(FBoSqlite, QStringLiteral("A.FEC_SIST")), ExprMs(FBoSqlite, QStringLiteral("A.HOR_ENTR")),
                      ExprMs(FBoSqlite, QStringLiteral("A.HOR_SALI")),
                      FBoSqlite ? QString() : QStringLiteral(" FOR UPDATE OF A")));
    Preparar(FQryLog, QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
                                     " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?)"));
}

void TMotor::Iniciar()
{
    EnTransaccion(FDb, [&] { FProgreso.Asegurar(core::Now()); });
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
    while (q.next()) {
        TMarca m;
        m.InRmtCtrr = q.value(0).toInt();
        m.VaFecSist = q.value(1);
        m.InFecSist = q.value(2).toLongLong();
        const QVariant entrada = q.value(3);
        const QVariant salida = q.value(4);
        m.BoEntrada = !entrada.isNull();
        m.BoSalida = !salida.isNull();
        m.InEntrada = entrada.toLongLong();
        m.InSalida = salida.toLongLong();
        m.VaCodTurn = q.value(5);
        m.BoTurnoConocido = !q.value(6).isNull();
        const QVariant horas = q.value(7);
        m.DoNumHora = horas.isNull() ? -1.0 : horas.toDouble();
        marcas.push_back(std::move(m));
    }
    q.finish();
    return marcas;
}

QString TMotor::Causa(const TEmpleadoLote& pEmpleado, const TMarca& pMarca, const QString& pStMotivo) const
{
    return QStringLiteral("Empleado %1, contrato %2, fecha %3: %4.")
        .arg(TextoEmpleado(pEmpleado.DoCodEmpl), pEmpleado.StNroCont.trimmed(), TextoDia(pMarca.InFecSist), pStMotivo);
}

std::vector<int32_t> TMotor::Reclamar(const std::vector<TLiquidable>& pLiquidables, const QVariant& pVaAhora)
{
    std::vector<int32_t> tomadas;
    tomadas.reserve(pLiquidables.size());
    for (size_t desde = 0; desde < pLiquidables.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, pLiquidables.size() - desde));
        QSqlQuery& q = FReclamar.Para(n);
        q.addBindValue(FParams.StCodUsua);
        q.addBindValue(pVaAhora);
        q.addBindValue(int(FParams.SmCodEmpr));
        for (int i = 0; i < n; ++i)
            q.addBindValue(pLiquidables[desde + i].Marca->InRmtCtrr);
        Ejecutar(q);
        while (q.next())
            tomadas.push_back(q.value(0).toInt());
        q.finish();
    }
    return tomadas;
}

void TMotor::InsertarResultados(const TEmpleadoLote& pEmpleado, const std::vector<const TLiquidable*>& pFilas,
                                const QVariant& pVaAhora)
{
    for (size_t desde = 0; desde < pFilas.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, pFilas.size() - desde));
        QSqlQuery& q = FResultados.Para(n);
        for (int i = 0; i < n; ++i) {
            const TLiquidable& l = *pFilas[desde + i];
            q.addBindValue(int(FParams.SmCodEmpr));
            q.addBindValue(l.Marca->InRmtCtrr);
            q.addBindValue(pEmpleado.DoCodEmpl);
            q.addBindValue(pEmpleado.StNroCont);
            q.addBindValue(l.Marca->VaFecSist);
            q.addBindValue(FVaFecPago);
            q.addBindValue(int(FParams.InSessionID));
            q.addBindValue(l.Horas.DoTrabajadas);
            q.addBindValue(l.Horas.DoOrdinarias);
            q.addBindValue(l.Horas.DoExtras);
            q.addBindValue(l.Horas.DoNocturnas);
            q.addBindValue(l.Horas.DoDominicales);
            q.addBindValue(FParams.StCodUsua);
            q.addBindValue(pVaAhora);
        }
        Ejecutar(q);
    }
}

void TMotor::ActualizarCalendario(const TEmpleadoLote& pEmpleado, const std::vector<const TLiquidable*>& pFilas,
                                  const QVariant& pVaAhora)
{
    // One row per day: an upsert may not touch the same row twice in one statement.
    std::map<int64_t, QVariant> dias;
    for (const TLiquidable* l : pFilas)
        dias[DiaDe(l->Marca->InFecSist)] = l->Marca->VaCodTurn;
    std::vector<std::pair<int64_t, QVariant>> filas(dias.begin(), dias.end());
    for (size_t desde = 0; desde < filas.size(); desde += kMaxFilas) {
        const int n = int(std::min<size_t>(kMaxFilas, filas.size() - desde));
        QSqlQuery& q = FCalendario.Para(n);
        for (int i = 0; i < n; ++i) {
            q.addBindValue(int(FParams.SmCodEmpr));
            q.addBindValue(pEmpleado.DoCodEmpl);
            q.addBindValue(pEmpleado.StNroCont);
            q.addBindValue(DateValue(FDb, core::TDateTime(double(filas[desde + i].first))));
            q.addBindValue(filas[desde + i].second);
            q.addBindValue(QStringLiteral("S"));
            q.addBindValue(FParams.StCodUsua);
            q.addBindValue(pVaAhora);
        }
        Ejecutar(q);
    }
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

TResultadoEmpleado TMotor::Liquidar(const TEmpleadoLote& pEmpleado)
{
    TResultadoEmpleado resultado;
    EnTransaccion(FDb, [&] {
        resultado = TResultadoEmpleado();
        const QVariant ahora = DateValue(FDb, core::Now());
        const std::vector<TMarca> marcas = LeerMarcas(pEmpleado);
        std::vector<TLiquidable> liquidables;
        liquidables.reserve(marcas.size());
        for (const TMarca& m : marcas) {
            QString motivo;
            if (!m.BoEntrada || !m.BoSalida) {
                // On the period's last day the shift may still be running: it waits for
                // the next run unless the run validates the period's end.
                if (DiaDe(m.InFecSist) == FInUltimoDia && !FParams.BoValFecFina)
                    continue;
                motivo = !m.BoEntrada ? QStringLiteral("marcación incompleta, sin hora de entrada")
                                      : QStringLiteral("marcación incompleta, sin hora de salida");
            } else if (m.InSalida < m.InEntrada) {
                motivo = QStringLiteral("la hora de salida es anterior a la hora de entrada");
            } else if (m.VaCodTurn.isNull()) {
                motivo = QStringLiteral("la marcación no tiene turno");
            } else if (!m.BoTurnoConocido) {
                motivo = QStringLiteral("el turno %1 no existe para la empresa %2")
                             .arg(m.VaCodTurn.toString())
                             .arg(FParams.SmCodEmpr);
            }
            if (!motivo.isEmpty()) {
                const QString causa = Causa(pEmpleado, m, motivo);
                InsertarLog(causa, ahora);
                ++resultado.InNoLiquidadas;
                resultado.SlCausas.append(causa);
                continue;
            }
            liquidables.push_back({&m, CalcularHoras(m.InEntrada, m.InSalida, m.DoNumHora, FOpciones)});
        }
        if (!liquidables.empty()) {
            // Only the marks this transaction turned from 'N' to 'S' get results: a
            // mark another run settled in the meantime is left to that run.
            const std::vector<int32_t> tomadas = Reclamar(liquidables, ahora);
            const std::unordered_set<int32_t> propias(tomadas.begin(), tomadas.end());
            std::vector<const TLiquidable*> filas;
            filas.reserve(propias.size());
            for (const TLiquidable& l : liquidables) {
                if (propias.count(l.Marca->InRmtCtrr))
                    filas.push_back(&l);
            }
            if (!filas.empty()) {
                InsertarResultados(pEmpleado, filas, ahora);
                if (FParams.BoActCalendario)
                    ActualizarCalendario(pEmpleado, filas, ahora);
            }
        }
        FProgreso.AvanzarEmpleado(pEmpleado.DoCodEmpl, core::Now());
    });
    return resultado;
}

void TMotor::RegistrarFallo(const TEmpleadoLote& pEmpleado, const QString& pStCausa)
{
    EnTransaccion(FDb, [&] {
        InsertarLog(pStCausa, DateValue(FDb, core::Now()));
        FProgreso.AvanzarEmpleado(pEmpleado.DoCodEmpl, core::Now());
    });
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
    if (!std::isfinite(pOpciones.DoHorasTurnoDefecto) || pOpciones.DoHorasTurnoDefecto < 0)
        return QStringLiteral("las horas de turno por defecto configuradas no son válidas");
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

    int noLiquidadas = 0;
    int empleadosConErrores = 0;
    QStringList causas;
    try {
        TMotor motor(pDb, pParams, pOpciones);
        motor.Iniciar();
        for (const TEmpleadoLote& empleado : pEmpleados) {
            TResultadoEmpleado r;
            try {
                r = motor.Liquidar(empleado);
            } catch (const core::EDatabaseError& e) {
                // This employee is rolled back and reported; the batch goes on. When even
                // the report cannot be written, the database is gone and the batch ends.
                r = TResultadoEmpleado();
                r.InNoLiquidadas = 1;
                r.SlCausas.append(QStringLiteral("Empleado %1, contrato %2: no se pudo liquidar: %3")
                                      .arg(TextoEmpleado(empleado.DoCodEmpl), empleado.StNroCont.trimmed(), e.Message()));
                motor.RegistrarFallo(empleado, r.SlCausas.front());
            }
            if (r.InNoLiquidadas > 0) {
                noLiquidadas += r.InNoLiquidadas;
                ++empleadosConErrores;
                for (const QString& c : r.SlCausas) {
                    if (causas.size() < kCausasEnMensaje)
                        causas.append(c);
                }
            }
        }
    } catch (const core::EDatabaseError& e) {
        throw core::EDatabaseError(QStringLiteral("Error en la liquidación del lote %1: %2").arg(pParams.SmLote).arg(e.Message()));
    }

    if (noLiquidadas > 0) {
        resultado.InResultado = 2;
        if (pParams.BoVerErrores) {
            resultado.StMensaje = QStringLiteral("Lote %1: %2 sin liquidar en %3. %4")
                                      .arg(pParams.SmLote)
                                      .arg(noLiquidadas == 1 ? QStringLiteral("1 marcación")
                                                             : QStringLiteral("%1 marcaciones").arg(noLiquidadas),
                                           empleadosConErrores == 1 ? QStringLiteral("1 empleado")
                                                                    : QStringLiteral("%1 empleados").arg(empleadosConErrores),
                                           causas.join(QLatin1Char(' ')));
            if (noLiquidadas > causas.size())
                resultado.StMensaje += QStringLiteral(" ...");
        }
    }
    return resultado;
}

} // namespace zafiro::server
