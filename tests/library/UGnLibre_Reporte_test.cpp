// The error report of the general library: the client error list and the server's log
// rows of a run, through a real in-process application server on SQLite, received by a
// preview handler instead of a window.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "platform/data/Params.h"
#include "platform/remote/RemoteError.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "server/InProcess.h"
#include "tests/platform/report/ReportPrueba.h"
#include "tests/server/ServidorPrueba.h"

#include <QTemporaryDir>
#include <algorithm>
#include <map>


// Readable texts in the failures.
static void PrintTo(const QString& pSt, std::ostream* pOs)
{
    *pOs << '"' << pSt.toStdString() << '"';
}

namespace zafiro::test {
namespace {

using core::Variant;
using report::TPreparedItem;
using report::TPreparedReport;

// Log number that the tests pass to GenerarRptError. SetUp also stores a row under kSesion + 1
// (4712), which has to stay out of the report.
constexpr int32_t kSesion = 4711;

// Gives the plain text of the first item with this name on one page. A missing item is recorded as
// a failure before the empty string is returned, so an expectation of QString() still fails when
// the item is absent and passes only when it is there without text. An index past the last page
// throws from at().
QString TextoDe(const TPreparedReport& pR, const QString& pStNombre, int pInPagina = 0)
{
    for (const TPreparedItem& i : pR.Pages.at(size_t(pInPagina)).Items)
        if (i.Name == pStNombre)
            return i.PlainText();
    ADD_FAILURE() << "no item " << pStNombre.toStdString();
    return {};
}

class ReporteErroresTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        FBase.Sembrar();
        // Two rows of this run, one of another log number, one of another company.
        for (auto [empresa, logp, prog, texto] :
             {std::tuple{1, kSesion, "ZNmCtpli", "<b>2:</b>  Marca incompleta del empleado 102"},
              std::tuple{1, kSesion, "ZNmCtpli", "<b>3:</b>  Turno nocturno sin cierre"},
              std::tuple{1, kSesion + 1, "ZNmCtpli", "de otra corrida"}, std::tuple{2, kSesion, "ZNmCtpli", "de otra empresa"}})
            FBase.Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
                                     " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', ?, ?, 'ANA', ?, ?, 1, ?)"),
                      {FBase.Fecha(2024, 3, 5), empresa, logp, QString::fromLatin1(prog), FBase.Fecha(2024, 3, 5), QString::fromUtf8(texto)});
        server::RegisterInProcessServer(FBase.Location());
        FConexion.ServerGUID = QString::fromLatin1(server::kRemoteDataModuleGuid);
        FConexion.ServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
        FConexion.Open();
        IniciarSesion(FConexion);

        FEmpresa.SetRemoteServer(&FConexion);
        FEmpresa.SetProviderName(QStringLiteral("DtsGnEmpre"));
        FEmpresa.Params().CreateParam(data::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), data::TParamType::ptInput);

        // What the "&Errores" button sets before it calls.
        FLibre.gSmCodigoEmpresa = 1;
        FLibre.gStCodUsua = QStringLiteral("ANA");
        FLibre.gStCodProg = QStringLiteral("ZNmCtpli");
        FLibre.gStTituloRpt = QStringLiteral("Reporte de Errores Preliquidación de Tiempos");
        FLibre.gStRptDefinicion = QString();
        FLibre.InicLog();
        FLibre.GrabarLogCli(Variant(12.6), QStringLiteral("Empleado 101 sin turno asignado"));
        FLibre.GrabarLogQ2Cli(QStringLiteral("Error en el Proceso: lote 2 sin respuesta"));
        FLibre.GrabarLogCli(Variant(QStringLiteral("E01")), QStringLiteral("Contrato 7 sin grupo"));
    }
    void TearDown() override
    {
        FConexion.Close();
        server::UnregisterInProcessServer();
    }

    // GenerarRptError as the button calls it; the prepared report the preview got.
    std::shared_ptr<const TPreparedReport> Generar()
    {
        // Closing and reopening makes FEmpresa fetch the company row again, so a change made in
        // the database between two calls, such as a new logo, reaches the next report.
        FEmpresa.Close();
        FEmpresa.Params()[0].SetAsSmallInt(1);
        FEmpresa.Open();
        std::shared_ptr<const TPreparedReport> recibido;
        int veces = 0;
        // The handler captures the two locals by reference. It is scoped to this function, so it
        // cannot be called after they are gone.
        report::TScopedPreviewHandler vista([&](std::shared_ptr<const TPreparedReport> pR) {
            recibido = std::move(pR);
            ++veces;
        });
        FLibre.GenerarRptError(kSesion, FEmpresa, false);
        // The preview has to be handed over exactly once, and before GenerarRptError returns,
        // since the count is read straight after the call.
        EXPECT_EQ(veces, 1);
        return recibido;
    }

    ScopedSettingsHome FHome;
    TBasePrueba FBase{GetParam()};
    suite::SDCOMConnection FConexion;
    suite::SClientDataSet FEmpresa;
    TDtmGnLibre FLibre;
};

TEST_P(ReporteErroresTest, ListaDelClienteYFilasDelServidorEnOrdenConSombreado)
{
    const auto r = Generar();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->PageCount(), 1);
    QStringList filas;
    for (const report::TReportRow& fila : r->Rows)
        if (fila.BandName == u"BandaCdsRptErrores" || fila.BandName == u"BandaQryGnDloge")
            filas << fila.BandName + QStringLiteral(" ") + QString::number(fila.Line) + QStringLiteral(" ") + fila.Text
                     + (fila.Fill == QColor(233, 233, 233) ? QStringLiteral(" #") : QString());
    EXPECT_EQ(filas, (QStringList{QStringLiteral("BandaCdsRptErrores 1 <b>13:</b>  Empleado 101 sin turno asignado #"),
                                  QStringLiteral("BandaCdsRptErrores 2 Error en el Proceso: lote 2 sin respuesta"),
                                  QStringLiteral("BandaCdsRptErrores 3 <b>E01:</b>  Contrato 7 sin grupo #"),
                                  QStringLiteral("BandaQryGnDloge 1 <b>2:</b>  Marca incompleta del empleado 102 #"),
                                  QStringLiteral("BandaQryGnDloge 2 <b>3:</b>  Turno nocturno sin cierre")}));

    EXPECT_EQ(TextoDe(*r, QStringLiteral("QryGnEmpreNOM_EMPR")), QStringLiteral("Empresa Uno"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemNit")), QStringLiteral("NIT: 900100"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemTitulo")), QStringLiteral("Reporte de Errores Preliquidación de Tiempos"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemDefinicion")), QString());
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPagina")), QStringLiteral("Página 1 de 1"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPrograma")), QStringLiteral("Zafiro: ZNmCtpli"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemUsuario")), QStringLiteral("Usuario: ANA"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemProducto")), QStringLiteral("Zafiro - Recursos Humanos y Nómina"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemEquipo")), QStringLiteral("Equipo Zafiro"));

    // QryGnDloge stays open on the rows of the company and log number; the client list
    // is as it was.
    EXPECT_TRUE(FLibre.QryGnDloge->Active());
    EXPECT_EQ(FLibre.QryGnDloge->RecordCount(), 2);
    EXPECT_EQ(FLibre.CdsRptErrores->RecordCount(), 3);

    // The three exports hold every error in order (batch mode's call).
    QTemporaryDir dir;
    const QStringList rutas = report::ExportReport(*r, dir.path(), QStringLiteral("RptErrores"));
    const QString pdf = TextoPdf(rutas[0]).simplified();
    qsizetype desde = 0;
    for (const char* fila : {"13: Empleado 101", "lote 2 sin respuesta", "E01: Contrato 7", "2: Marca incompleta", "3: Turno nocturno"}) {
        desde = pdf.indexOf(QString::fromUtf8(fila), desde);
        EXPECT_GE(desde, 0) << fila << "\n" << pdf.toStdString();
    }
}

TEST_P(ReporteErroresTest, TituloDeUnBlancoYTituloVacio)
{
    FLibre.gStTituloRpt = QStringLiteral(" ");
    EXPECT_EQ(TextoDe(*Generar(), QStringLiteral("MemTitulo")), QStringLiteral("Reporte Errores"));
    FLibre.gStTituloRpt = QString();
    const auto r = Generar();
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemTitulo")), QString());
    // Nothing printed in the title line: no header fact for it.
    for (const report::TReportFact& h : r->HeaderFacts)
        EXPECT_NE(h.Name, QStringLiteral("MemTitulo"));
}

TEST_P(ReporteErroresTest, ConLogoLoDibujaYSinLogoDejaSuAreaVacia)
{
    const QByteArray png = LogoPng(QColor(27, 122, 62));
    const auto sinLogo = Generar();
    FBase.Sql(QStringLiteral("UPDATE GN_EMPRE SET BMP_REPO = ? WHERE COD_EMPR = 1"), {png});
    const auto conLogo = Generar();
    const QPoint centro(int(30 * 100 / 25.4), int(22.5 * 100 / 25.4));
    EXPECT_EQ(conLogo->RenderPage(0, 100).pixelColor(centro), QColor(27, 122, 62));
    EXPECT_EQ(sinLogo->RenderPage(0, 100).pixelColor(centro), QColor(Qt::white));
    // Name, tax identifier and title keep their places with or without the logo.
    for (const char* nombre : {"QryGnEmpreNOM_EMPR", "MemNit", "MemTitulo"}) {
        const auto lugar = [&](const TPreparedReport& pR) {
            for (const TPreparedItem& i : pR.Pages[0].Items)
                if (i.Name == QString::fromLatin1(nombre))
                    return i.Rect;
            return QRectF();
        };
        EXPECT_EQ(lugar(*conLogo), lugar(*sinLogo)) << nombre;
        EXPECT_EQ(lugar(*sinLogo).left(), QString::fromLatin1(nombre) == u"MemNit" ? 10 + 110 : 10 + 40) << nombre;
    }
}

TEST_P(ReporteErroresTest, ElProgramaQueTraeElParametroSeRespetaYSinFilasSoloCabeceraYPie)
{
    // PST_COD_PROG keeps whatever it holds: another program's rows are none of these.
    FLibre.QryGnDloge->Params().ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(QStringLiteral("OTRO"));
    auto r = Generar();
    const auto errores = [](const TPreparedReport& pR) {
        return std::count_if(pR.Rows.begin(), pR.Rows.end(), [](const report::TReportRow& f) {
            return f.BandName == u"BandaCdsRptErrores" || f.BandName == u"BandaQryGnDloge";
        });
    };
    EXPECT_EQ(errores(*r), 3);
    EXPECT_EQ(FLibre.QryGnDloge->Params().ParamByName(QStringLiteral("PST_COD_PROG")).Value().ToString(), QStringLiteral("OTRO"));

    FLibre.InicLog();
    r = Generar();
    // Nothing but the summary of the run.
    EXPECT_EQ(errores(*r), 0);
    for (const report::TReportRow& f : r->Rows)
        EXPECT_TRUE(f.BandName.startsWith(QStringLiteral("BandaResumen"))) << f.BandName.toStdString();
    ASSERT_EQ(r->PageCount(), 1);
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPagina")), QStringLiteral("Página 1 de 1"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemUsuario")), QStringLiteral("Usuario: ANA"));
}

TEST_P(ReporteErroresTest, UnErrorDelProveedorLlegaAntesDeMostrarNada)
{
    FEmpresa.Close();
    FEmpresa.Params()[0].SetAsSmallInt(1);
    FEmpresa.Open();
    // A connection without a session: the server refuses the provider.
    suite::SDCOMConnection sinSesion;
    sinSesion.ServerGUID = FConexion.ServerGUID;
    sinSesion.ServerName = FConexion.ServerName;
    sinSesion.Open();
    FEmpresa.SetRemoteServer(&sinSesion);
    bool mostrado = false;
    report::TScopedPreviewHandler vista([&](std::shared_ptr<const TPreparedReport>) { mostrado = true; });
    EXPECT_THROW(FLibre.GenerarRptError(kSesion, FEmpresa, false), remote::ERemoteError);
    EXPECT_FALSE(mostrado);
    EXPECT_FALSE(FLibre.QryGnDloge->Active());
}

// The report opens with the run's summary: its facts, the reconciliation with a bar per
// cause of pending marks, every batch's sentence whole (the client list keeps only the
// first 1024 characters of them), and the pending marks that the server's log rows name,
// with the employee's name and the mark's times; the XLSX gets them as a sheet of columns.
TEST_P(ReporteErroresTest, ElResumenAbreElReporteConLaConciliacionLosLotesYLasPendientes)
{
    // The server's own texts for two marks it left pending and one employee it refused.
    for (const char* texto : {"Empleado 101, contrato 1, marcación 1, fecha 04/03/2024: marcación incompleta, sin hora de salida.",
                              "Empleado 102, contrato 1, marcación 4, fecha 05/03/2024: se solapa con la marcación 3; queda retenida "
                              "para revisión.",
                              "Empleado 103, contrato 1: no se pudo liquidar: la base de datos no respondió."})
        FBase.Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
                                 " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 1, ?, 'ANA', 'ZNmCtpli', ?, 1, ?)"),
                  {FBase.Fecha(2024, 3, 5), kSesion, FBase.Fecha(2024, 3, 31), QString::fromUtf8(texto)});
    FBase.Sql(QStringLiteral("UPDATE NM_CTRRE SET HOR_SALI = NULL WHERE RMT_CTRR = 1"));
    FLibre.gDtRptFecInic = core::EncodeDate(2024, 3, 1);
    FLibre.gDtRptFecFina = core::EncodeDate(2024, 3, 31);
    FLibre.gStRptConciliacion =
        QStringLiteral("CONC L=20 S=12 SS=4 SL=0 SO=2 SR=0 SI=1 SD=1 EC=0 HT=345600000 HO=288000000 HE=57600000 HN=0 HD=0");
    // Twenty batches' messages, joined as the run joins them: far more than 1024 characters.
    QStringList mensajes, frases;
    for (int k = 1; k <= 20; ++k) {
        frases << QStringLiteral("Lote %1: %2 marcaciones sin liquidar en %3 empleados.").arg(k).arg(k + 1).arg(k);
        mensajes << frases.back()
                        + QStringLiteral(" Empleado %1, contrato 1, marcación %2, fecha 04/03/2024: marcación incompleta, sin hora de "
                                         "salida.")
                              .arg(100 + k)
                              .arg(k);
    }
    FLibre.GrabarLogQ2Cli(mensajes.join(QStringLiteral("\r\n")));
    const auto r = Generar();
    ASSERT_NE(r, nullptr);

    const auto filasDe = [&](const char* pBanda) {
        QStringList filas;
        for (const report::TReportRow& f : r->Rows)
            if (f.BandName == QString::fromLatin1(pBanda))
                filas << f.Text;
        return filas;
    };
    EXPECT_EQ(filasDe("BandaResumenCabecera"), QStringList{QStringLiteral("Resumen de la corrida")});
    EXPECT_EQ(filasDe("BandaResumen"),
              (QStringList{QStringLiteral("Periodo del 01/03/2024 al 31/03/2024"), QStringLiteral("Empresa 1 - Empresa Uno"),
                           QStringLiteral("Usuario ANA"), QStringLiteral("Corrida sesión 4711"),
                           QStringLiteral("Marcaciones listadas 20"), QStringLiteral("Marcaciones liquidadas 12"),
                           QStringLiteral("Marcaciones pendientes 8"), QStringLiteral("    sin hora de salida 4"),
                           QStringLiteral("    más largas que el límite 0"), QStringLiteral("    solapadas 2"),
                           QStringLiteral("    con la fila rechazada 0"), QStringLiteral("    no válidas 1"),
                           QStringLiteral("    retenidas con su día 1"), QStringLiteral("    en curso el último día 0"),
                           QStringLiteral("Horas trabajadas 96.00"), QStringLiteral("Horas ordinarias 80.00"),
                           QStringLiteral("Horas extras 16.00"), QStringLiteral("Horas nocturnas 0.00"),
                           QStringLiteral("Horas dominicales y festivas 0.00")}));
    // The chart: a bar per cause that has pending marks, as long as its share of the largest.
    std::map<int, double> barras;
    for (const TPreparedItem& i : r->Pages[0].Items)
        if (i.Name == u"BarFRA_RESU")
            barras[i.Line] = i.Rect.width();
    const double ancho = 195.9 - 112;
    ASSERT_EQ(barras.size(), 4u);
    EXPECT_NEAR(barras[8], ancho, 1e-6);
    EXPECT_NEAR(barras[10], ancho / 2, 1e-6);
    EXPECT_NEAR(barras[12], ancho / 4, 1e-6);
    EXPECT_NEAR(barras[13], ancho / 4, 1e-6);

    // Every batch's sentence, whole, although the client list's line stops at 1024.
    EXPECT_EQ(filasDe("BandaLotes"), QStringList{QStringLiteral("Error en el Proceso: lote 2 sin respuesta")} + frases);
    // The list's line, cut at 1024 characters, prints up to its last whole word.
    const QString lineaLista = filasDe("BandaCdsRptErrores").constLast();
    EXPECT_FALSE(lineaLista.contains(frases.back()));
    EXPECT_TRUE(lineaLista.endsWith(QStringLiteral(" …"))) << lineaLista.toStdString();
    const QString sinPuntos = lineaLista.chopped(2);
    EXPECT_TRUE(mensajes.join(QStringLiteral("\r\n")).startsWith(sinPuntos));
    EXPECT_TRUE(mensajes.join(QStringLiteral("\r\n")).mid(sinPuntos.size()).front().isSpace());
    FLibre.CdsRptErrores->Last();
    EXPECT_EQ(FLibre.CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO")).AsString().size(), 1024) << "the list as it was";
    QString impreso;
    for (const report::TPreparedPage& pagina : r->Pages)
        for (const TPreparedItem& i : pagina.Items)
            if (i.BandName == u"BandaLotes")
                impreso += i.PlainText() + u' ';
    for (const QString& frase : frases)
        EXPECT_TRUE(impreso.simplified().contains(frase)) << frase.toStdString();

    // The pending marks, with the names and times the marks hold.
    EXPECT_EQ(filasDe("BandaPendientesCabecera"),
              QStringList{QStringLiteral("Marcaciones pendientes Empleado Nombre Contrato Fecha Entrada Salida Causa")});
    EXPECT_EQ(filasDe("BandaPendientes"),
              (QStringList{QStringLiteral("101 Apellido 101 Nombre 101 1 04/03/2024 08:00  marcación incompleta, sin hora de salida"),
                           QStringLiteral("102 Apellido 102 Nombre 102 1 05/03/2024 08:00 17:00 se solapa con la marcación 3; queda "
                                          "retenida para revisión"),
                           QStringLiteral("103 Apellido 103 Nombre 103 1    no se pudo liquidar: la base de datos no respondió")}));

    // Every page says which of how many it is.
    for (int p = 0; p < r->PageCount(); ++p)
        EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPagina"), p), QStringLiteral("Página %1 de %2").arg(p + 1).arg(r->PageCount()));

    // The XLSX: the report's sheet as before, then the pending marks in real columns.
    QTemporaryDir dir;
    const QStringList rutas = report::ExportReport(*r, dir.path(), QStringLiteral("RptErrores"));
    const QString libro = Ejecutar(QStringLiteral("unzip"), {QStringLiteral("-p"), rutas[1], QStringLiteral("xl/workbook.xml")});
    EXPECT_TRUE(libro.contains(QStringLiteral("name=\"Reporte\"")) && libro.contains(QStringLiteral("name=\"Pendientes\""))) << libro.toStdString();
    const std::vector<QStringList> hoja = CeldasXlsx(rutas[1], 2);
    ASSERT_EQ(hoja.size(), 4u);
    EXPECT_EQ(hoja[0], (QStringList{QStringLiteral("Empleado"), QStringLiteral("Nombre"), QStringLiteral("Contrato"),
                                    QStringLiteral("Fecha"), QStringLiteral("Entrada"), QStringLiteral("Salida"), QStringLiteral("Causa")}));
    // Codes and dates are numbers (a date is its day count), so that they sort and filter.
    EXPECT_EQ(hoja[1].mid(0, 4), (QStringList{QStringLiteral("101"), QStringLiteral("Apellido 101 Nombre 101"), QStringLiteral("1"),
                                              QString::number(double(core::EncodeDate(2024, 3, 4)))}));
    EXPECT_DOUBLE_EQ(hoja[1][4].toDouble(), double(core::EncodeDateTime(2024, 3, 4, 8, 0, 0, 0)));
    EXPECT_TRUE(hoja[1][5].isEmpty());
    EXPECT_EQ(hoja[1][6], QStringLiteral("marcación incompleta, sin hora de salida"));
    EXPECT_DOUBLE_EQ(hoja[2][5].toDouble(), double(core::EncodeDateTime(2024, 3, 5, 17, 0, 0, 0)));
    EXPECT_EQ(hoja[3][0], QStringLiteral("103"));
    EXPECT_TRUE(Ejecutar(QStringLiteral("unzip"), {QStringLiteral("-p"), rutas[1], QStringLiteral("xl/worksheets/sheet2.xml")})
                    .contains(QStringLiteral("<autoFilter ref=\"A1:G4\"")));
    // The report's sheet still holds the printed rows, the error lists among them.
    QStringList reporte;
    for (const TCeldaXlsx& c : HojaXlsx(rutas[1]))
        reporte << c.Texto;
    EXPECT_TRUE(reporte.contains(QStringLiteral("13:  Empleado 101 sin turno asignado")));
}

// Without names (the read refused) the list still prints, and says why names are missing.
TEST_P(ReporteErroresTest, SinNombresLaListaSigueYElResumenDiceElMotivo)
{
    FBase.Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,"
                             " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 1, ?, 'ANA', 'ZNmCtpli', ?, 1, ?)"),
              {FBase.Fecha(2024, 3, 5), kSesion, FBase.Fecha(2024, 3, 31),
               QStringLiteral("Empleado 101, contrato 1, marcación 1, fecha 04/03/2024: marcación incompleta, sin hora de salida.")});
    // On PostgreSQL the client statements' view of the table goes with it.
    FBase.Sql(GetParam() == TBackend::PG ? QStringLiteral("DROP TABLE BI_EMPLE CASCADE") : QStringLiteral("DROP TABLE BI_EMPLE"));
    const auto r = Generar();
    QStringList resumen, pendientes;
    for (const report::TReportRow& f : r->Rows) {
        if (f.BandName == u"BandaResumen")
            resumen << f.Text;
        if (f.BandName == u"BandaPendientes")
            pendientes << f.Text;
    }
    // No period given: the end of the server's rows; no reconciliation left.
    EXPECT_EQ(resumen.value(0), QStringLiteral("Periodo hasta el 31/03/2024"));
    EXPECT_TRUE(resumen.contains(QStringLiteral("Conciliación el servidor no dejó la de esta corrida")));
    EXPECT_TRUE(std::any_of(resumen.begin(), resumen.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("Nombres de los empleados no se pudieron leer: ")); }))
        << resumen.join(u'|').toStdString();
    EXPECT_EQ(pendientes, QStringList{QStringLiteral("101  1 04/03/2024   marcación incompleta, sin hora de salida")});
}

ZAFIRO_ON_EVERY_BACKEND(ReporteErroresTest);

// Needs neither server nor database: RptErroresGetValue answers from the fields of the object
// alone.
TEST(RptErroresGetValueTest, VariablesPorNombreExacto)
{
    TDtmGnLibre libre;
    libre.gStCodUsua = QStringLiteral("ANA");
    libre.gStCodProg = QStringLiteral("ZNmCtpli");
    libre.gStRptDefinicion = QStringLiteral("Del 1 al 31 de marzo");
    libre.gStTituloRpt = QStringLiteral(" ");
    // The names asked for are not always those of the fields: gStNomProg yields gStCodProg, and
    // gStTituloReporte yields gStTituloRpt with the one-blank rule applied, whereas gStTituloRpt
    // itself is unknown.
    const std::vector<std::pair<const char*, Variant>> casos{
        {"gStCodUsua", Variant(QStringLiteral("ANA"))},
        {"gStNomProg", Variant(QStringLiteral("ZNmCtpli"))},
        {"gStRptDefinicion", Variant(QStringLiteral("Del 1 al 31 de marzo"))},
        {"gStTituloReporte", Variant(QStringLiteral("Reporte Errores"))},
        // Names are case-sensitive; others are left as they come.
        {"gstcodusua", Variant(QStringLiteral("previo"))},
        {"gStTituloRpt", Variant(QStringLiteral("previo"))},
        {"", Variant(QStringLiteral("previo"))},
    };
    for (const auto& [nombre, esperado] : casos) {
        // A fresh value goes into each call, so "previo" coming back proves that an unknown name
        // leaves the argument untouched.
        Variant valor(QStringLiteral("previo"));
        libre.RptErroresGetValue(QString::fromLatin1(nombre), valor);
        EXPECT_EQ(valor, esperado) << nombre;
    }
    // Two blanks are a title of their own.
    libre.gStTituloRpt = QStringLiteral("  ");
    Variant valor;
    libre.RptErroresGetValue(QStringLiteral("gStTituloReporte"), valor);
    EXPECT_EQ(valor, Variant(QStringLiteral("  ")));
}

} // namespace
} // namespace zafiro::test
