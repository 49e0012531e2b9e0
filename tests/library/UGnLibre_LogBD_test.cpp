// The database error log in GN_DLOGE, direct and cached, on SQLite and PostgreSQL; the
// statement texts for the MSSQL and ORA dialects.
#include "library/UGnLibre.h"
#include "tests/library/LibreriaPrueba.h"

#include "contracts/SQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/dac/DacQuery.h"
#include "platform/data/ClientDataSet.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using zafiro::core::EncodeDate;
using zafiro::core::Variant;
using zafiro::test::TBackend;

namespace {

// The SQL texts in the tests repeat these values as the literals 3 and 7001, so both places must
// change together.
constexpr int16_t kEmpresa = 3;
constexpr int32_t kSesion = 7001;

class LogBD : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        FBase = std::make_unique<zafiro::test::TBaseDePrueba>(GetParam());
        FBase->Ejecutar(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('ZNmCtpli', 'Preliquidación')"));
        FLib = std::make_unique<TDtmGnLibre>();
    }

    // Starts a direct or a cached log on the fixture's connection. Calling it again on the same
    // module begins a new log, which is how the tests change thread, date or mode.
    void Iniciar(const QString& pStUsuario = QStringLiteral("abc"), int32_t pInHilo = 1,
                 zafiro::core::TDateTime pDtFecha = EncodeDate(2024, 3, 1), bool pBoCache = false)
    {
        if (pBoCache)
            FLib->InicLogCache(QStringLiteral("znmctpli"), kEmpresa, kSesion, FBase->Conexion(), pStUsuario, pDtFecha,
                               QString(), pInHilo);
        else
            FLib->InicLog(QStringLiteral("znmctpli"), kEmpresa, kSesion, FBase->Conexion(), pStUsuario, pDtFecha, QString(),
                          pInHilo);
    }

    // The condition is joined to the statement as raw SQL, so it must be a complete expression;
    // the default counts the whole table.
    int Filas(const QString& pStDonde = QStringLiteral("1 = 1"))
    {
        return FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE ") + pStDonde).ToInt();
    }
    // Suits direct mode, where a thread keeps a single row. A cached log writes one row per entry
    // under the same thread, so there the tests count rows instead.
    QString Texto(int32_t pInHilo = 1)
    {
        return FBase->Escalar(QStringLiteral("SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_THRD = :HILO"), {Variant(pInHilo)}).ToString();
    }

    std::unique_ptr<zafiro::test::TBaseDePrueba> FBase;
    std::unique_ptr<TDtmGnLibre> FLib;
};

TEST_P(LogBD, DirectModeInsertsOnceThenAppends)
{
    Iniciar();
    EXPECT_EQ(FLib->gStCodProg, QStringLiteral("ZNmCtpli")) << "the letter case of the master";
    EXPECT_EQ(FLib->gSmCodigoEmpresa, kEmpresa);
    EXPECT_EQ(FLib->gInRmtLogP, kSesion);
    EXPECT_EQ(FLib->gInRmtThrd, 1);
    EXPECT_EQ(FLib->gStCodUsua, QStringLiteral("abc"));
    EXPECT_FALSE(FLib->gBoIndErro);

    FLib->GrabarLog(Variant(12.6), QStringLiteral("[Microsoft]primero"));
    EXPECT_TRUE(FLib->gBoIndErro);
    FLib->GrabarLog(Variant("E01"), QStringLiteral("segundo"));
    // GrabarLogQ2 adds no code tag, but its text joins the same row after a line break, like the
    // entry before it.
    FLib->GrabarLogQ2(QStringLiteral("tercero"));
    EXPECT_EQ(Filas(), 1);
    EXPECT_EQ(Texto(), QStringLiteral("<b>13:</b>  primero\r\n<b>E01:</b>  segundo\r\ntercero"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COD_USUA FROM GN_DLOGE")).ToString(), QStringLiteral("abc"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COD_PROG FROM GN_DLOGE")).ToString(), QStringLiteral("ZNmCtpli"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT ACT_ESTA FROM GN_DLOGE")).ToString(), QStringLiteral("A"));
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT RMT_LOGP FROM GN_DLOGE")).ToInt(), kSesion);
    EXPECT_EQ(Filas(QStringLiteral("COD_EMPR = 3")), 1);
}

// The first entry of a log may be an empty text; it must not turn the row's text into
// NULL, or every later append would be lost.
TEST_P(LogBD, AnEmptyFirstEntryKeepsTheLaterOnes)
{
    Iniciar();
    // The row is inserted with an empty text, not NULL. Joining anything to NULL would give NULL
    // again, whereas here the append yields the line break followed by the new text.
    FLib->GrabarLogQ2(QString());
    FLib->GrabarLogQ2(QStringLiteral("segunda"));
    EXPECT_EQ(Filas(), 1);
    EXPECT_EQ(Texto(), QStringLiteral("\r\nsegunda"));
}

TEST_P(LogBD, AUserCodeNeverAssignedIsWrittenAsAnEmptyText)
{
    Iniciar(QString());
    FLib->GrabarLogQ2(QStringLiteral("directo"));
    // Thread 2 keeps the cached row apart from the direct one, so both can be read back by thread
    // number.
    Iniciar(QString(), 2, EncodeDate(2024, 3, 1), true);
    FLib->GrabarLogQ2(QStringLiteral("en cache"));
    // A single pending row is far below the automatic send at fifty, so it has to be sent by hand.
    FLib->AplicarLogCache();
    // A NULL would not match the comparison with '', so a count of 2 proves that both modes bind
    // an empty text.
    EXPECT_EQ(Filas(QStringLiteral("ACT_USUA = '' AND COD_USUA = ''")), 2);
    EXPECT_EQ(Texto(1), QStringLiteral("directo"));
    EXPECT_EQ(Texto(2), QStringLiteral("en cache"));
}

TEST_P(LogBD, IdentityIgnoresCaseAndTrailingBlanksButNotTheThread)
{
    // Seeds a row that differs from the log's identity in the case of the program code, the case
    // and trailing blank of the user code, and the process date. Company, session and thread are
    // equal.
    FBase->Ejecutar(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
                                   " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('abc', :HORA, 'A', 3, 7001, 'abc', 'znmctpli', :FECHA, 1, 'previo')"),
                    {Variant(zafiro::core::Now()), Variant(EncodeDate(2024, 1, 1))});
    // Set before Iniciar, because the start fills the user code only when none is held; the
    // argument 'otro' is therefore ignored.
    FLib->gStCodUsua = QStringLiteral("ABC ");
    Iniciar(QStringLiteral("otro"));
    EXPECT_EQ(FLib->gStCodUsua, QStringLiteral("ABC ")) << "a user code already held is kept";
    FLib->GrabarLogQ2(QStringLiteral("nuevo"));
    EXPECT_EQ(Filas(), 1);
    // The new text was appended to the seeded row, so none of those differences counted against
    // the match.
    EXPECT_EQ(Texto(), QStringLiteral("previo\r\nnuevo"));

    Iniciar(QStringLiteral("otro"), 2);
    FLib->GrabarLogQ2(QStringLiteral("hilo dos"));
    EXPECT_EQ(Filas(), 2) << "a new thread number starts its own row";
    EXPECT_EQ(Texto(2), QStringLiteral("hilo dos"));
}

TEST_P(LogBD, ANewProcessDateKeepsAppendingToTheRow)
{
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 3, 1));
    FLib->GrabarLogQ2(QStringLiteral("uno"));
    // Only the process date changes between the two starts, and it takes no part in finding the
    // row.
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 4, 1));
    FLib->GrabarLogQ2(QStringLiteral("dos"));
    EXPECT_EQ(Filas(), 1);
    EXPECT_EQ(Texto(), QStringLiteral("uno\r\ndos"));
    zafiro::suite::SQuery fecha;
    fecha.SetConnection(&FBase->Conexion());
    fecha.SetSQL({QStringLiteral("SELECT FEC_PROC FROM GN_DLOGE")});
    fecha.Open();
    // The append leaves FEC_PROC alone: the row keeps the date of its first entry, 1 March,
    // although the second log began with 1 April.
    EXPECT_DOUBLE_EQ(fecha.FieldByName(QStringLiteral("FEC_PROC")).AsDateTime().Val, EncodeDate(2024, 3, 1).Val);
}

TEST_P(LogBD, LongEntriesAreCutOnInsertAndKeptWholeOnAppend)
{
    Iniciar();
    const QString largo = QString(2000, QLatin1Char('a'));
    FLib->GrabarLog(Variant(int32_t(1)), largo);
    // The cut includes the 11 characters of the code tag, so 1013 letters of the message remain.
    EXPECT_EQ(Texto().size(), 1024);
    FLib->GrabarLog(Variant(int32_t(2)), largo);
    const QString completa = QStringLiteral("<b>2:</b>  ") + largo;
    // Only the inserting entry is limited. The append adds 2 characters of line break and 11 +
    // 2000 of entry, giving 1024 + 2 + 2011 = 3037.
    EXPECT_EQ(Texto().size(), 1024 + 2 + completa.size());
    EXPECT_TRUE(Texto().endsWith(QStringLiteral("\r\n") + completa));

    // Thread 9 has no row yet, so the next entry goes through the insert and not the append.
    Iniciar(QStringLiteral("abc"), 9);
    FLib->GrabarLogQ2(largo);
    EXPECT_EQ(Texto(9), largo) << "GrabarLogQ2 never cuts";
}

TEST_P(LogBD, DirectModeErrorsGetAPrefixAndKeepTheirClass)
{
    Iniciar();
    // On PostgreSQL the client statements' view of the table goes with it.
    FBase->Ddl(FBase->IsPg() ? QStringLiteral("DROP TABLE GN_DLOGE CASCADE") : QStringLiteral("DROP TABLE GN_DLOGE"));
    try {
        FLib->GrabarLog(Variant(int32_t(1)), QStringLiteral("x"));
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error GrabarLog: "))) << e.what();
    }
}

TEST_P(LogBD, InicLogRefusesAProgramCodeNotInTheMaster)
{
    const QString mensaje =
        QStringLiteral("Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el maestro de programas.");
    try {
        FLib->InicLog(QStringLiteral("NOEXISTE"), kEmpresa, kSesion, FBase->Conexion(), QStringLiteral("abc"),
                      EncodeDate(2024, 3, 1), QString(), 1);
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::Exception& e) {
        EXPECT_EQ(e.Message(), mensaje);
    }
    // The lookup failed by exception, yet the query must not stay open, or it would hold the
    // connection and the next start would find it active.
    EXPECT_FALSE(FLib->QryGnProgr->Active()) << "the master query is closed on the way out";
    // The company is assigned before the program is looked up and is not rolled back, so after a
    // refused start the fields cannot be taken as a valid identity.
    EXPECT_EQ(FLib->gSmCodigoEmpresa, kEmpresa) << "the identity is left half set";
}

TEST_P(LogBD, AnEmptyProgramCodeComesFromTheExecutableName)
{
    if (GetParam() == TBackend::PG)
        GTEST_SKIP() << "the test executable's name is longer than the 8 characters of COD_PROG";
    const QString ejecutable = QFileInfo(zafiro::core::ApplicationExeName()).fileName();
    FBase->Ejecutar(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES (:PROG)"), {Variant(ejecutable.toUpper())});
    FLib->InicLog(QString(), kEmpresa, kSesion, FBase->Conexion(), QStringLiteral("abc"), EncodeDate(2024, 3, 1), QString(), 1);
    EXPECT_EQ(FLib->gStCodProg, ejecutable.toUpper());
}

TEST_P(LogBD, CachedModeSendsEveryFiftyChanges)
{
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 3, 1), true);
    for (int i = 1; i <= 49; ++i)
        FLib->GrabarLog(Variant(int32_t(i)), QStringLiteral("error %1").arg(i));
    EXPECT_EQ(Filas(), 0) << "49 posts send nothing";
    EXPECT_EQ(FLib->QryInsGnDlogeCache->ChangeCount(), 49);
    // The fiftieth change triggers the send from inside the writer, with no call to
    // AplicarLogCache. All 50 rows go, not just the last, and the change count returns to 0.
    FLib->GrabarLogQ2(QString(2000, QLatin1Char('q')));
    EXPECT_EQ(Filas(), 50) << "the 50th sends all";
    EXPECT_EQ(FLib->QryInsGnDlogeCache->ChangeCount(), 0);
    EXPECT_EQ(Filas(QStringLiteral("TXT_ERRO = '<b>7:</b>  error 7'")), 1);
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE")).ToInt(), 50)
        << "the database numbers the rows";

    // This is the first change of a new batch, so it stays in the cache until the explicit send
    // below.
    FLib->GrabarLog(Variant(int32_t(1)), QString(2000, QLatin1Char('c')));
    FLib->AplicarLogCache();
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT MAX(LENGTH(TXT_ERRO)) FROM GN_DLOGE")).ToInt(), 2000)
        << "GrabarLogQ2 is not cut in the cache";
    // Exactly one row has this length: the tagged entry of 11 + 2000 characters. The numbered ones
    // are short and the GrabarLogQ2 one has 2000.
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE LENGTH(TXT_ERRO) = 1024")).ToInt(), 1)
        << "GrabarLog is cut to 1024 in the cache";
}

TEST_P(LogBD, AFailedSendKeepsTheRowsForTheNext)
{
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 3, 1), true);
    for (int i = 0; i < 3; ++i)
        FLib->GrabarLogQ2(QStringLiteral("pendiente %1").arg(i));
    // Renaming the table makes the send fail but lets the test restore it later with its structure
    // intact.
    FBase->Ddl(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGX"));
    // The failure does not reach the caller. The three changes stay counted as pending, so a later
    // call can send them again.
    FLib->AplicarLogCache();
    EXPECT_EQ(FLib->QryInsGnDlogeCache->ChangeCount(), 3);
    FBase->Ddl(QStringLiteral("ALTER TABLE GN_DLOGX RENAME TO GN_DLOGE"));
    FLib->AplicarLogCache();
    EXPECT_EQ(FLib->QryInsGnDlogeCache->ChangeCount(), 0);
    // Three rows and not six: the refused attempt left nothing behind that the second one could
    // duplicate.
    EXPECT_EQ(Filas(), 3);
}

TEST_P(LogBD, DestructionSendsThePendingRows)
{
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 3, 1), true);
    for (int i = 0; i < 5; ++i)
        FLib->GrabarLogQ2(QStringLiteral("al cerrar %1").arg(i));
    // Starting a client-only log neither sends nor drops the cached rows; they wait for the
    // destructor.
    FLib->InicLog(); // client-only log: the cache keeps what it holds
    EXPECT_EQ(Filas(), 0);
    FLib.reset();
    EXPECT_EQ(Filas(), 5);
}

TEST_P(LogBD, AFailedLastSendGoesToStandardError)
{
    Iniciar(QStringLiteral("abc"), 1, EncodeDate(2024, 3, 1), true);
    FLib->GrabarLogQ2(QStringLiteral("perdida"));
    FBase->Ddl(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGX"));
    ::testing::internal::CaptureStderr();
    // The destructor must swallow the failure, since an exception leaving it would end the
    // program. The rows are lost at this point, so the message on standard error is the only
    // trace.
    EXPECT_NO_THROW(FLib.reset());
    const std::string salida = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("GN_DLOGE"), std::string::npos) << salida;
}

// A new log on another connection first sends what the old one left pending; when that
// send cannot be made, the new log still starts and the loss is reported.
TEST_P(LogBD, ANewLogStartsEvenWhenThePendingRowsCannotBeSent)
{
    // Two ways to make the last send impossible: the connection is gone, or it is alive but the
    // table is not there under its name.
    for (const bool conexionDestruida : {true, false}) {
        SCOPED_TRACE(conexionDestruida ? "old connection destroyed" : "old send refused");
        // A second connection to the same database, so that the later Iniciar is a change of
        // connection and has to deal with the pending row first.
        auto anterior = FBase->NuevaConexion();
        FLib->InicLogCache(QStringLiteral("znmctpli"), kEmpresa, kSesion, *anterior, QStringLiteral("abc"),
                           EncodeDate(2024, 3, 1), QString(), 1);
        FLib->GrabarLogQ2(QStringLiteral("pendiente"));
        if (conexionDestruida)
            anterior.reset();
        else
            FBase->Ddl(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGX"));
        ::testing::internal::CaptureStderr();
        // Uses thread 2 because the pending row belongs to thread 1, so the text read below can
        // only come from the new log.
        EXPECT_NO_THROW(Iniciar(QStringLiteral("abc"), 2));
        const std::string salida = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(salida.find("GN_DLOGE"), std::string::npos) << salida;
        // The new log starts while the table is still renamed; it is needed again only for the
        // first write, so it is restored here.
        if (!conexionDestruida)
            FBase->Ddl(QStringLiteral("ALTER TABLE GN_DLOGX RENAME TO GN_DLOGE"));
        FLib->GrabarLogQ2(QStringLiteral("nuevo"));
        EXPECT_EQ(Texto(2), QStringLiteral("nuevo"));
        // Without this, the second round would find the row of thread 2 and append to it, and the
        // text would no longer be just 'nuevo'.
        FBase->Ejecutar(QStringLiteral("DELETE FROM GN_DLOGE"));
    }
}

TEST_P(LogBD, GrabarTituloWritesToTheLogsTextFile)
{
    Iniciar();
    FLib->GrabarTitulo(QStringLiteral("Título"));
    FLib->GrabarTitulo(QStringLiteral("Otro"));
    EXPECT_TRUE(FLib->gBoArchivoAbierto);
    // The path is taken before the second start, which begins a new log and closes the file that
    // the titles went to.
    const QString archivo = FLib->ArchivoLog();
    EXPECT_TRUE(archivo.startsWith(FBase->Home().Path() + QStringLiteral("/Log/")));
    Iniciar(); // closes the file
    EXPECT_FALSE(FLib->gBoArchivoAbierto);
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each title is written as UTF-8 followed by a blank and a line feed, and the second follows
    // the first in the same file.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("Título \nOtro \n"));

    zafiro::core::TDateTime fin;
    const auto antes = zafiro::core::Now();
    // The second argument is an output: it receives the closing time, which cannot be earlier than
    // the start passed in.
    FLib->CerrarLog(antes, fin);
    EXPECT_GE(fin.Val, antes.Val);
}

ZAFIRO_ON_EVERY_BACKEND(LogBD);

// ----- dialects ------------------------------------------------------------------------

class LogDialecto : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBase = std::make_unique<zafiro::test::TBaseDePrueba>(TBackend::SQLite);
        FBase->Ejecutar(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMCTPLI')"));
        FLib = std::make_unique<TDtmGnLibre>();
    }
    void Iniciar(const char* pChDriver, bool pBoCache = false)
    {
        FBase->Conexion().SetReportedDriver(QString::fromLatin1(pChDriver));
        if (pBoCache)
            FLib->InicLogCache(QStringLiteral("ZNmCtpli"), kEmpresa, kSesion, FBase->Conexion(), QStringLiteral("abc"),
                               EncodeDate(2024, 3, 1), QString(), 1);
        else
            FLib->InicLog(QStringLiteral("ZNmCtpli"), kEmpresa, kSesion, FBase->Conexion(), QStringLiteral("abc"),
                          EncodeDate(2024, 3, 1), QString(), 1);
    }

    std::unique_ptr<zafiro::test::TBaseDePrueba> FBase;
    std::unique_ptr<TDtmGnLibre> FLib;
};

TEST_F(LogDialecto, MssqlStatements)
{
    Iniciar("MSSQL");
    // Only the texts are examined here. In SQLite the plus sign adds numbers instead of joining
    // texts, so this append could not be run usefully.
    const QStringList anexo = FLib->QryUpdGnDloge->SQL().Lines();
    ASSERT_EQ(anexo.size(), 7);
    EXPECT_EQ(anexo[1], QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "));
    EXPECT_EQ(anexo[0], QStringLiteral(" UPDATE GN_DLOGE SET "));
    EXPECT_EQ(anexo[6], QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD "));
    const QString insercion = FLib->QryGnDlogeIns->SQL().Text();
    EXPECT_FALSE(insercion.contains(QStringLiteral("RMT_ERRO"))) << "the database numbers the row";
    EXPECT_EQ(FLib->QryGnDlogeIns->SQL().Count(), 10);
}

TEST_F(LogDialecto, OracleStatementsAndRows)
{
    Iniciar("ORA");
    EXPECT_EQ(FLib->QryUpdGnDloge->SQL()[1], QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "));
    const QStringList insercion = FLib->QryGnDlogeIns->SQL().Lines();
    // Two lines more than the 10 of the other dialects: the RMT_ERRO column at index 4 and its
    // parameter at index 10.
    ASSERT_EQ(insercion.size(), 12);
    EXPECT_EQ(insercion[4], QStringLiteral(", RMT_ERRO "));
    EXPECT_EQ(insercion[10], QStringLiteral(", :PIN_RMT_ERRO "));
    FLib->GrabarLogQ2(QStringLiteral("oracle"));
    FLib->GrabarLogQ2(QStringLiteral("anexo"));
    // Here the row number is sent by the module as 0 instead of being left out of the insert.
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT RMT_ERRO FROM GN_DLOGE")).ToInt(), 0) << "ORA sends 0";
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT TXT_ERRO FROM GN_DLOGE")).ToString(), QStringLiteral("oracle\r\nanexo"));
}

TEST_F(LogDialecto, OracleCacheRowsCarryZero)
{
    Iniciar("ORA", true);
    // The cached path fills its rows separately from the direct insert, so the zero in RMT_ERRO is
    // checked again after a send.
    FLib->GrabarLogQ2(QStringLiteral("cache oracle"));
    FLib->AplicarLogCache();
    EXPECT_EQ(FBase->Escalar(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_ERRO = 0")).ToInt(), 1);
}

TEST_F(LogDialecto, OtherDriversUseTheConcatenation)
{
    Iniciar("");
    // The append takes the same form as for ORA, while the insert keeps the 10 lines without
    // RMT_ERRO, so the two choices are independent.
    EXPECT_EQ(FLib->QryUpdGnDloge->SQL()[1], QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "));
    EXPECT_EQ(FLib->QryGnDlogeIns->SQL().Count(), 10);
}

} // namespace
