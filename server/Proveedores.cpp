#include "server/Metodos.h"

#include "platform/core/Exceptions.h"
#include "server/ServerLog.h"

#include <QStringList>
#include <functional>
#include <map>

namespace zafiro::server {

namespace {

// A parameter that is absent and one that is sent empty or null count the same, so either way its
// condition is left out.
bool TieneValor(const TValoresParametros& pParams, const QString& pStNombre)
{
    const auto it = pParams.constFind(pStNombre);
    return it != pParams.constEnd() && !it.value().IsEmptyOrNull();
}

// Builds the server's own statement from fixed fragments: one condition per parameter
// that carries a value; the values themselves are bound, never written into the text.
QString ConCondiciones(const QString& pStBase, const TValoresParametros& pParams,
                       const std::vector<std::pair<const char*, const char*>>& pCondiciones, const QString& pStOrden)
{
    QStringList donde;
    // Conditions keep the order of the list, whatever the order of the parameters. With
    // PSM_COD_EMPR and PST_COD_PROG set but PIN_RMT_LOGP null, the log query gets the first and
    // third conditions joined by AND; with none set there is no WHERE and all rows qualify.
    for (const auto& [param, condicion] : pCondiciones)
        if (TieneValor(pParams, QString::fromLatin1(param)))
            donde << QString::fromLatin1(condicion);
    QString sql = pStBase;
    if (!donde.isEmpty())
        sql += QStringLiteral(" WHERE ") + donde.join(QStringLiteral(" AND "));
    return sql + pStOrden;
}

// Shared by the count and the listing of GN_DLOGE, so that both select the same rows for the same
// parameters. Each placeholder must be spelt like its parameter name, in upper case, as
// LeerParametros stores it.
const std::vector<std::pair<const char*, const char*>>& CondicionesLog()
{
    static const std::vector<std::pair<const char*, const char*>> c = {
        {"PSM_COD_EMPR", "COD_EMPR = :PSM_COD_EMPR"},
        {"PIN_RMT_LOGP", "RMT_LOGP = :PIN_RMT_LOGP"},
        {"PST_COD_PROG", "UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))"},
    };
    return c;
}

// Gives the SQL text for a provider name, which must match exactly, case included, once trimmed.
// The client's own text is used by the first two providers and ignored by the rest.
QString Sentencia(const QString& pStProveedor, const QString& pStComando, const TValoresParametros& pParams)
{
    const QString p = pStProveedor.trimmed();
    if (p == u"DtsPNmCtrre" || p == u"DtsPTemporal") {
        if (pStComando.trimmed().isEmpty())
            throw core::Exception(QStringLiteral("El proveedor %1 necesita el texto de la consulta.").arg(p));
        return pStComando;
    }
    // The condition here is fixed: unlike those built by ConCondiciones, it stays in the statement
    // when the parameter has no value.
    if (p == u"DtsGnEmpre")
        return QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE"
                              " WHERE COD_EMPR = :PSM_COD_EMPR");
    if (p == u"DtsPGnProgr")
        return QStringLiteral("SELECT COD_PROG, NOM_PROG, TIP_DOCU FROM GN_PROGR WHERE UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PCODPROG))");
    // The count comes back under the column name RMT_LOGP, the name that the listing uses for a
    // column of the table.
    if (p == u"DtsPCountGnDloge")
        return ConCondiciones(QStringLiteral("SELECT CAST(COUNT(*) AS INTEGER) AS RMT_LOGP FROM GN_DLOGE"), pParams, CondicionesLog(),
                              QString());
    if (p == u"DtsPGnDloge")
        return ConCondiciones(QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO,"
                                             " ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_DLOGE"),
                              pParams, CondicionesLog(), QStringLiteral(" ORDER BY RMT_ERRO"));
    if (p == u"DtsPGnRgpro") {
        static const std::vector<std::pair<const char*, const char*>> c = {
            {"PSM_COD_EMPR", "COD_EMPR = :PSM_COD_EMPR"},
            {"PIN_RMT_IPRO", "RMT_IPRO = :PIN_RMT_IPRO"},
            {"PST_COD_PROG", "UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))"},
            {"PST_COD_USUA", "UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA))"},
        };
        return ConCondiciones(QStringLiteral("SELECT RMT_IPRO, COD_EMPR, COD_PROG, COD_USUA, NRO_REGI, COD_EMPL, NOM_EMPL, RES_RGPR,"
                                             " DES_RGPR, FEC_RGPR, NUM_RGPR FROM GN_RGPRO"),
                              pParams, c, QStringLiteral(" ORDER BY RES_RGPR"));
    }
    throw core::Exception(QStringLiteral("Proveedor desconocido: \"%1\".").arg(p));
}

// The company that a PSM_COD_EMPR parameter names, when it has a value; else pSmLlamada.
// A parameter and a call's company that differ are refused: the views keep one company,
// so a mismatch would give empty results instead of an answer.
int16_t EmpresaDelParametro(const TValoresParametros& pParams, int16_t pSmLlamada)
{
    if (!TieneValor(pParams, QStringLiteral("PSM_COD_EMPR")))
        return pSmLlamada;
    const core::Variant& v = pParams.value(QStringLiteral("PSM_COD_EMPR"));
    int64_t empresa = 0;
    // The value passes through a double, so 5 and 5.0 are both accepted, while 5.5 becomes 5,
    // differs from the original and is refused. The empty exception only jumps to the handler,
    // which gives one message for fractions and for values that do not convert.
    try {
        const double d = v.ToDouble();
        empresa = int64_t(d);
        if (double(empresa) != d)
            throw core::Exception(QString());
    } catch (const core::Exception&) {
        throw core::Exception(QStringLiteral("El parámetro PSM_COD_EMPR debe ser un código de empresa (llegó \"%1\").").arg(v.ToString()));
    }
    if (empresa <= 0 || empresa > INT16_MAX)
        throw core::Exception(QStringLiteral("Código de empresa fuera de rango en PSM_COD_EMPR: %1.").arg(empresa));
    // A call company of 0 means that the call named none, so the parameter decides alone:
    // parameter 7 with call 0 gives 7, parameter 7 with call 3 throws.
    if (pSmLlamada != 0 && pSmLlamada != empresa)
        throw core::Exception(QStringLiteral("La empresa del parámetro PSM_COD_EMPR (%1) no coincide con la empresa de la llamada (%2).")
                                  .arg(empresa)
                                  .arg(pSmLlamada));
    return int16_t(empresa);
}

TValoresParametros LeerParametros(const core::Variant& pLista)
{
    TValoresParametros out;
    if (pLista.IsEmptyOrNull())
        return out;
    if (!pLista.IsArray())
        throw core::Exception(QStringLiteral("Los parámetros del proveedor deben ser una lista."));
    for (const core::Variant& p : pLista.Elements()) {
        // Only the name and the value, elements 0 and 3, are used; type and direction must be
        // present but are not read, and further elements are accepted.
        if (!p.IsArray() || p.ArrayLength() < 4 || !p[0].IsText())
            throw core::Exception(QStringLiteral("Cada parámetro del proveedor debe ser [nombre, tipo, dirección, valor]."));
        // Names are trimmed and put in upper case, because the lookups above use upper-case names.
        out.insert(p[0].RawText().trimmed().toUpper(), p[3]);
    }
    return out;
}

} // namespace

core::Variant AbrirProveedor(TSesion& pSesion, TArgumentos& pArgs)
{
    const core::Variant proveedor = Argumento(pArgs, 0);
    const core::Variant comando = Argumento(pArgs, 1);
    const core::Variant parametros = Argumento(pArgs, 2);
    const core::Variant empresa = Argumento(pArgs, 3);
    if (!proveedor.IsText())
        throw core::Exception(QStringLiteral("Falta el nombre del proveedor."));
    if (!comando.IsText() && !comando.IsEmptyOrNull())
        throw core::Exception(QStringLiteral("El texto de la consulta debe ser un texto."));
    if (!empresa.IsOrdinal() && !empresa.IsEmptyOrNull())
        throw core::Exception(QStringLiteral("La empresa del proveedor debe ser un número entero."));
    const int64_t pedida = empresa.IsOrdinal() ? empresa.ToInt64() : 0;
    if (pedida < INT16_MIN || pedida > INT16_MAX)
        throw core::Exception(QStringLiteral("Código de empresa fuera de rango: %1.").arg(pedida));

    const TValoresParametros params = LeerParametros(parametros);
    const QString sql = Sentencia(proveedor.RawText(), comando.IsText() ? comando.RawText() : QString(), params);
    const int16_t codEmpr = pSesion.EmpresaDeLaLlamada(EmpresaDelParametro(params, int16_t(pedida)));
    qCDebug(lcServer).noquote() << "Session" << pSesion.Usuario().InSessionID << "opens provider" << proveedor.RawText();
    return pSesion.Cliente().Consultar(sql, params, codEmpr);
}

} // namespace zafiro::server
