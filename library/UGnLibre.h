#pragma once
// TDtmGnLibre: the suite's general library data module. Every module of the suite calls
// its public services; this module creates one instance, owned by the application object.
//
// The header is organised by topic, one section per group of services; the
// implementation is split likewise (UGnLibre_<Topic>.cpp). Add new members to the
// section of their topic, or open a new section.
//
// Errors are exceptions of the platform family (platform/core/Exceptions.h). Unless a
// section says otherwise, the services keep no state and any thread may call them.
#include "platform/core/DateTime.h"
#include "platform/core/TextFile.h"
#include "platform/core/Variant.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zafiro::data {
class TClientDataSet;
class TDataSet;
class TParams;
} // namespace zafiro::data
namespace zafiro::dac {
class TDacQuery;
} // namespace zafiro::dac
namespace zafiro::suite {
class SClientDataSet;
class SDatabase;
class SQuery;
class SProvider;
class SDCOMConnection;
} // namespace zafiro::suite
namespace zafiro::remote {
class TRemoteConnection;
} // namespace zafiro::remote
namespace zafiro::ui {
class TDBGrid;
} // namespace zafiro::ui
namespace zafiro::report {
class TReport;
} // namespace zafiro::report

// Rounding direction of RedondearValor, in this order.
enum TTipoRedondeo { trNormal = 0, trPorArriba = 1, trPorAbajo = 2 };

// A range: index 0 the lower bound, index 1 the upper bound.
using TArrayVar = std::array<zafiro::core::Variant, 2>;

// Words of a phrase, in order of appearance.
using TArrayPalabras = QStringList;

// Frees a statement the data module created without an owner (defined where SQuery is
// complete, so that this header needs only its declaration).
struct TLiberarQuery {
    void operator()(zafiro::suite::SQuery* pQuery) const;
};

class TDtmGnLibre : public QObject {
    Q_OBJECT

public:
    // objectName is "DtmGnLibre".
    explicit TDtmGnLibre(QObject* pOwner = nullptr);
    ~TDtmGnLibre() override;

    // ---------------------------------------------------------------------------------
    // Calendar arithmetic (UGnLibre_Calendario.cpp)
    //
    // Dates are date-times with a zero time of day. Impossible dates reach the platform's
    // date encoding, which raises EConvertError. Leap years here are every fourth year,
    // century years included (EsBisiesto), while the platform's encoding is Gregorian:
    // 29 February 1900 therefore fails with EConvertError.
    // The commercial calendar counts every month as 30 days and every year as 360.
    // Day counts are signed 16-bit and wrap around on overflow.
    // ---------------------------------------------------------------------------------

    static uint16_t Year(zafiro::core::TDateTime pTDFecha);
    static uint16_t Month(zafiro::core::TDateTime pTDFecha);
    static uint16_t Day(zafiro::core::TDateTime pTDFecha);

    // Month and year bounds of the argument's date; the time of day is dropped.
    static zafiro::core::TDateTime PrimerDiaDelMes(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime UltimoDiaDelMes(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime EneroPrimero(zafiro::core::TDateTime pDTFecha);
    static zafiro::core::TDateTime DiciembreUltimo(zafiro::core::TDateTime pDTFecha);

    // True iff Year is divisible by 4 (no exception for century years).
    static bool EsBisiesto(uint16_t Year);

    // Month outside 1..12 moves into the neighbouring years (13 → January of the next
    // year, 0 → December of the previous one); a day beyond the end of February, April,
    // June, September or November is pulled back to that end. Other impossible dates
    // (day 0, day above 31, year outside 1..9999) raise EConvertError.
    static zafiro::core::TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);

    // Adds years ("A"/"Y"), months ("M"), weeks ("S") or days ("D"), any case, after
    // adding one day first when pBoAjusteUnDia. Years and months drop the time of day and
    // fit the day to the month (31 January + 1 month = end of February); weeks and days
    // keep it. Any other unit: Exception "Unidad de Tiempo inválida para la función SumaAFecha".
    static zafiro::core::TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad,
                                              zafiro::core::TDateTime pTDFecha, bool pBoAjusteUnDia);
    // As SumaAFecha, except that with unit "D" and pChTipoCalen exactly "C" every 31st
    // met from the start to the plain result (both included) adds one more day.
    static zafiro::core::TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad,
                                                    zafiro::core::TDateTime pTDFecha, bool pBoAjusteUnDia,
                                                    QChar pChTipoCalen);

    // Commercial day limits, on the day only (year and month are read, never changed).
    // Inic: day 31 becomes 30.
    static void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    // End: the last day of February becomes 30; elsewhere day 31 becomes 30.
    static void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);

    // Days of a period. Only the first character of the type counts: "A" calendar days,
    // "C" commercial days; anything else (also "a", "c" and an empty text) gives 0.
    // DiasEntre "A" ignores the order of the dates and the times of day; DiasEntreConsol
    // "A" is (end - start + 1) truncated, so an end before the start gives 0 or less.
    // They differ in "C" only when a period runs from the last day of a February to the
    // day before the last day of a later February.
    static int16_t DiasEntre(zafiro::core::TDateTime pDTFechaIni, zafiro::core::TDateTime pDTFechaFin,
                             const QString& pStTipoDeCalentario);
    static int16_t DiasEntreConsol(zafiro::core::TDateTime pDTFechaIni, zafiro::core::TDateTime pDTFechaFin,
                                   const QString& pStTipoDeCalentario);

    // ---------------------------------------------------------------------------------
    // Time measurement (UGnLibre_Tiempo.cpp)
    //
    // Five stopwatch slots, numbered 1 to 5, shared by the whole process (every instance
    // sees the same slots). A slot never started holds zero. Slots take no lock; each is
    // read and written atomically. A slot number outside 1..5 raises Exception and
    // touches nothing.
    // ---------------------------------------------------------------------------------

    // "I" stores Now() in the slot and returns it; "R" returns Now() minus the slot (the
    // span since the last start, in days). Any other action, lower case included:
    // Exception "Accion inválida para la función Cronometro", slot unchanged.
    static zafiro::core::TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
    static void IniciarCronometro(uint8_t pByCronometro);                        // Cronometro "I"
    static zafiro::core::TDateTime GetTiempoCronometro(uint8_t pByCronometro);  // Cronometro "R"

    // Shifts the time of day of pTDTiempo (its date is dropped) by hours "H", minutes
    // "M", seconds "S" or milliseconds "L" (any case) in unsigned 16-bit components,
    // carrying upward only. Another unit changes nothing. A result of 24 hours or more,
    // also after a negative amount wrapped a component, raises EConvertError.
    static zafiro::core::TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad,
                                               zafiro::core::TDateTime pTDTiempo);

    // "<d>D:<h>H:<m>M:<s>S." of the span from start to end, each part truncated (no
    // rounding, milliseconds dropped); an end before the start gives negative parts.
    static QString TimeEllapsed(zafiro::core::TDateTime pDtHorInic, zafiro::core::TDateTime pDtHorFina);

    // ---------------------------------------------------------------------------------
    // Number and text formatting (UGnLibre_Numeros.cpp)
    //
    // Number texts follow the workstation's FormatSettings() (decimal separator) unless
    // an operation says otherwise.
    // ---------------------------------------------------------------------------------

    // To a multiple of 10^pSmPotenciaDiez, the power taken in single precision: positive
    // halves go up, negative numbers go toward zero (-1280 at power 2 gives -1200).
    // A power that single precision cannot hold (above 38, below -45) raises Exception.
    static long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez);
    // To a multiple of pNumeroDeRedondeo in the given direction. A whole multiple, and
    // any negative quotient, is returned unchanged. A unit of 0 raises Exception.
    static long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                      TTipoRedondeo pTipoRedondeo);
    // Two decimals; for a positive number the hundredths go up when the thousandths
    // beyond them, rounded to one digit, reach 5 (12.3449 gives 12.35). Negative numbers
    // are rounded to two decimals with halves away from zero.
    static long double RedondearVenez(long double pExNumero);

    // FormatFloat with the mask, read back with StrToFloat: EConvertError when the mask
    // does not yield a plain number (thousands separators, literal text).
    static long double FormatearFloat(const QString& pStFormato, long double pExNumero);
    // FormatFloat of Value when EsNumero(Value), else of Default; never fails on Value.
    static QString FormatFloatDef(const QString& Format, const zafiro::core::Variant& Value, long double Default);
    // FloatToStr (15 significant digits), always with a period as decimal separator.
    static QString FStFormatearFlotante(long double PExValFlot);
    // Rounded to pSmDecimales decimals, halves away from zero: whole digits (no
    // thousands separators), pStSeparador, then exactly pSmDecimales digits. A negative
    // number gets a leading minus unless it rounds to zero; 0 or fewer decimals give the
    // whole part alone, without separator.
    static QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales);
    // FormatDateTime with the format lower-cased (quoted literals included).
    static QString FormatearFecha(zafiro::core::TDateTime pTDFecha, const QString& pStFormato);

    // Fills or cuts pStCadena to pSmLongitud characters. Filling: justification "D"
    // fills on the left, "I" on the right. Cutting: "D" keeps the leftmost characters,
    // "I" the rightmost. Any other letter (lower case included) gives an empty text.
    static QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                    QChar pChRelleno, QChar pChJustificacion);
    // Upper-case Spanish month name: full for "C", three letters for any other style;
    // empty outside 1..12.
    static QString NombreMes(int16_t pSmMes, QChar pChTipo);
    // Words separated by spaces (code 32 only), untrimmed; words blank once trimmed are
    // dropped.
    static TArrayPalabras SepararPalabras(const QString& pStFrase);

    // True iff the variant converts to a double (Variant::ToDouble); never raises.
    static bool EsNumero(const zafiro::core::Variant& pVrNumero);
    // True iff the variant converts to a date (Variant::ToDate); false on a variant
    // error, any other error reaches the caller.
    static bool EsFecha(const zafiro::core::Variant& pVrFecha);

    // Intersection of two ranges by the platform's variant ordering (numbers, dates or
    // texts); on equal bounds the second range's is taken. Empty intersection: two nulls.
    static TArrayVar IntersecRangNum(const zafiro::core::Variant& pVrRango1Izq,
                                     const zafiro::core::Variant& pVrRango1Der,
                                     const zafiro::core::Variant& pVrRango2Izq,
                                     const zafiro::core::Variant& pVrRango2Der);
    // ---------------------------------------------------------------------------------
    // Error log: identity, client error list and database log (UGnLibre_Log.cpp)
    //
    // Used from the user-interface thread only; nothing here is guarded. Every message
    // recorded passes first through DepurarMensaje. Every write sets gBoIndErro; only
    // the two forms of InicLog clear it.
    // ---------------------------------------------------------------------------------

    // Log identity, shared by the database log, the flags and the error report.
    int16_t gSmCodigoEmpresa = 0;                 // COD_EMPR
    int32_t gInRmtLogP = 0;                       // RMT_LOGP
    QString gStCodUsua;                           // COD_USUA, ACT_USUA
    QString gStCodProg;                           // COD_PROG, as stored in GN_PROGR
    zafiro::core::TDateTime gDtFecProc;           // FEC_PROC
    int32_t gInRmtThrd = 0;                       // RMT_THRD
    bool gBoIndErro = false;                      // set by every write, read by callers only

    // Client error list (one text field TXT_ERRO of 1024) and the buffer that receives a
    // list handed over as an XML data packet (one memo TEX_EROR). Owned by this object.
    zafiro::data::TClientDataSet* CdsRptErrores = nullptr;
    zafiro::data::TClientDataSet* CdsRptErrorAux = nullptr;

    // Starts a log kept in the client error list only: cached mode off, gBoIndErro
    // cleared, the list opened if needed and emptied. The identity is not touched.
    void InicLog();
    // Appends "<b>" + code + ":</b>  " + message (cleaned, trimmed) cut to 1024
    // characters. A code that converts to a number is written rounded, without
    // separators (12.6 gives 13). EDatabaseError when no InicLog opened the list.
    void GrabarLogCli(const zafiro::core::Variant& pVaCodigo, const QString& pStMenErro);
    // Appends the message (cleaned, trimmed) cut to 1024 characters.
    void GrabarLogQ2Cli(const QString& pStMenErro);
    // Appends, after the lines already there, one line per row of the packet (its memo
    // TEX_EROR, cut to 1024). A packet that does not load raises EDatabaseError and adds
    // nothing.
    void CopiarErrores(const QString& pStErrores);

    // Database log in GN_DLOGE over pDataBase, which must outlive the log's use.
    // Direct mode: one row per identity (company, log, user and program ignoring case and
    // trailing blanks, thread); later entries are appended with CR LF. Fails with
    // "Error al iniciar Log de Errores: ..." when no program code is given or derivable
    // from the executable's name; database errors keep their class.
    void InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                 zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua,
                 zafiro::core::TDateTime pDtFecProc, const QString& pStSqlQbe, int32_t pInThreadID);
    // As InicLog, then cached mode: each entry becomes a row of its own, buffered and sent
    // when 50 changes are pending, on AplicarLogCache and on destruction.
    void InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                      zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua,
                      zafiro::core::TDateTime pDtFecProc, const QString& pStSqlQbe, int32_t pInThreadID);
    // Code and message. Direct mode: inserted cut to 1024, appended whole; database errors
    // get "Error GrabarLog: " in front. Cached mode: cut to 1024, errors unchanged.
    void GrabarLog(const zafiro::core::Variant& pVaCodigo, const QString& pStMenErro);
    // The cleaned message alone, never cut.
    void GrabarLogQ2(const QString& pStMenErro);
    // Sends the pending cache rows; on any error they stay pending for the next send.
    void AplicarLogCache();
    // Writes "message " as one line of the log's text file (see ArchivoLog).
    void GrabarTitulo(const QString& pStMenErro);
    // pDtHorFina becomes Now(); nothing else.
    void CerrarLog(zafiro::core::TDateTime pDtHorInic, zafiro::core::TDateTime& pDtHorFina);
    // The log's text file: <settings folder>/Log/<program>_<log number>.txt, opened for
    // appending by the first GrabarTitulo after each InicLog (which closes the previous
    // one); gBoArchivoAbierto follows it.
    QString ArchivoLog() const;

    zafiro::core::TTextFile gTxArcErro;
    bool gBoArchivoAbierto = false;

    // Statements of the database log, owned by this object.
    zafiro::suite::SQuery* QryGnProgr = nullptr;
    zafiro::suite::SQuery* QryGnDlogeCount = nullptr;
    zafiro::suite::SQuery* QryGnDlogeIns = nullptr;
    zafiro::suite::SQuery* QryUpdGnDloge = nullptr;
    zafiro::dac::TDacQuery* QryInsGnDlogeCache = nullptr;

    // ---------------------------------------------------------------------------------
    // Error report (UGnLibre_Reporte.cpp)
    //
    // RptErrores prints the client error list, then the GN_DLOGE rows that the server's
    // provider "DtsPGnDloge" returns for the company and log number, under a page header
    // with the company's logo, name and tax identifier. User-interface thread only.
    // ---------------------------------------------------------------------------------

    QString gStTituloRpt;     // title; exactly one blank prints "Reporte Errores"
    QString gStRptDefinicion; // the line under the title

    // The run's summary, which opens the report: period, company, user, run, the
    // reconciliation with a bar per cause of pending marks, every batch's summary
    // sentence, then the pending marks with the employee's name. The caller sets these as
    // it sets the title (each optional, each kept until changed):
    zafiro::core::TDateTime gDtRptFecInic = 0; // the period's first day; 0: not given
    zafiro::core::TDateTime gDtRptFecFina = 0; // its last day; 0: the FEC_PROC of the server's rows
    // The reconciliation the run's batches left in its progress row ("CONC L=… S=…",
    // docs/SERVER.md); empty: the summary says there is none.
    QString gStRptConciliacion;
    // Every message GrabarLogQ2Cli received since the last InicLog, whole: the client
    // list keeps only its first 1024 characters, the summary needs every batch's.
    QStringList gSlRptMensajes;
    // The summary's datasets, filled by GenerarRptError. Owned.
    zafiro::data::TClientDataSet* CdsRptResumen = nullptr;    // TXT_RESU, VAL_RESU, FRA_RESU (bar, 0..1)
    zafiro::data::TClientDataSet* CdsRptLotes = nullptr;      // TXT_LOTE: one batch's sentence
    zafiro::data::TClientDataSet* CdsRptPendientes = nullptr; // one pending mark of the log's rows

    // The server's log rows; parameters PSM_COD_EMPR, PIN_RMT_LOGP, PST_COD_PROG. Owned.
    zafiro::suite::SClientDataSet* QryGnDloge = CrearQryGnDloge();
    // The report over CdsRptErrores, QryGnDloge and the caller's QryGnEmpre. Owned.
    zafiro::report::TReport* RptErrores = CrearRptErrores();

    // Binds the report's QryGnEmpre to pQryGnEmpre (until the next call), gives QryGnDloge
    // the same connection and reopens it for gSmCodigoEmpresa and pInSessionID
    // (PST_COD_PROG keeps what it holds), fills the summary (the pending marks' names and
    // times through the provider "DtsPTemporal"; when that read fails the summary says so
    // and the report goes on), prepares the report anew and shows it through
    // report::ShowPreview: the preview window, closed by the user before this returns,
    // unless a preview handler is installed. pBoCliente is not used. A provider error
    // reaches the caller before anything is shown. QryGnDloge stays open afterwards.
    void GenerarRptError(int32_t pInSessionID, zafiro::suite::SClientDataSet& pQryGnEmpre, bool pBoCliente);
    // The report's values, by exact name: gStCodUsua, gStNomProg (gStCodProg),
    // gStRptDefinicion and gStTituloReporte (gStTituloRpt, one blank as "Reporte
    // Errores"). Any other name leaves Value as it is.
    void RptErroresGetValue(const QString& VarName, zafiro::core::Variant& Value);

    // ---------------------------------------------------------------------------------
    // Flags, counters and file names (UGnLibre_Banderas.cpp)
    //
    // Calling order: InicBanderas, GenerarBandera any number of times, CerrarBanderas.
    // Flags and counters run on DBGnLibre. User-interface thread only.
    // ---------------------------------------------------------------------------------

    zafiro::core::TTextFile gTxArcBand;           // the flag file
    bool gBoBanderasAbierto = false;              // set by InicBanderas once the file is open
    std::unique_ptr<zafiro::suite::SQuery, TLiberarQuery> gQrTemporalB; // the flag statement
    zafiro::core::Variant gDataIB;                // [company, "GN_DLOGF", "RMT_FLAG"]
    zafiro::suite::SProvider* gDtsProvider = nullptr;

    // Creates the file's folder, rebinds the owned SQuery statements to pDataBase,
    // creates the flag statement on DBGnLibre, completes the identity and opens the flag
    // file for appending. A file that cannot be opened is not reported here: the flags
    // then fail with EInOutError.
    void InicBanderas(const QString& pStArchivoBanderas, zafiro::suite::SDatabase& pDataBase,
                      const QString& pStCodUsua, zafiro::core::TDateTime pDtFecProc);
    // One line in the flag file (EInOutError when it is not open, before any database
    // work), then a GN_DLOGF row numbered by GenerarRMT. A number handed out stays used
    // even when the insert fails.
    void GenerarBandera(const QString& pStMenBand);
    // Closes the flag file when open and frees the flag statement; a second call is a
    // no-op. The arguments are not used.
    void CerrarBanderas(zafiro::core::TDateTime pDtHorInic, zafiro::core::TDateTime pDtHorFina);
    // Next number of a table's numbering column for a company: max(counter, highest in
    // the table) + 1, stored in GN_CORMT. pDataIn: [company, table, column]; the table and
    // column must be plain identifiers (Exception otherwise). Read, computation and write
    // run in one transaction with the counter row locked, so concurrent writers get
    // distinct numbers.
    int32_t GenerarRMT(const zafiro::core::Variant& pDataIn);
    // folder/base_NNN.ext (NNN from 001), the first that does not exist, or with
    // pBoUseExist the first existing one that is not in use. Never the given path.
    static QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist);
    // pStFileName + 000..099 + "." + pStFileExt, drawn at random: a missing file, or an
    // existing one that can be opened for writing. Exception after 1000 unusable draws.
    static void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                        QString& pStArchivoError);
    // True iff the path is a regular file and another process holds it open for writing,
    // or it cannot be opened for reading and writing. A folder is not in use.
    static bool ArchivoenUso(const QString& pStFileName);

    // ---------------------------------------------------------------------------------
    // Library connection and server facts (UGnLibre_Conexion.cpp)
    //
    // Both settings readers read <settings folder>/Version/Textos.ini.
    // ---------------------------------------------------------------------------------

    // The library's own connection, owned by this object; its settings come from the
    // section [BaseDatos] of <settings folder>/zafiro.ini when the data module is created
    // (see docs/SETTINGS-library.md). It connects on first use.
    zafiro::suite::SDatabase* DBGnLibre = nullptr;
    // After-connect handler of DBGnLibre: MSSQL "SET NOCOUNT OFF" and "SET DATEFORMAT dmy",
    // ORA "ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'", other drivers nothing
    // (driver identifier compared in upper case). A rejected statement fails the connect.
    void DBGnLibreAfterConnect(QObject* Sender);
    // [VERSION] MSSQL, 65 when missing or not a whole number.
    static int16_t VersionMSSQL();
    // pDTFecha formatted with [FormatoFechaServidor] Formato; Exception
    // "No se ha configurado un formato para fecha de servidor" when empty or missing.
    static QString FechaServidor(zafiro::core::TDateTime pDTFecha);

    // ---------------------------------------------------------------------------------
    // Query helpers (UGnLibre_Consultas.cpp)
    //
    // Values go to the parameters by position; empty and null values leave theirs
    // untouched. The dataset is re-run only when it is closed, forced, or a value differs
    // from its parameter. Re-run or not, it is left on its first record. A null input parameter
    // raises "No se ha asignado el parámetro %d de la consulta %s" (dataset closed).
    // ---------------------------------------------------------------------------------

    static void ReConsultar(zafiro::data::TClientDataSet& pDataSet, const std::vector<zafiro::core::Variant>& pValores);
    static void ReConsultar(zafiro::dac::TDacQuery& pDataSet, const std::vector<zafiro::core::Variant>& pValores);
    static void ReConsultar(zafiro::data::TClientDataSet& pDataSet, const std::vector<zafiro::core::Variant>& pValores,
                            bool pBoForzar);
    static void ReConsultar(zafiro::dac::TDacQuery& pDataSet, const std::vector<zafiro::core::Variant>& pValores,
                            bool pBoForzar);
    // From the first WHERE of the command text up to the character before the one that
    // precedes GROUP BY (else ORDER BY, else the end); empty without WHERE.
    static QString SentenciaWhere(const zafiro::suite::SClientDataSet& pQry);
    // Replaces the ordering clause (and all after it) with " ORDER BY " + pStFiltro, or
    // only removes it when pStFiltro is blank, and reopens the query. pStFiltro is SQL
    // text written into the statement: callers pass their own expressions, never text
    // a user typed.
    static void VerOrden(zafiro::suite::SQuery& pQuery, const QString& pStFiltro);
    // The dataset of the same name inside the application's component named after the
    // owner of pDataset, when that owner's name holds an underscore; else pDataset.
    // EInvalidCast when the component found is not a dataset; pDataset itself when the
    // application owns no such component or it holds no component of that name.
    static zafiro::data::TDataSet* BuscarDataset(zafiro::data::TDataSet* pDataset);
    // 0-based position of the first column whose field name is NomCampo (case counts);
    // EListError when none is.
    static int32_t NumeroColumna(const zafiro::ui::TDBGrid& Grilla, const QString& NomCampo);

    // ---------------------------------------------------------------------------------
    // Server clean-ups and political-division lookups (UGnLibre_Remoto.cpp)
    //
    // Through the application server of the connection passed: its methods EjecutarSQL
    // and DiviPol and its provider "DtsPTemporal". User-interface thread only (the
    // connection belongs to the thread that opened it). Transport and server errors
    // arrive as remote::ERemoteError with the server's message.
    // ---------------------------------------------------------------------------------

    // Deletes the identity's GN_DLOGE rows, then its GN_LOGPR rows (user and program sent
    // trimmed and upper-cased). When the server answers 1: Exception "Error al Borrar el
    // Detalle del Log de Errores: " + its reason, and GN_LOGPR is not touched; or, for the
    // second delete, "Error al Borrar el Log de Errores: " + its reason.
    void LimpiarLogErrores(zafiro::remote::TRemoteConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                           const QString& pStCodUsua, const QString& pStCodProg);
    // Deletes the identity's GN_RGPRO rows; user and program are sent exactly as given.
    // Exception "Error al Borrar el Registro del Proceso: " + reason when the server answers 1.
    void LimpiarRegistroProc(zafiro::remote::TRemoteConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                             const QString& pStCodUsua, const QString& pStCodProg);

    // Names of a country, department, municipality and locality, "NO EXISTE" for a code
    // not found (codes of 0 or below never are, except that an unknown locality 0 gives
    // an empty name); a null locality gives an empty name without a search. The lookup
    // datasets not yet open are opened on DComConnection; open ones are reused as they
    // are (their rows are not refreshed). Errors of the opening reach the caller.
    void LocalQuerys(zafiro::suite::SDCOMConnection& DComConnection, const zafiro::core::Variant& Pais,
                     const zafiro::core::Variant& Dpto, const zafiro::core::Variant& Mpio,
                     const zafiro::core::Variant& Loca, QString& NomPais, QString& NomDpto, QString& NomMpio,
                     QString& NomLoca);
    // Asks the server's DiviPol for the codes (a null one is sent as the integer 0) and
    // writes answer i, as text (null as empty), into the field named pCampos[i] of
    // pDataSet, which must be in edit or insert state. A result other than 0: Exception
    // with the server's text, no field changed. A missing field, a dataset not being
    // edited or an answer shorter than pCampos raise the platform's error after the
    // fields before it were set.
    void DiviPol(zafiro::remote::TRemoteConnection& pDcomCnction, zafiro::data::TDataSet& pDataSet,
                 const std::vector<zafiro::core::Variant>& pCodigos, const QStringList& pCampos);

    // The lookup datasets, owned by this object: provider "DtsPTemporal", a filter in
    // force that leaves out codes of 0 and below.
    zafiro::suite::SClientDataSet* QryPais = CrearQryDivision(0);
    zafiro::suite::SClientDataSet* QryDpto = CrearQryDivision(1);
    zafiro::suite::SClientDataSet* QryMpio = CrearQryDivision(2);
    zafiro::suite::SClientDataSet* QryLoca = CrearQryDivision(3);

private:
    zafiro::suite::SClientDataSet* CrearQryGnDloge();
    zafiro::report::TReport* CrearRptErrores();
    void CrearDatosResumen();
    // Fills CdsRptResumen, CdsRptLotes and CdsRptPendientes (UGnLibre_ReporteResumen.cpp).
    void LlenarResumen(int32_t pInSessionID, zafiro::suite::SClientDataSet& pQryGnEmpre);
    // A lookup dataset of the level (0 country .. 3 locality), a child of this object.
    zafiro::suite::SClientDataSet* CrearQryDivision(int pInNivel);

private:
    // Removes the driver and owner prefixes from a message, ignoring case.
    static QString DepurarMensaje(const QString& pStMensaje);
    void IniciarListaErrores();
    void AgregarLineaError(const QString& pStTexto);
    void PrepararLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                     zafiro::suite::SDatabase& pDataBase, const QString& pStCodUsua,
                     zafiro::core::TDateTime pDtFecProc, int32_t pInThreadID);
    void GrabarEntrada(const QString& pStCorta, const QString& pStCompleta);
    // Last send of the pending cache rows before the cache is dropped (new connection,
    // destruction). Never throws: what cannot be sent is reported on standard error.
    void EnviarCachePendiente() noexcept;
    void CerrarArchivoLog();
    void CrearConexion();
    void CrearConsultasLog();
    void AjustarCache();

    bool gBoCacheLogErrores = false;
};
