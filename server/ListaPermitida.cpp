/*
 * Keeps a fixed table of the statements a program may run and looks up a client's statement in it.
 * The table is built on the first lookup: each text gets the roles of its parameters and is stored
 * beside its normalised form. BuscarPermitida normalises the incoming text the same way, so
 * differences that NormalizarSentencia evens out do not matter.
 */
#include "server/ListaPermitida.h"

#include "server/SqlGuard.h"

namespace zafiro::server {

namespace {

struct TListaNormalizada {
    std::vector<TSentenciaPermitida> Entradas;
    std::vector<QString> Normalizadas;
};

TRolValor RolDe(const QString& pStParametro)
{
    if (pStParametro == u"PSM_COD_EMPR")
        return TRolValor::Empresa;
    if (pStParametro == u"PST_COD_USUA")
        return TRolValor::Usuario;
    if (pStParametro == u"PST_COD_PROG")
        return TRolValor::Programa;
    // Also the fallback: a name not tested above is treated as a session number, so a new kind of
    // parameter needs its own test here.
    return TRolValor::Sesion; // PIN_RMT_LOGP, PIN_RMT_IPRO
}

TSentenciaPermitida Entrada(const char* pChPrograma, const char* pChTexto)
{
    TSentenciaPermitida e{QString::fromLatin1(pChPrograma), QString::fromLatin1(pChTexto), {}};
    // Roles follows the order of SlParametros; the first entry of the table gives Empresa, Sesion,
    // Usuario, Programa.
    for (const QString& p : ParametrizarSentencia(e.StTexto).SlParametros)
        e.Roles.push_back(RolDe(p));
    return e;
}

const TListaNormalizada& Lista()
{
    // Built once and not changed afterwards, so the pointers that BuscarPermitida returns stay
    // valid between calls.
    static const TListaNormalizada lista = [] {
        TListaNormalizada l;
        // The clean-up that the pre-settlement does before and after a run.
        l.Entradas = {
            Entrada("ZNmCtpli", " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                                "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                                "UPPER(RTRIM(:PST_COD_PROG))) "),
            Entrada("ZNmCtpli", " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                                "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                                "UPPER(RTRIM(:PST_COD_PROG))) "),
            Entrada("ZNmCtpli", " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND  "
                                "      (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
                                "(:PST_COD_PROG)) "),
        };
        // Position i here belongs to position i of Entradas; the search relies on that pairing.
        for (const TSentenciaPermitida& e : l.Entradas)
            l.Normalizadas.push_back(NormalizarSentencia(e.StTexto));
        return l;
    }();
    return lista;
}

} // namespace

const TSentenciaPermitida* BuscarPermitida(const QString& pStPrograma, const QString& pStSentencia)
{
    QString normal;
    try {
        normal = NormalizarSentencia(pStSentencia);
    } catch (const std::exception&) {
        // A text that cannot be normalised gives the same answer as one that is not in the table.
        return nullptr;
    }
    const TListaNormalizada& l = Lista();
    for (std::size_t i = 0; i < l.Entradas.size(); ++i)
        if (l.Entradas[i].StPrograma.compare(pStPrograma.trimmed(), Qt::CaseInsensitive) == 0 && l.Normalizadas[i] == normal)
            return &l.Entradas[i];
    return nullptr;
}

} // namespace zafiro::server
