// Flags, counters and file names of the general library: the flag trail (a text file
// plus GN_DLOGF rows), the per-company counters of GN_CORMT, and the choice of file names.
#include "library/UGnLibre.h"

#include "contracts/SDatabase.h"
#include "contracts/SQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileUse.h"
#include "platform/core/Formatting.h"
#include "platform/core/StrUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <random>

using zafiro::core::TDateTime;
using zafiro::core::Variant;

namespace {

// Without a bound, a folder whose 100 candidates are all taken would spin for ever.
constexpr int kMaxSorteos = 1000;

bool Existe(const QString& pStRuta)
{
    return QFileInfo::exists(pStRuta);
}

// Opens an existing file for writing without touching its contents.
bool SePuedeEscribir(const QString& pStRuta)
{
    QFile f(pStRuta);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    f.close();
    return true;
}

// Table and column names are written into the counter's statements; only plain
// identifiers may get there.
QString Identificador(const Variant& pVrNombre, const char* pChQue)
{
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    const QString nombre = zafiro::core::Trim(zafiro::core::VarToStr(pVrNombre));
    if (!forma.match(nombre).hasMatch())
        throw zafiro::core::Exception(QStringLiteral("GenerarRMT: el nombre de %1 \"%2\" no es un identificador válido.")
                                          .arg(QString::fromLatin1(pChQue), nombre));
    return nombre;
}

// Two writers may both find no counter row and both insert it; the loser of that race
// tries again and then finds the row.
constexpr int kIntentosContador = 3;

} // namespace

void TLiberarQuery::operator()(zafiro::suite::SQuery* pQuery) const
{
    delete pQuery;
}

// ----- flags ---------------------------------------------------------------------------

void TDtmGnLibre::InicBanderas(const QString& pStArchivoBanderas, zafiro::suite::SDatabase& pDataBase,
                               const QString& pStCodUsua, TDateTime pDtFecProc)
{
    // A folder that cannot be made shows later, when the flag file is written.
    zafiro::core::ForceDirectories(zafiro::core::ExtractFilePath(pStArchivoBanderas));

    for (auto* query : findChildren<zafiro::suite::SQuery*>(QString(), Qt::FindDirectChildrenOnly))
        if (query->Connection() != &pDataBase) {
            query->Close();
            query->SetConnection(&pDataBase);
        }

    gQrTemporalB.reset(new zafiro::suite::SQuery(nullptr));
    gQrTemporalB->setObjectName(QStringLiteral("QrTemporalB"));
    gQrTemporalB->SetConnection(DBGnLibre);

    if (gStCodProg.isEmpty())
        gStCodProg = zafiro::core::ReplaceTextAll(zafiro::core::ExtractFileName(zafiro::core::ApplicationExeName()),
                                                  QStringLiteral(".exe"), QString());
    if (gStCodUsua.isEmpty())
        gStCodUsua = pStCodUsua;
    gDtFecProc = pDtFecProc;
    gDataIB = Variant::ArrayOf({Variant(gSmCodigoEmpresa), Variant("GN_DLOGF"), Variant("RMT_FLAG")});

    // The flag file is opened here, for appending, so that GenerarBandera only writes and
    // CerrarBanderas closes what this opened. A file that cannot be opened leaves
    // gBoBanderasAbierto false, and the first flag reports it.
    if (gBoBanderasAbierto) {
        gBoBanderasAbierto = false;
        gTxArcBand.CloseFile();
    }
    gTxArcBand.AssignFile(pStArchivoBanderas);
    try {
        gTxArcBand.Append();
        gBoBanderasAbierto = true;
    } catch (const zafiro::core::EInOutError&) {
        gBoBanderasAbierto = false;
    }
}

void TDtmGnLibre::GenerarBandera(const QString& pStMenBand)
{
    gTxArcBand.WriteLn(pStMenBand);
    if (!gQrTemporalB)
        throw zafiro::core::EInOutError(QStringLiteral("Las banderas no han sido iniciadas: falta InicBanderas."));

    zafiro::suite::SQuery& query = *gQrTemporalB;
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(QStringLiteral(
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
        "                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, :PDTACT_HORA,        "
        "              :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,                                  "
        "  :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,                      :PSTTXT_FLAG ) "));
    query.ParamByName(QStringLiteral("PSTACT_USUA")).SetAsString(gStCodUsua);
    query.ParamByName(QStringLiteral("PDTACT_HORA")).SetAsDateTime(zafiro::core::Now());
    query.ParamByName(QStringLiteral("PSTACT_ESTA")).SetAsString(QStringLiteral("A"));
    query.ParamByName(QStringLiteral("PSMCOD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
    query.ParamByName(QStringLiteral("PINRMT_LOGP")).SetAsInteger(gInRmtLogP);
    query.ParamByName(QStringLiteral("PSTCOD_USUA")).SetAsString(gStCodUsua);
    query.ParamByName(QStringLiteral("PSTCOD_PROG")).SetAsString(gStCodProg);
    query.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDateTime(gDtFecProc);
    query.ParamByName(QStringLiteral("PINRMT_FLAG")).SetAsInteger(GenerarRMT(gDataIB));
    query.ParamByName(QStringLiteral("PSTTXT_FLAG")).SetAsString(pStMenBand);
    query.ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    Q_UNUSED(pDtHorFina);
    const bool abierto = gBoBanderasAbierto;
    gBoBanderasAbierto = false;
    gQrTemporalB.reset();
    if (abierto)
        gTxArcBand.CloseFile();
}

// ----- counters --------------------------------------------------------------------------

int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn)
{
    const auto empresa = static_cast<int16_t>(pDataIn[0].ToInt());
    const QString tabla = Identificador(pDataIn[1], "tabla");
    const QString columna = Identificador(pDataIn[2], "columna");

    zafiro::suite::SDatabase& conexion = *DBGnLibre;
    const bool postgres = conexion.BackendDriver() == QStringLiteral("PG");
    for (int intento = 1;; ++intento) {
        const bool propia = !conexion.InTransaction();
        bool insertando = false;
        if (propia)
            conexion.StartTransaction(true);
        try {
            std::unique_ptr<zafiro::suite::SQuery, TLiberarQuery> query(new zafiro::suite::SQuery(nullptr));
            query->SetConnection(&conexion);
            query->SQL().Add(QStringLiteral(" SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "));
            if (postgres)
                query->SQL().Add(QStringLiteral(" FOR UPDATE "));
            query->ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(empresa);
            query->ParamByName(QStringLiteral("P_NOM_TABL")).SetAsString(tabla);
            query->Open();
            const bool hayContador = !query->IsEmpty();
            // A counter row without a value counts as 0 and is updated, never doubled.
            const int64_t contador = hayContador ? query->FieldByName(QStringLiteral("RMT_MAXI")).AsLargeInt() : 0;
            query->Close();

            query->SQL().Clear();
            query->SQL().Add(QStringLiteral(" SELECT MAX (") + columna + QStringLiteral(") AS SECUENCIAL ") + QStringLiteral(" FROM ")
                             + tabla + QStringLiteral(" WHERE (COD_EMPR = :P_COD_EMPR) "));
            query->ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(empresa);
            query->Open();
            const int64_t secuencial = query->FieldByName(QStringLiteral("SECUENCIAL")).AsLargeInt();
            query->Close();

            const int64_t siguiente = std::max(contador, secuencial) + 1;
            if (siguiente > INT32_MAX)
                throw zafiro::core::Exception(QStringLiteral("GenerarRMT: el contador de %1 llegó al máximo.").arg(tabla));
            const auto numero = static_cast<int32_t>(siguiente);

            query->SQL().Clear();
            if (hayContador)
                query->SQL().Add(QStringLiteral(" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "));
            else {
                query->SQL().Add(QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) "));
                insertando = true;
            }
            query->ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(empresa);
            query->ParamByName(QStringLiteral("P_NOM_TABL")).SetAsString(tabla);
            query->ParamByName(QStringLiteral("P_RMT_MAXI")).SetAsInteger(numero);
            query->ExecSQL();
            query.reset();
            if (propia)
                conexion.Commit();
            return numero;
        } catch (const zafiro::core::EDatabaseError&) {
            if (!propia)
                throw;
            conexion.Rollback();
            if (!insertando || intento >= kIntentosContador)
                throw;
        } catch (...) {
            if (propia)
                conexion.Rollback();
            throw;
        }
    }
}

QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist)
{
    const QString carpeta = zafiro::core::ExtractFilePath(pStFileName);
    const QString nombre = zafiro::core::ExtractFileName(pStFileName);
    const QString extension = zafiro::core::ExtractFileExt(nombre);
    const QString base = nombre.left(nombre.size() - extension.size());
    const auto candidato = [&](int pInNumero) {
        return carpeta + base + QLatin1Char('_') + QStringLiteral("%1").arg(pInNumero, 3, 10, QLatin1Char('0')) + extension;
    };

    int numero = 1;
    QString actual = candidato(numero);
    if (!Existe(actual))
        return actual;
    for (;;) {
        // Something that is not a file under the candidate's name cannot be reused as one.
        if (pBoUseExist && QFileInfo(actual).isFile() && !ArchivoenUso(actual))
            return actual;
        actual = candidato(++numero);
        if (!Existe(actual))
            return actual;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                          QString& pStArchivoError)
{
    std::mt19937 azar(static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch()));
    std::uniform_int_distribution<int> sorteo(0, 99);
    for (int intento = 0; intento < kMaxSorteos; ++intento) {
        const QString candidato = pStFileName + zafiro::core::FormatFloat(QStringLiteral("00#"), sorteo(azar))
                                  + QLatin1Char('.') + pStFileExt;
        // Another process writing to the file would make it unusable, as a sharing
        // violation would on the platform the format comes from.
        if (!Existe(candidato)
            || (!zafiro::core::FileOpenForWritingByOther(candidato) && SePuedeEscribir(candidato))) {
            pStArchivoError = candidato;
            return;
        }
    }
    throw zafiro::core::Exception(
        QStringLiteral("No se encontró un nombre de archivo disponible para %1*.%2 después de %3 intentos.")
            .arg(pStFileName, pStFileExt)
            .arg(kMaxSorteos));
}

bool TDtmGnLibre::ArchivoenUso(const QString& pStFileName)
{
    // A folder (or anything else that is not a regular file) is no file in use.
    if (!QFileInfo(pStFileName).isFile())
        return false;
    return zafiro::core::FileOpenForWritingByOther(pStFileName) || !SePuedeEscribir(pStFileName);
}
