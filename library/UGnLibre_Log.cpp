// Error log of the general library: the log identity, the client error list and the
// database log in GN_DLOGE (direct and cached modes).
#include "library/UGnLibre.h"
#include "library/UGnLibre_p.h"

#include "contracts/SDatabase.h"
#include "contracts/SQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/Settings.h"
#include "platform/core/StrUtils.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/ClientDataSet.h"

#include <iostream>

using zafiro::core::TDateTime;
using zafiro::core::Variant;

namespace {

// Driver and owner prefixes that mean nothing to the user, removed in this order.
constexpr const char16_t* kPrefijosDriver[] = {
    u"[Phys]",
    u"[ODBC]",
    u"[Microsoft]",
    u"[SQL Server Native Client 10.0]",
    u"[SQL Server Native Client 11.0]",
    u"[SQL Server Native Client 12.0]",
    u"[SQL Server]",
    u"dbo.",
    u"[Firedac]",
};

} // namespace

// Every occurrence of each prefix goes, wherever it stands in the text and not just at the start.
// "[Microsoft][SQL Server]Invalid object dbo.GN_PROGR" becomes "Invalid object GN_PROGR".
QString TDtmGnLibre::DepurarMensaje(const QString& pStMensaje)
{
    QString mensaje = pStMensaje;
    for (const char16_t* prefijo : kPrefijosDriver)
        mensaje = zafiro::core::ReplaceTextAll(mensaje, QString::fromUtf16(prefijo), QString());
    return mensaje;
}

namespace {

// Longest text of an entry, in UTF-16 units as QString::left counts them. It cuts the rows of the
// client list and the short form that GrabarLog passes on.
constexpr int kLargoEntrada = 1024;
// Rows that may gather in the cache before GrabarEntrada sends them: 49 wait, the 50th starts the
// sending.
constexpr int kCambiosPorEnvio = 50;

// Built once, at the first call, and handed out by reference. The client list and the cache
// dataset both have a column of this name.
const QString& CampoTxtErro()
{
    static const QString nombre = QStringLiteral("TXT_ERRO");
    return nombre;
}

// A null connection answers false, so a query that is not yet connected counts as no particular
// driver. Letter case does not matter.
bool EsDriver(const zafiro::dac::TDacConnection* pConexion, const char* pChDriver)
{
    return pConexion && zafiro::core::SameText(pConexion->DriverName(), QString::fromLatin1(pChDriver));
}

// The answer follows the query's present connection, so it must be asked again after PrepararLog
// moves the queries to another database.
bool EsOracle(const zafiro::dac::TDacQuery& pQuery)
{
    return EsDriver(pQuery.Connection(), "ORA");
}

// "<b>code:</b>  message"; a code that is a number is written whole, rounded.
QString TextoEntrada(const Variant& pVaCodigo, const QString& pStMensaje)
{
    // Code 547 with message "Conflict" gives "<b>547:</b>  Conflict". A code that is not a number
    // is written as its own text.
    const QString codigo = TDtmGnLibre::EsNumero(pVaCodigo)
                               ? zafiro::core::FormatFloat(QStringLiteral("0"), pVaCodigo.ToDouble())
                               : zafiro::core::VarToStr(pVaCodigo);
    return QStringLiteral("<b>") + codigo + QStringLiteral(":</b>  ") + pStMensaje;
}

// Keeps the characters of a program code that are safe in a file name.
QString NombreSeguro(const QString& pStTexto)
{
    // Each refused character becomes one underscore, so the length is kept: "GN/PR 01" gives
    // "GN_PR_01". Accented letters count as letters and stay.
    QString nombre;
    for (const QChar c : pStTexto)
        nombre += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    // Only an empty input gets here empty, since every character adds one to the result.
    return nombre.isEmpty() ? QStringLiteral("log") : nombre;
}

} // namespace

// ----- client error list -------------------------------------------------------------

void TDtmGnLibre::IniciarListaErrores()
{
    if (!CdsRptErrores->Active())
        CdsRptErrores->CreateDataSet();
    CdsRptErrores->EmptyDataSet();
    gSlRptMensajes.clear();
}

// Adds one row to the client list, which must already be open: IniciarListaErrores has to run
// before the first entry.
void TDtmGnLibre::AgregarLineaError(const QString& pStTexto)
{
    CdsRptErrores->Append();
    try {
        CdsRptErrores->FieldByName(CampoTxtErro()).SetAsString(pStTexto.left(kLargoEntrada));
        CdsRptErrores->Post();
    } catch (...) {
        // Drops the half-made row so that the next Append starts from a settled dataset, then the
        // first error goes on to the caller.
        CdsRptErrores->Cancel();
        throw;
    }
}

// The short form serves the client list alone. The log identity, the connections and the text file
// keep what the last full InicLog gave them.
void TDtmGnLibre::InicLog()
{
    // Only the mode changes here: rows already waiting in the cache are neither sent nor dropped.
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    IniciarListaErrores();
}

void TDtmGnLibre::GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro)
{
    // Raised before the row is added, so the error mark stands even if the list refuses the entry.
    gBoIndErro = true;
    const QString mensaje = DepurarMensaje(pStMenErro);
    // Trimmed after the prefixes are removed, because their removal can leave spaces at either
    // end.
    AgregarLineaError(TextoEntrada(pVaCodigo, zafiro::core::Trim(mensaje)));
}

void TDtmGnLibre::GrabarLogQ2Cli(const QString& pStMenErro)
{
    const QString mensaje = DepurarMensaje(pStMenErro);
    gBoIndErro = true;
    AgregarLineaError(zafiro::core::Trim(mensaje));
    gSlRptMensajes << zafiro::core::Trim(mensaje);
}

void TDtmGnLibre::CopiarErrores(const QString& pStErrores)
{
    gBoIndErro = true;
    // Rows left from an earlier packet are cleared before the new one is loaded.
    if (CdsRptErrorAux->Active())
        CdsRptErrorAux->EmptyDataSet();
    CdsRptErrorAux->SetXMLData(pStErrores);
    // Read the whole packet before touching the list, so that a bad packet adds nothing.
    QStringList lineas;
    // The packet's column has a different name from the list's own TXT_ERRO. The field reads the
    // current record, so one lookup serves the whole loop.
    const zafiro::data::TField& texto = CdsRptErrorAux->FieldByName(QStringLiteral("TEX_EROR"));
    for (CdsRptErrorAux->First(); !CdsRptErrorAux->Eof(); CdsRptErrorAux->Next())
        lineas << texto.AsString();
    // Raises if the list is not open, before the first line is added. The lines then go in without
    // passing through DepurarMensaje, but still cut to kLargoEntrada.
    CdsRptErrores->CheckActive();
    for (const QString& linea : lineas)
        AgregarLineaError(linea);
}

// ----- database log ------------------------------------------------------------------

void TDtmGnLibre::CrearConsultasLog()
{
    // The module is the parent of each query, so it deletes them, and PrepararLog finds them among
    // its direct children. DBGnLibre is read here, so CrearConexion must have run first.
    const auto crear = [this](const char* pChNombre, QStringList pSlSQL) {
        auto* query = new zafiro::suite::SQuery(this);
        query->setObjectName(QString::fromLatin1(pChNombre));
        query->SetConnection(DBGnLibre);
        query->SetSQL(pSlSQL);
        return query;
    };
    // Finds the program whatever its letter case, and returns the spelling stored in the table,
    // which PrepararLog then adopts.
    QryGnProgr = crear("QryGnProgr", {QStringLiteral("SELECT COD_PROG"), QStringLiteral("FROM GN_PROGR"),
                                      QStringLiteral("WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)")});
    // Counts the rows of one log identity: company, session, user, program and thread.
    // GrabarEntrada inserts when there are none and otherwise extends the existing text.
    QryGnDlogeCount = crear("QryGnDlogeCount",
                            {QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO"), QStringLiteral("FROM GN_DLOGE"),
                             QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR"),
                             QStringLiteral("  AND RMT_LOGP = :PIN_RMT_LOGP"),
                             QStringLiteral("  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)"),
                             QStringLiteral("  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)"),
                             QStringLiteral("  AND RMT_THRD = :PIN_RMT_THRD")});
    // Left without text because its column list depends on the server, which is known only in
    // PrepararLog.
    QryGnDlogeIns = crear("QryGnDlogeIns", {});
    // Replaced by every full InicLog; this text only serves until then.
    QryUpdGnDloge = crear("QryUpdGnDloge",
                          {QStringLiteral(" UPDATE GN_DLOGE SET "),
                           QStringLiteral("{IF MSSQL} TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO {fi}"),
                           QStringLiteral("{IF ORA} TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO {fi}"),
                           QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR "), QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP "),
                           QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) "),
                           QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) "),
                           QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ")});

    // A plain query of the access library, not a suite one: InicBanderas leaves it bound.
    QryInsGnDlogeCache = new zafiro::dac::TDacQuery(this);
    QryInsGnDlogeCache->setObjectName(QStringLiteral("QryInsGnDlogeCache"));
    QryInsGnDlogeCache->SetConnection(DBGnLibre);
    // The condition is never true, so opening reads no log rows and yields just the column layout
    // that Append needs.
    QryInsGnDlogeCache->SetSQL(QStringList{
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,"), QStringLiteral("COD_EMPR, RMT_LOGP, COD_USUA,"),
        QStringLiteral("COD_PROG, FEC_PROC, RMT_ERRO,"),       QStringLiteral("RMT_THRD, TXT_ERRO"),
        QStringLiteral("FROM GN_DLOGE"),                       QStringLiteral("WHERE 1 = 0")});
    // Posted rows stay in memory until AplicarLogCache sends them to the table named below.
    QryInsGnDlogeCache->SetCachedUpdates(true);
    QryInsGnDlogeCache->SetUpdateTableName(QStringLiteral("GN_DLOGE"));
}

// Starts a log in a fixed order: reset the state, move the queries to the given database, check
// the program code, then build the statements for that server. Session, thread and process date
// are taken only once the program has been found.
void TDtmGnLibre::PrepararLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                              zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                              int32_t pInThreadID)
{
    using zafiro::core::Trim;
    gBoCacheLogErrores = false;
    // The first user that is not blank stays for later logs: with "USER1" already set, a call that
    // brings "USER2" still files its entries under "USER1".
    if (Trim(gStCodUsua).isEmpty())
        gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    IniciarListaErrores();
    CerrarArchivoLog();

    // Covers every query directly under the module, not only those of the log. A query already on
    // the given database is skipped and keeps its open state.
    for (auto* query : findChildren<zafiro::dac::TDacQuery*>(QString(), Qt::FindDirectChildrenOnly))
        if (query->Connection() != &pDataBase) {
            // Pending cache rows belong to the old connection: send them there first. A
            // failure there must not keep the new log from starting.
            if (query == QryInsGnDlogeCache)
                EnviarCachePendiente();
            // Comes after the sending, which still needs this dataset and its old connection.
            query->Close();
            query->SetConnection(&pDataBase);
        }

    // Without a program name, the executable's own is used: "Nomina.exe" gives "Nomina". It must
    // then pass the same check against GN_PROGR.
    if (Trim(gStCodProg).isEmpty())
        gStCodProg = zafiro::core::ReplaceTextAll(zafiro::core::ExtractFileName(zafiro::core::ApplicationExeName()),
                                                  QStringLiteral(".exe"), QString());
    const QString noEncontrado =
        QStringLiteral("Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el maestro de programas.");
    if (Trim(gStCodProg).isEmpty())
        throw zafiro::core::Exception(noEncontrado);

    try {
        QryGnProgr->Close();
        QryGnProgr->ParamByName(QStringLiteral("PSTCODPROG")).SetAsString(gStCodProg);
        QryGnProgr->Open();
        // An unknown code would file every entry under an empty program, where no
        // report looks for it.
        if (QryGnProgr->IsEmpty())
            throw zafiro::core::Exception(noEncontrado);
        // The stored spelling replaces the caller's, without padding: asking for "gnprog" may give
        // back "GNPROG". Later entries and the text file's name use this form.
        gStCodProg = Trim(QryGnProgr->FieldByName(QStringLiteral("COD_PROG")).AsString());
        QryGnProgr->Close();
    } catch (...) {
        // Closes the query on failure too, so that no cursor stays open on the caller's database.
        QryGnProgr->Close();
        throw;
    }

    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;

    // Replaces the provisional text with the form for this server. MSSQL joins strings with +, and
    // the cast to NVARCHAR(MAX) keeps the joined text from being cut at 4000 characters; the other
    // branch joins with ||.
    QryUpdGnDloge->Close();
    QStringList anexo{QStringLiteral(" UPDATE GN_DLOGE SET ")};
    if (zafiro::core::SameText(pDataBase.DriverName(), QStringLiteral("MSSQL")))
        anexo << QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else
        anexo << QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    anexo << QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR ") << QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP ")
          << QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ")
          << QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ")
          << QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ");
    QryUpdGnDloge->SetSQL(anexo);

    // Must follow the loop that moves the queries, or it would tell the driver of the previous
    // database.
    const bool oracle = EsOracle(*QryGnDlogeIns);
    QryGnDlogeIns->Close();
    QStringList insercion;
    insercion << QStringLiteral(" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ")
              << QStringLiteral("                       COD_EMPR, RMT_LOGP, COD_USUA, ")
              << QStringLiteral("                       COD_PROG, FEC_PROC, ")
              << QStringLiteral("                       RMT_THRD, TXT_ERRO  ");
    // The column here and its parameter further down hang on the same flag, and both stand last,
    // so the two lists keep equal length and order. GrabarEntrada fills the parameter under the
    // same test.
    if (oracle)
        insercion << QStringLiteral(", RMT_ERRO ");
    insercion << QStringLiteral(") ") << QStringLiteral(" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ")
              << QStringLiteral("         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ")
              << QStringLiteral("         :PST_COD_PROG, :PDT_FEC_PROC, ")
              << QStringLiteral("         :PIN_RMT_THRD, :PST_TXT_ERRO  ");
    if (oracle)
        insercion << QStringLiteral(", :PIN_RMT_ERRO ");
    insercion << QStringLiteral(") ");
    QryGnDlogeIns->SetSQL(insercion);
}

void TDtmGnLibre::InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                          zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                          const QString& pStSqlQbe, int32_t pInThreadID)
{
    // Accepted for the callers' sake of a common signature; it has no effect on the log.
    Q_UNUSED(pStSqlQbe);
    PrepararLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pInThreadID);
}

void TDtmGnLibre::InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                               zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                               const QString& pStSqlQbe, int32_t pInThreadID)
{
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe, pInThreadID);
    // The dataset is still open when the connection did not change, so its field is set again
    // here. If it was closed, GrabarEntrada does this on opening it.
    if (QryInsGnDlogeCache->Active())
        AjustarCache();
    // Comes last because PrepararLog clears the flag; if that step throws, the log stays in direct
    // mode.
    gBoCacheLogErrores = true;
}

void TDtmGnLibre::AjustarCache()
{
    // The error number is the database's own on every server but Oracle, where the row
    // carries 0 and the server's trigger numbers it.
    QryInsGnDlogeCache->FieldByName(QStringLiteral("RMT_ERRO")).SetGeneratedByDatabase(!EsOracle(*QryInsGnDlogeCache));
}

// Cached mode makes a row for each entry, with the short text. Direct mode keeps one row per log
// identity: the first entry is inserted short, later ones are appended whole. Three GrabarLog
// calls thus give three rows in the first mode and one row of three lines in the second, when no
// row existed before.
void TDtmGnLibre::GrabarEntrada(const QString& pStCorta, const QString& pStCompleta)
{
    using zafiro::core::Trim;
    using zafiro::core::UpperCase;
    if (gBoCacheLogErrores) {
        zafiro::dac::TDacQuery& cache = *QryInsGnDlogeCache;
        // Opened at the first cached entry, so a run without errors never opens it.
        if (!cache.Active()) {
            cache.Open();
            AjustarCache();
        }
        cache.Append();
        try {
            cache.FieldByName(QStringLiteral("ACT_USUA")).SetAsString(gStCodUsua);
            // The time of this entry, whereas FEC_PROC below repeats the process date given to
            // InicLog.
            cache.FieldByName(QStringLiteral("ACT_HORA")).SetAsDateTime(zafiro::core::Now());
            cache.FieldByName(QStringLiteral("ACT_ESTA")).SetAsString(QStringLiteral("A"));
            cache.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(gSmCodigoEmpresa);
            cache.FieldByName(QStringLiteral("RMT_LOGP")).SetAsInteger(gInRmtLogP);
            cache.FieldByName(QStringLiteral("COD_USUA")).SetAsString(gStCodUsua);
            cache.FieldByName(QStringLiteral("COD_PROG")).SetAsString(gStCodProg);
            cache.FieldByName(QStringLiteral("FEC_PROC")).SetAsDateTime(gDtFecProc);
            if (EsOracle(cache))
                cache.FieldByName(QStringLiteral("RMT_ERRO")).SetAsInteger(0);
            cache.FieldByName(QStringLiteral("RMT_THRD")).SetAsInteger(gInRmtThrd);
            cache.FieldByName(CampoTxtErro()).SetAsString(pStCorta);
            cache.Post();
        } catch (...) {
            // Takes back the unfinished row, so that it is neither sent nor in the way of the next
            // Append.
            cache.Cancel();
            throw;
        }
        // Checked after Post so that the new row is counted.
        if (cache.ChangeCount() >= kCambiosPorEnvio)
            AplicarLogCache();
        return;
    }

    try {
        QryGnDlogeCount->Close();
        QryGnDlogeCount->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
        QryGnDlogeCount->ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
        // Upper case and trimmed, to match the UPPER(RTRIM(...)) that the statement applies to the
        // column.
        QryGnDlogeCount->ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(UpperCase(Trim(gStCodUsua)));
        QryGnDlogeCount->ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(UpperCase(Trim(gStCodProg)));
        QryGnDlogeCount->ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
        QryGnDlogeCount->Open();
        const int conteo = QryGnDlogeCount->FieldByName(QStringLiteral("CONTEO")).AsInteger();
        QryGnDlogeCount->Close();

        // No row yet for this identity: the first entry creates it.
        if (conteo <= 0) {
            zafiro::suite::SQuery& ins = *QryGnDlogeIns;
            ins.Close();
            ins.ParamByName(QStringLiteral("PST_ACT_USUA")).SetAsString(gStCodUsua);
            ins.ParamByName(QStringLiteral("PDT_ACT_HORA")).SetAsDateTime(zafiro::core::Now());
            ins.ParamByName(QStringLiteral("PST_ACT_ESTA")).SetAsString(QStringLiteral("A"));
            ins.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            ins.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            ins.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(gStCodUsua);
            ins.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(gStCodProg);
            ins.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDateTime(gDtFecProc);
            if (EsOracle(ins))
                ins.ParamByName(QStringLiteral("PIN_RMT_ERRO")).SetAsInteger(0);
            ins.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            ins.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(pStCorta);
            ins.ExecSQL();
        } else {
            zafiro::suite::SQuery& upd = *QryUpdGnDloge;
            upd.Close();
            // The statement puts CR and LF before this text, so "A" followed by "B" is stored as
            // two lines in the same row.
            upd.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(pStCompleta);
            upd.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            upd.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            upd.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(UpperCase(Trim(gStCodUsua)));
            upd.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(UpperCase(Trim(gStCodProg)));
            upd.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            upd.ExecSQL();
        }
    } catch (zafiro::core::Exception& e) {
        // Needed when the failure falls between opening the count and closing it.
        QryGnDlogeCount->Close();
        // The exception is changed in place and rethrown, so callers still catch its original
        // type, now with the prefix in its message.
        e.SetMessage(QStringLiteral("Error GrabarLog: ") + e.Message());
        throw;
    }
}

void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro)
{
    const QString mensaje = DepurarMensaje(pStMenErro);
    gBoIndErro = true;
    const QString entrada = TextoEntrada(pVaCodigo, mensaje);
    // The cut falls on the finished entry, so code and tags use up part of the limit: with code
    // 547 they take 13 characters and leave 1011 of the 1024 for the message.
    GrabarEntrada(entrada.left(kLargoEntrada), entrada);
}

void TDtmGnLibre::GrabarLogQ2(const QString& pStMenErro)
{
    const QString mensaje = DepurarMensaje(pStMenErro);
    gBoIndErro = true;
    // There is no code to add, so the short and the complete form are the same text.
    GrabarEntrada(mensaje, mensaje);
}

void TDtmGnLibre::AplicarLogCache()
{
    zafiro::dac::TDacQuery& cache = *QryInsGnDlogeCache;
    // Nothing is pending, so the database is not touched. This makes the call harmless at any time
    // once the queries exist.
    if (cache.ChangeCount() <= 0)
        return;
    // With -1 there is no limit on errors, so one refused row does not stop the rest. The result
    // is the number of errors, and the changes are committed only when it is zero.
    if (cache.ApplyUpdates(-1) == 0)
        cache.CommitUpdates();
}

// Nothing may escape from here, since an exception leaving a noexcept function ends the program.
// Failures go to the error stream instead.
void TDtmGnLibre::EnviarCachePendiente() noexcept
{
    // The null test covers a call made before CrearConsultasLog has built the query.
    if (!QryInsGnDlogeCache || QryInsGnDlogeCache->ChangeCount() <= 0)
        return;
    try {
        AplicarLogCache();
        // Refused rows raise no exception in AplicarLogCache; they show only as changes still
        // pending, so the count is looked at again.
        if (QryInsGnDlogeCache->ChangeCount() > 0)
            std::cerr << "TDtmGnLibre: " << QryInsGnDlogeCache->ChangeCount()
                      << " filas del log de errores (GN_DLOGE) no se pudieron enviar: "
                      << QryInsGnDlogeCache->ApplyErrors().join(QStringLiteral("; ")).toStdString() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "TDtmGnLibre: no se pudo enviar el log de errores pendiente (GN_DLOGE): " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "TDtmGnLibre: no se pudo enviar el log de errores pendiente (GN_DLOGE)." << std::endl;
    }
}

// ----- the log's text file -----------------------------------------------------------

QString TDtmGnLibre::ArchivoLog() const
{
    // Program "GN 01" in session 15 gives "Log/GN_01_15.txt". NombreSeguro also turns "%" into an
    // underscore, so the second arg cannot find a marker inside the program code.
    return zafiro::core::SettingsFile(QStringLiteral("Log/%1_%2.txt").arg(NombreSeguro(zafiro::core::Trim(gStCodProg))).arg(gInRmtLogP));
}

// May be called with no file open; the flag is lowered in either case.
void TDtmGnLibre::CerrarArchivoLog()
{
    if (gTxArcErro.IsOpen())
        gTxArcErro.CloseFile();
    gBoArchivoAbierto = false;
}

void TDtmGnLibre::GrabarTitulo(const QString& pStMenErro)
{
    // The file is opened here, on first use after each InicLog, so that it takes the
    // name of the log identity in force.
    if (!gTxArcErro.IsOpen()) {
        const QString archivo = ArchivoLog();
        // The folder is made first, so that the file can be created in it.
        zafiro::core::ForceDirectories(zafiro::core::ExtractFilePath(archivo));
        gTxArcErro.AssignFile(archivo);
        // Adds to the end, so lines already written for the same program and session are kept.
        gTxArcErro.Append();
        gBoArchivoAbierto = true;
    }
    // The line is written as given plus one trailing space, without DepurarMensaje and without
    // raising gBoIndErro.
    gTxArcErro.WriteLn(zafiro::core::Format(QStringLiteral("%s "), {pStMenErro}));
}

void TDtmGnLibre::CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    // Only the end time is handed back. Pending cache rows are sent by AplicarLogCache, and the
    // text file is closed by CerrarArchivoLog.
    pDtHorFina = zafiro::core::Now();
}
