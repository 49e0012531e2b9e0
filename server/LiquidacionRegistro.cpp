// The progress row of a settlement run: created by the first batch that registers,
// summed into by every batch, advanced once per employee.
#include "server/Liquidacion_p.h"

#include "platform/dac/DacResultReader.h"
#include "server/ServerDb.h"

#include <cmath>

namespace zafiro::server {

namespace liquidacion {

namespace {

// The four placeholders are filled by Clave. The clause ends each statement that uses it, so Clave
// has to be called after the statement's other values are bound.
const QString kWhereClave = QStringLiteral(
    " WHERE COD_EMPR = ? AND RMT_IPRO = ? AND COD_USUA = ? AND COD_PROG = ? AND RES_RGPR = '%1'")
                                .arg(QLatin1String(TRegistroProgreso::kStClave));

} // namespace

TRegistroProgreso::TRegistroProgreso(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams)
    : FDb(pDb), FParams(pParams), FQryAsegurar(pDb), FQrySumar(pDb), FQryAvanzar(pDb)
{
    // Twenty batches may register at the same instant: the insert that loses the race
    // does nothing instead of failing on the key.
    Preparar(FQryAsegurar, QStringLiteral(
        "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, NRO_REGI, NUM_RGPR,"
        " FEC_RGPR, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (?, ?, ?, ?, '%1', 0, 0, ?, ?, ?, 'A')"
        " ON CONFLICT DO NOTHING").arg(QLatin1String(kStClave)));
    Preparar(FQrySumar, QStringLiteral(
        "UPDATE GN_RGPRO SET NUM_RGPR = COALESCE(NUM_RGPR, 0) + ?, FEC_RGPR = ?,"
        " ACT_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'A'") + kWhereClave);
    // The name comes along in the same statement: no extra round trip per employee.
    Preparar(FQryAvanzar, QStringLiteral(
        "UPDATE GN_RGPRO SET NRO_REGI = NRO_REGI + ?, COD_EMPL = ?,"
        " NOM_EMPL = (SELECT TRIM(B.NOM_EMPL) || ' ' || TRIM(B.APE_EMPL) FROM BI_EMPLE B"
        "             WHERE B.COD_EMPR = ? AND B.COD_EMPL = ?),"
        " FEC_RGPR = ?, ACT_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'A'") + kWhereClave);
}

TConciliacion TRegistroProgreso::SumarConciliacion(const TConciliacion& pLote, core::TDateTime pDtAhora)
{
    QSqlQuery leer(FDb);
    Preparar(leer, QStringLiteral("SELECT DES_RGPR FROM GN_RGPRO") + kWhereClave
                       + (IsSqlite(FDb) ? QString() : QStringLiteral(" FOR UPDATE")));
    Clave(leer);
    Ejecutar(leer);
    std::vector<core::Variant> fila;
    TConciliacion total = dac::ReadFirstRow(leer, fila) ? TConciliacion::DeFila(core::VarToStr(fila[0])) : TConciliacion();
    leer.finish();
    total.Sumar(pLote);
    QSqlQuery escribir(FDb);
    Preparar(escribir, QStringLiteral("UPDATE GN_RGPRO SET DES_RGPR = ?, FEC_RGPR = ?, ACT_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'A'")
                           + kWhereClave);
    const QVariant ahora = DateValue(FDb, pDtAhora);
    escribir.addBindValue(total.Fila());
    escribir.addBindValue(ahora);
    escribir.addBindValue(FParams.StCodUsua);
    escribir.addBindValue(ahora);
    Clave(escribir);
    Ejecutar(escribir);
    return total;
}

// Binding is positional: this order must match both kWhereClave and the first four columns of the
// insert in the constructor.
void TRegistroProgreso::Clave(QSqlQuery& q)
{
    q.addBindValue(int(FParams.SmCodEmpr));
    q.addBindValue(int(FParams.InSessionID));
    q.addBindValue(FParams.StCodUsua);
    q.addBindValue(FParams.StCodProg);
}

void TRegistroProgreso::Asegurar(core::TDateTime pDtAhora)
{
    const QVariant ahora = DateValue(FDb, pDtAhora);
    // The key is bound first here, because the insert's columns begin with it; the updates bind it
    // last.
    Clave(FQryAsegurar);
    FQryAsegurar.addBindValue(ahora);
    FQryAsegurar.addBindValue(FParams.StCodUsua);
    FQryAsegurar.addBindValue(ahora);
    Ejecutar(FQryAsegurar);
}

void TRegistroProgreso::SumarLote(double pDoCantidad, core::TDateTime pDtAhora)
{
    const QVariant ahora = DateValue(FDb, pDtAhora);
    FQrySumar.addBindValue(pDoCantidad);
    FQrySumar.addBindValue(ahora);
    FQrySumar.addBindValue(FParams.StCodUsua);
    FQrySumar.addBindValue(ahora);
    Clave(FQrySumar);
    Ejecutar(FQrySumar);
}

void TRegistroProgreso::AvanzarEmpleado(double pDoCodEmpl, core::TDateTime pDtAhora, bool pBoCuenta)
{
    const QVariant ahora = DateValue(FDb, pDtAhora);
    FQryAvanzar.addBindValue(pBoCuenta ? 1 : 0);
    FQryAvanzar.addBindValue(pDoCodEmpl);
    FQryAvanzar.addBindValue(int(FParams.SmCodEmpr));
    FQryAvanzar.addBindValue(pDoCodEmpl);
    FQryAvanzar.addBindValue(ahora);
    FQryAvanzar.addBindValue(FParams.StCodUsua);
    FQryAvanzar.addBindValue(ahora);
    Clave(FQryAvanzar);
    Ejecutar(FQryAvanzar);
}

} // namespace liquidacion

void RegistrarLote(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams)
{
    // NaN would pass the "< 0" test, hence the separate check for finite values. It runs before
    // any statement, so a rejected count leaves the row untouched.
    if (!std::isfinite(pParams.DoCantidad) || pParams.DoCantidad < 0)
        throw core::EDatabaseError(QStringLiteral("Error RegistrarLote: cantidad de empleados del lote %1 no válida.")
                                       .arg(pParams.SmLote));
    try {
        liquidacion::TRegistroProgreso registro(pDb, pParams);
        // The insert and the sum commit together, and the row must exist before SumarLote can
        // update it. If another writer forces a retry, the rollback has already undone the first
        // sum, so the count is added once; the time is taken afresh on each attempt.
        liquidacion::EnTransaccion(pDb, [&] {
            const core::TDateTime ahora = core::Now();
            registro.Asegurar(ahora);
            registro.SumarLote(pParams.DoCantidad, ahora);
        });
    } catch (const core::EDatabaseError& e) {
        // The rethrown type carries only the message, without the driver's code. Retries have
        // already been decided inside EnTransaccion by then.
        throw core::EDatabaseError(QStringLiteral("Error RegistrarLote: ") + e.Message());
    }
}

} // namespace zafiro::server
