// Services of the general library that run on the application server: the clean-up of
// an earlier run's log and process registrations, and the political-division lookups.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/data/DataSet.h"
#include "platform/remote/RemoteConnection.h"

#include <vector>

using zafiro::core::Variant;
using zafiro::data::TFieldType;

namespace {

// The statements are the server's allowlist entries: they must stay exactly as written.
const QString kBorrarGnDloge = QStringLiteral(
    " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
    "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
// The log header rows are matched on the same four keys as the detail rows. The parameters appear
// in the text as company, run, user and program, the same order in which EjecutarBorrado packs the
// values.
const QString kBorrarGnLogpr = QStringLiteral(
    " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
    "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
// The run is matched here on RMT_IPRO instead of RMT_LOGP. Both sides are upper-cased but not
// trimmed, so case is ignored while blanks are left to the database's comparison rules.
const QString kBorrarGnRgpro = QStringLiteral(
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND        "
    "(UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ");

// An ordinary result text rather than an error: a code without a row comes back as this in place
// of a name.
const QString kNoExiste = QStringLiteral("NO EXISTE");
const QString kProveedorTemporal = QStringLiteral("DtsPTemporal");

// Runs one delete through EjecutarSQL; a result of 1 is the server's refusal or failure.
void EjecutarBorrado(zafiro::remote::TRemoteConnection& pDcomCnction, const QString& pStSentencia, int16_t pSmCodEmpr,
                     int32_t pInSessionID, const QString& pStCodUsua, const QString& pStCodProg,
                     const QString& pStMensaje)
{
    // The server call takes one positional array: the statement first, then the values in the
    // order in which the parameters appear in all three delete texts. A new statement passed
    // through here must keep that order.
    Variant vrDatos = Variant::ArrayOf(
        {Variant(pStSentencia), Variant(pSmCodEmpr), Variant(pInSessionID), Variant(pStCodUsua), Variant(pStCodProg)});
    Variant vrSalida;
    Variant vrError{QString()};
    const Variant resultado = pDcomCnction.AppServer().Call(QStringLiteral("EjecutarSQL"), vrDatos, vrSalida, vrError);
    // Only an integer 1 raises; any other result counts as done. DiviPol tests the other way
    // round, where everything but 0 is a failure.
    if (resultado == Variant(int32_t(1)))
        throw zafiro::core::Exception(pStMensaje + zafiro::core::VarToStr(vrError));
}

// One field of a lookup as it is declared before the dataset opens, with the caption it receives
// afterwards.
struct TCampoDeclarado {
    const char* Nombre;
    TFieldType Tipo;
    // Length for text fields; 0 for the types that have a fixed size.
    int Largo;
    // Null when the field keeps the label it already has.
    const char* Etiqueta;
};

// What one level of the political division needs to become a dataset: object name, statement,
// filter and declared fields.
struct TConsultaDivision {
    const char* Nombre;
    const char* Comando;
    // Set on the dataset on top of the statement's own where clause. For departments the statement
    // selects cod_mpio = 0, and the filter then hides a row whose cod_dpto is 0.
    const char* Filtro;
    // May be empty, as for localities: nothing is declared and no captions are set.
    std::vector<TCampoDeclarado> Campos;
};

// Indexed by the level that CrearQryDivision receives.
const TConsultaDivision& ConsultaDivision(int pInNivel)
{
    // Levels run 0 country, 1 department, 2 municipality, 3 locality. The last three read the same
    // table, where nom_mpio holds the name whatever the level and zeros in the lower codes tell
    // the levels apart. The array is static, so references into it stay valid after the function
    // returns.
    static const TConsultaDivision consultas[] = {
        {"QryPais", "select * from gn_paise", "cod_pais > 0",
         {{"cod_pais", TFieldType::ftSmallint, 0, "Pais"},
          {"nom_pais", TFieldType::ftString, 40, "Nombre Pais"},
          {"abr_pais", TFieldType::ftString, 8, nullptr},
          {"ind_pais", TFieldType::ftInteger, 0, nullptr},
          {"cod_mone", TFieldType::ftSmallint, 0, nullptr},
          {"act_usua", TFieldType::ftString, 8, nullptr},
          {"act_hora", TFieldType::ftDateTime, 0, nullptr},
          {"act_esta", TFieldType::ftString, 1, nullptr}}},
        {"QryDpto", "select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0", "cod_dpto > 0",
         {{"cod_dpto", TFieldType::ftSmallint, 0, nullptr},
          {"nom_mpio", TFieldType::ftString, 30, "Nombre Departamento"},
          {"cod_pais", TFieldType::ftSmallint, 0, nullptr}}},
        {"QryMpio", "select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0",
         "cod_mpio > 0",
         {{"cod_pais", TFieldType::ftSmallint, 0, nullptr},
          {"cod_dpto", TFieldType::ftSmallint, 0, nullptr},
          {"cod_mpio", TFieldType::ftSmallint, 0, nullptr},
          {"nom_mpio", TFieldType::ftString, 30, nullptr}}},
        {"QryLoca", "select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0", "cod_loca > 0", {}},
    };
    // The level is used directly as the index, so callers must pass 0 to 3.
    return consultas[pInNivel];
}

// The name in pStCampoNombre of the row whose key fields hold the values, or "NO EXISTE".
QString NombreDe(zafiro::data::TDataSet& pQry, const QString& pStCampos, const Variant& pVrValores,
                 const QString& pStCampoNombre)
{
    // Field names are separated by semicolons, and the values must come in that same order. A hit
    // also moves the dataset's current row, which the read below depends on.
    if (!pQry.Locate(pStCampos, pVrValores))
        return kNoExiste;
    return pQry.FieldByName(pStCampoNombre).AsString();
}

} // namespace

// Removes one run's error log for a user and program. The names are trimmed and upper-cased first,
// so " ana " is sent as "ANA"; the statement's own RTRIM would leave the leading blank in place.
void TDtmGnLibre::LimpiarLogErrores(zafiro::remote::TRemoteConnection& pDcomCnction, int16_t pSmCodEmpr,
                                    int32_t pInSessionID, const QString& pStCodUsua, const QString& pStCodProg)
{
    const QString usuario = zafiro::core::UpperCase(zafiro::core::Trim(pStCodUsua));
    const QString programa = zafiro::core::UpperCase(zafiro::core::Trim(pStCodProg));
    // Detail rows go before their header. If this delete is refused, the exception leaves the
    // header untouched, so the log is never left with details whose header is gone.
    EjecutarBorrado(pDcomCnction, kBorrarGnDloge, pSmCodEmpr, pInSessionID, usuario, programa,
                    QStringLiteral("Error al Borrar el Detalle del Log de Errores: "));
    EjecutarBorrado(pDcomCnction, kBorrarGnLogpr, pSmCodEmpr, pInSessionID, usuario, programa,
                    QStringLiteral("Error al Borrar el Log de Errores: "));
}

// Removes the run's process registration with a single delete. User and program travel as
// received, because the statement does the upper-casing; the session number is compared with
// RMT_IPRO.
void TDtmGnLibre::LimpiarRegistroProc(zafiro::remote::TRemoteConnection& pDcomCnction, int16_t pSmCodEmpr,
                                      int32_t pInSessionID, const QString& pStCodUsua, const QString& pStCodProg)
{
    EjecutarBorrado(pDcomCnction, kBorrarGnRgpro, pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg,
                    QStringLiteral("Error al Borrar el Registro del Proceso: "));
}

// Builds the lookup dataset of one level, with this module as its parent, and returns it closed.
// No rows are fetched until LocalQuerys gives it a connection and opens it.
zafiro::suite::SClientDataSet* TDtmGnLibre::CrearQryDivision(int pInNivel)
{
    const TConsultaDivision& consulta = ConsultaDivision(pInNivel);
    auto* qry = new zafiro::suite::SClientDataSet(this);
    qry->setObjectName(QString::fromLatin1(consulta.Nombre));
    qry->SetProviderName(kProveedorTemporal);
    qry->SetCommandText(QString::fromLatin1(consulta.Comando) + QLatin1Char('\n'));
    qry->SetFilter(QString::fromLatin1(consulta.Filtro));
    qry->SetFiltered(true);
    for (const TCampoDeclarado& campo : consulta.Campos)
        qry->FieldDefs().Add(QString::fromLatin1(campo.Nombre), campo.Tipo, campo.Largo);
    // The packet brings the fields; the declared captions go on them once they exist.
    qry->AfterOpen = [pInNivel](zafiro::data::TDataSet* pDataSet) {
        // Only the level number is captured, and the definition is looked up again at each
        // opening. FindField yields null for a column that did not arrive, so that caption is
        // skipped without an error.
        for (const TCampoDeclarado& campo : ConsultaDivision(pInNivel).Campos)
            if (zafiro::data::TField* f = campo.Etiqueta ? pDataSet->FindField(QString::fromLatin1(campo.Nombre)) : nullptr)
                f->SetDisplayLabel(QString::fromUtf8(campo.Etiqueta));
    };
    return qry;
}

// Turns the four codes of a place into names. Country, department and municipality give a name or
// "NO EXISTE"; the locality may also come back blank, because a place need not have one.
void TDtmGnLibre::LocalQuerys(zafiro::suite::SDCOMConnection& DComConnection, const Variant& Pais, const Variant& Dpto,
                              const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto,
                              QString& NomMpio, QString& NomLoca)
{
    // Opened once and kept: later calls search what the first one brought.
    for (zafiro::suite::SClientDataSet* qry : {QryPais, QryDpto, QryMpio, QryLoca}) {
        // An open dataset keeps the connection it was opened with, so the connection passed in
        // matters only for those still closed. If one fails to open, the earlier ones stay open
        // and the next call continues with the rest.
        if (qry->Active())
            continue;
        qry->SetRemoteServer(&DComConnection);
        qry->SetProviderName(kProveedorTemporal);
        qry->Open();
    }

    NomPais = NombreDe(*QryPais, QStringLiteral("cod_pais"), Pais, QStringLiteral("nom_pais"));
    // Below the country, a search includes the codes of the levels above, so a code is only
    // matched within its own parent.
    NomDpto = NombreDe(*QryDpto, QStringLiteral("cod_pais;cod_dpto"), Variant::ArrayOf({Pais, Dpto}),
                       QStringLiteral("nom_mpio"));
    NomMpio = NombreDe(*QryMpio, QStringLiteral("cod_pais;cod_dpto;cod_mpio"), Variant::ArrayOf({Pais, Dpto, Mpio}),
                       QStringLiteral("nom_mpio"));
    NomLoca.clear();
    // A null code ends with a blank name. A 0 also ends blank, since the dataset holds only
    // cod_loca > 0 and the search misses; a 7 without a row gives "NO EXISTE".
    if (Loca.IsNull())
        return;
    if (QryLoca->Locate(QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"), Variant::ArrayOf({Pais, Dpto, Mpio, Loca})))
        NomLoca = QryLoca->FieldByName(QStringLiteral("nom_mpio")).AsString();
    else if (Loca != Variant(int32_t(0)))
        NomLoca = kNoExiste;
}

// Asks the server for the texts that belong to a list of codes and writes them into the named
// fields of the caller's dataset, answer i into field i.
void TDtmGnLibre::DiviPol(zafiro::remote::TRemoteConnection& pDcomCnction, zafiro::data::TDataSet& pDataSet,
                          const std::vector<Variant>& pCodigos, const QStringList& pCampos)
{
    std::vector<Variant> codigos;
    codigos.reserve(pCodigos.size());
    // Nulls are sent as 0 so that each code keeps its position: 1, null, 5 goes out as 1, 0, 5.
    for (const Variant& codigo : pCodigos)
        codigos.push_back(codigo.IsNull() ? Variant(int32_t(0)) : codigo);
    Variant vrEntrada = Variant::Array(std::move(codigos));
    Variant vrSalida = Variant::Array();
    Variant vrError{QString()};
    const Variant resultado = pDcomCnction.AppServer().Call(QStringLiteral("DiviPol"), vrEntrada, vrSalida, vrError);
    // The check comes before the loop, so a failed call leaves the caller's record unchanged.
    if (resultado != Variant(int32_t(0)))
        throw zafiro::core::Exception(zafiro::core::VarToStr(vrError));
    // A missing field, a dataset not in edit or insert state or a short answer stops
    // here; the fields before it keep what they were given.
    for (int i = 0; i < pCampos.size(); ++i) {
        zafiro::data::TField& campo = pDataSet.FieldByName(pCampos[i]);
        campo.SetAsString(zafiro::core::VarToStr(vrSalida[i]));
    }
}
