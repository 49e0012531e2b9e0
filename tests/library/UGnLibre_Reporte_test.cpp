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


namespace zafiro::test {
namespace {

using core::Variant;
using report::TPreparedItem;
using report::TPreparedReport;

constexpr int32_t kSesion = 4711;

QString TextoDe(const TPreparedReport& pR, const QString& pStNombre, int pInPagina = 0)
{
    for (const TPreparedItem& i : pR.Pages.at(size_t(pInPagina)).Items)
        if (i.Name == pStNombre)
            return i.PlainText();
    ADD_FAILURE() << "no item " << pStNombre.toStdString();
    return {};
}

class ReporteErroresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        FEmpresa.Close();
        FEmpresa.Params()[0].SetAsSmallInt(1);
        FEmpresa.Open();
        std::shared_ptr<const TPreparedReport> recibido;
        int veces = 0;
        report::TScopedPreviewHandler vista([&](std::shared_ptr<const TPreparedReport> pR) {
            recibido = std::move(pR);
            ++veces;
        });
        FLibre.GenerarRptError(kSesion, FEmpresa, false);
        EXPECT_EQ(veces, 1);
        return recibido;
    }

    ScopedSettingsHome FHome;
    TBasePrueba FBase{TBackend::SQLite};
    suite::SDCOMConnection FConexion;
    suite::SClientDataSet FEmpresa;
    TDtmGnLibre FLibre;
};

TEST_F(ReporteErroresTest, ListaDelClienteYFilasDelServidorEnOrdenConSombreado)
{
    const auto r = Generar();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->PageCount(), 1);
    QStringList filas;
    for (const report::TReportRow& fila : r->Rows)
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
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPagina")), QStringLiteral("Página: 1"));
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

TEST_F(ReporteErroresTest, TituloDeUnBlancoYTituloVacio)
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

TEST_F(ReporteErroresTest, ConLogoLoDibujaYSinLogoDejaSuAreaVacia)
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

TEST_F(ReporteErroresTest, ElProgramaQueTraeElParametroSeRespetaYSinFilasSoloCabeceraYPie)
{
    // PST_COD_PROG keeps whatever it holds: another program's rows are none of these.
    FLibre.QryGnDloge->Params().ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(QStringLiteral("OTRO"));
    auto r = Generar();
    EXPECT_EQ(r->Rows.size(), 3u);
    EXPECT_EQ(FLibre.QryGnDloge->Params().ParamByName(QStringLiteral("PST_COD_PROG")).Value().ToString(), QStringLiteral("OTRO"));

    FLibre.InicLog();
    r = Generar();
    EXPECT_TRUE(r->Rows.empty());
    ASSERT_EQ(r->PageCount(), 1);
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemPagina")), QStringLiteral("Página: 1"));
    EXPECT_EQ(TextoDe(*r, QStringLiteral("MemUsuario")), QStringLiteral("Usuario: ANA"));
}

TEST_F(ReporteErroresTest, UnErrorDelProveedorLlegaAntesDeMostrarNada)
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

TEST(RptErroresGetValueTest, VariablesPorNombreExacto)
{
    TDtmGnLibre libre;
    libre.gStCodUsua = QStringLiteral("ANA");
    libre.gStCodProg = QStringLiteral("ZNmCtpli");
    libre.gStRptDefinicion = QStringLiteral("Del 1 al 31 de marzo");
    libre.gStTituloRpt = QStringLiteral(" ");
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
