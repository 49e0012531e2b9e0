#include "process/UNmCtpli_Lotes.h"

#include "platform/core/StrUtils.h"

#include <QLocale>
#include <cmath>

using zafiro::core::Variant;

TPlanLotes PlanDeLotes(int32_t pInFilas, int16_t pSmMaxHilos)
{
    TPlanLotes plan;
    // 27 rows: n = 2 gives 13.5, rounded to 14, so 2 batches of 14; 25 rows: 12.5 rounds to 12, so
    // 3 batches.
    for (int n = pSmMaxHilos; n >= 1; --n) {
        const double q = double(pInFilas) / double(n);
        if (q >= 10.0) {
            // nearbyint rounds halves to the even neighbour (the default rounding mode).
            plan.SmLotes = int16_t(q <= std::nearbyint(q) ? n : n + 1);
            break;
        }
    }
    // 201 rows with 20 threads give 10.05 and so 21 batches here.
    if (plan.SmLotes > pSmMaxHilos)
        plan.SmLotes = pSmMaxHilos;
    // A maximum of 0 arrives here as 0, which would divide by zero below.
    if (plan.SmLotes < 1)
        plan.SmLotes = 1;
    plan.InTamano = int32_t(std::ceil(double(pInFilas) / double(plan.SmLotes)));
    return plan;
}

QString TextoCodigoEmpleado(double pDoCodEmpl)
{
    // Within 1e15 the cast is exact and cannot overflow; 'g' could write an exponent for whole
    // numbers.
    if (std::trunc(pDoCodEmpl) == pDoCodEmpl && std::fabs(pDoCodEmpl) < 1e15)
        return QString::number(int64_t(pDoCodEmpl));
    return QString::number(pDoCodEmpl, 'g', QLocale::FloatingPointShortest);
}

QString LiteralSql(const QString& pStTexto)
{
    QString out = pStTexto;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

void AgregarACondicion(QString& pStCondicion, double pDoCodEmpl, const QString& pStNroCont)
{
    pStCondicion += pStCondicion.isEmpty() ? QStringLiteral("(") : QStringLiteral(" or ");
    pStCondicion += QStringLiteral("(A.COD_EMPL = ") + TextoCodigoEmpleado(pDoCodEmpl) + QStringLiteral(" AND A.NRO_CONT = ")
                    + LiteralSql(pStNroCont) + QLatin1Char(')');
}

void AgregarACondicion(QString& pStCondicion, double pDoCodEmpl, const QStringList& pSlContratos)
{
    if (pSlContratos.size() == 1) {
        AgregarACondicion(pStCondicion, pDoCodEmpl, pSlContratos.first());
        return;
    }
    QStringList literales;
    for (const QString& c : pSlContratos)
        literales << LiteralSql(c);
    pStCondicion += pStCondicion.isEmpty() ? QStringLiteral("(") : QStringLiteral(" or ");
    pStCondicion += QStringLiteral("(A.COD_EMPL = ") + TextoCodigoEmpleado(pDoCodEmpl) + QStringLiteral(" AND A.NRO_CONT IN (")
                    + literales.join(QStringLiteral(", ")) + QStringLiteral("))");
}

void CerrarCondicion(QString& pStCondicion)
{
    pStCondicion += QLatin1Char(')');
}

QString SentenciaDelLote(const QString& pStSentenciaLista, const QString& pStCondicion)
{
    QString base = zafiro::core::Trim(pStSentenciaLista);
    const int orden = base.toUpper().indexOf(QStringLiteral("ORDER BY"));
    if (orden >= 0)
        base = base.left(orden);
    // The condition's parentheses make AND cover the whole or chain; the list must already have a
    // WHERE.
    return base + QStringLiteral("AND ") + pStCondicion + QStringLiteral("ORDER BY A.COD_EMPL");
}

Variant ArregloDelLote(const QString& pStSentencia, const TDatosCorrida& pDatos, int16_t pSmLote, double pDoCantidad)
{
    return Variant::ArrayOf({Variant(pStSentencia), Variant(pDatos.InSessionID), Variant(pDatos.DtFecInic),
                             Variant(pDatos.DtFecFina), Variant(pDatos.DtFecPago), Variant(pDatos.BoActCalendario),
                             Variant(pDatos.BoValFecFina), Variant(pDatos.StNombProg), Variant(pSmLote),
                             Variant(pDatos.BoVerErrores), Variant(pDoCantidad)});
}
