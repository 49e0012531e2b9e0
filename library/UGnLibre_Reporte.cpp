// The error report: the client error list and the server's log rows of a run, under the
// company's header, shown in the report preview.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "platform/data/Params.h"
#include "platform/report/Report.h"

using zafiro::core::Variant;
using zafiro::data::TFieldType;
using zafiro::data::TParamType;
namespace report = zafiro::report;

namespace {

// Stands in for a report title that is a single blank; see RptErroresGetValue.
const QString kTituloBlanco = QStringLiteral("Reporte Errores");

// Makes a text element in the report's common font, bold unless told otherwise. The callers put it
// on a band and adjust the rest through the reference that Add returns, which is the band's own
// element.
report::TReportElement Texto(const char* pNombre, QRectF pRect, const QString& pStTexto, double pDoPuntos,
                             bool pBoNegrita = true)
{
    report::TReportElement e;
    e.Name = QString::fromLatin1(pNombre);
    e.Rect = pRect;
    e.Text = pStTexto;
    e.Font.Family = QStringLiteral("Arial");
    e.Font.Points = pDoPuntos;
    e.Font.Bold = pBoNegrita;
    return e;
}

// Lays out the company block. Texts in square brackets are expressions resolved when the report is
// prepared: dataset fields, report variables or the engine's own values.
void CrearCabecera(report::TReportBand& pBanda)
{
    pBanda.Height = 25;
    report::TReportElement logo;
    logo.Name = QStringLiteral("Picture1");
    logo.Kind = report::TElementKind::Picture;
    logo.Rect = QRectF(0, 0, 40, 25);
    // The dataset part of the name must match the one that GenerarRptError registers, here and in
    // the bracketed fields below.
    logo.PictureField = QStringLiteral("QryGnEmpre.BMP_REPO");
    pBanda.Add(logo);

    // The name box ends at 3 + 5 = 8, exactly where the NIT line begins. A name that grows to a
    // second line would run into the lines below it, which is why those are marked to shift.
    pBanda.Add(Texto("QryGnEmpreNOM_EMPR", {40, 3, 120, 5}, QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 10)).Stretch = true;
    pBanda.Add(Texto("MemNit", {110, 8, 50, 4}, QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 8)).ShiftWhenOverlapped = true;
    for (auto [nombre, top, variable] : {std::tuple{"MemTitulo", 12.0, "[gStTituloReporte]"},
                                         std::tuple{"MemDefinicion", 16.0, "[gStRptDefinicion]"}}) {
        report::TReportElement& e = pBanda.Add(Texto(nombre, {40, top, 120, 4}, QString::fromLatin1(variable), 8));
        e.Stretch = e.ShiftWhenOverlapped = true;
    }
    // These boxes end at 170 + 26 = 196, about the printable width of a Letter page: 216 mm less
    // two margins of 10. The templates are read as UTF-8 because "Página" has an accent.
    for (auto [nombre, top, plantilla] : {std::tuple{"MemPagina", 8.0, "Página: [Page#]"}, std::tuple{"MemFecha", 12.0, "Fecha: [Date]"},
                                          std::tuple{"MemHora", 16.0, "Hora: [Time]"}})
        pBanda.Add(Texto(nombre, {170, top, 26, 4}, QString::fromUtf8(plantilla), 6)).VAlign = report::TVAlign::Center;
}

// One line of four boxes, each as high as the band. The last ends at 160 + 36 = 196, level with
// the right edge of the header.
void CrearPie(report::TReportBand& pBanda)
{
    pBanda.Height = 4;
    pBanda.Add(Texto("MemPrograma", {0, 0, 40, 4}, QStringLiteral("Zafiro: [gStNomProg]"), 8, false)).HAlign = report::THAlign::Right;
    pBanda.Add(Texto("MemUsuario", {60, 0, 50, 4}, QStringLiteral("Usuario: [gStCodUsua]"), 8, false));
    pBanda.Add(Texto("MemProducto", {110, 0, 50, 4}, QStringLiteral("Zafiro - Recursos Humanos y Nómina"), 8, false));
    pBanda.Add(Texto("MemEquipo", {160, 0, 36, 4}, QStringLiteral("Equipo Zafiro"), 8, false)).Font.Italic = true;
    // Fixed one-line texts: a long one runs on rather than losing its end.
    for (report::TReportElement& e : pBanda.Elements)
        e.WordWrap = false;
}

// Adds one detail band for a dataset that has a TXT_ERRO field. The dataset name yields both the
// band name and the expression: QryGnDloge gives BandaQryGnDloge and [QryGnDloge."TXT_ERRO"].
void CrearBandaErrores(report::TReport& pReporte, const QString& pStDataSet)
{
    report::TReportBand& banda = pReporte.AddDataBand(QStringLiteral("Banda") + pStDataSet, pStDataSet);
    report::TReportElement& e = banda.Add(Texto("MemTXT_ERRO", {0, 0, pReporte.Page().PrintableWidth(), 5},
                                                QStringLiteral("[%1.\"TXT_ERRO\"]").arg(pStDataSet), 10, false));
    e.Markup = true;
    // Messages vary in length; 5 is the height of a short one.
    e.Stretch = true;
    e.Highlight = {report::OddLine, QColor(233, 233, 233)};
}

} // namespace

// Declares the parameters without values. GenerarRptError fills the company and the run by these
// exact names before it opens the dataset.
zafiro::suite::SClientDataSet* TDtmGnLibre::CrearQryGnDloge()
{
    auto* qry = new zafiro::suite::SClientDataSet(this);
    qry->setObjectName(QStringLiteral("QryGnDloge"));
    qry->SetProviderName(QStringLiteral("DtsPGnDloge"));
    qry->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), TParamType::ptInput);
    qry->Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP"), TParamType::ptInput);
    qry->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_PROG"), TParamType::ptInput);
    return qry;
}

// Builds the report once for reuse. QryGnDloge must already have been created, because its current
// pointer is handed to the report here.
report::TReport* TDtmGnLibre::CrearRptErrores()
{
    auto* rpt = new report::TReport(this);
    rpt->setObjectName(QStringLiteral("RptErrores"));
    // US Letter portrait with 10 mm margins: the engine's page.
    CrearCabecera(rpt->PageHeader());
    CrearPie(rpt->PageFooter());
    // The client's messages are added first, then the server's.
    CrearBandaErrores(*rpt, QStringLiteral("CdsRptErrores"));
    CrearBandaErrores(*rpt, QStringLiteral("QryGnDloge"));
    rpt->SetDataSet(QStringLiteral("QryGnDloge"), QryGnDloge);
    // The variables start out empty; their values come from the handler below while the report is
    // prepared.
    for (const char* variable : {"gStCodUsua", "gStNomProg", "gStRptDefinicion", "gStTituloReporte"})
        rpt->SetVariable(QString::fromLatin1(variable), Variant(QString()));
    rpt->OnGetValue = [this](const QString& pStNombre, Variant& pValor) { RptErroresGetValue(pStNombre, pValor); };
    return rpt;
}

// Shows the report of one run. The module's title, definition, user, program and company must be
// set before the call, since they are read from its fields and not passed in.
void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, zafiro::suite::SClientDataSet& pQryGnEmpre, bool pBoCliente)
{
    Q_UNUSED(pBoCliente);
    RptErrores->SetDataSet(QStringLiteral("QryGnEmpre"), &pQryGnEmpre);
    // The log is read through the connection of the company dataset, so that dataset needs its
    // remote server assigned.
    QryGnDloge->SetRemoteServer(pQryGnEmpre.RemoteServer());
    // The dataset is kept between reports. Closing it first makes the Open below fetch the rows of
    // the new run.
    QryGnDloge->Close();
    QryGnDloge->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
    QryGnDloge->Params().ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(pInSessionID);
    QryGnDloge->Open();
    RptErrores->Prepare();
    RptErrores->ShowPreparedReport();
}

// Supplies the header and footer variables; a name not listed leaves Value as it came. gStNomProg
// receives the program's code, and a title of one blank is replaced by the default, while an empty
// title stays empty.
void TDtmGnLibre::RptErroresGetValue(const QString& VarName, Variant& Value)
{
    if (VarName == u"gStCodUsua")
        Value = Variant(gStCodUsua);
    else if (VarName == u"gStNomProg")
        Value = Variant(gStCodProg);
    else if (VarName == u"gStRptDefinicion")
        Value = Variant(gStRptDefinicion);
    else if (VarName == u"gStTituloReporte")
        Value = Variant(gStTituloRpt == u" " ? kTituloBlanco : gStTituloRpt);
}
