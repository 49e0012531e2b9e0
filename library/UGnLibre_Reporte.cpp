// The error report: the run's summary (UGnLibre_ReporteResumen.cpp), then the client
// error list and the server's log rows of a run, under the company's header, shown in
// the report preview.
#include "library/UGnLibre.h"

#include "contracts/SClientDataSet.h"
#include "platform/data/Field.h"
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

void CrearCabecera(report::TReportBand& pBanda)
{
    pBanda.Height = 25;
    report::TReportElement logo;
    logo.Name = QStringLiteral("Picture1");
    logo.Kind = report::TElementKind::Picture;
    logo.Rect = QRectF(0, 0, 40, 25);
    logo.PictureField = QStringLiteral("QryGnEmpre.BMP_REPO");
    pBanda.Add(logo);

    pBanda.Add(Texto("QryGnEmpreNOM_EMPR", {40, 3, 120, 5}, QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 10)).Stretch = true;
    pBanda.Add(Texto("MemNit", {110, 8, 50, 4}, QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 8)).ShiftWhenOverlapped = true;
    for (auto [nombre, top, variable] : {std::tuple{"MemTitulo", 12.0, "[gStTituloReporte]"},
                                         std::tuple{"MemDefinicion", 16.0, "[gStRptDefinicion]"}}) {
        report::TReportElement& e = pBanda.Add(Texto(nombre, {40, top, 120, 4}, QString::fromLatin1(variable), 8));
        e.Stretch = e.ShiftWhenOverlapped = true;
    }
    for (auto [nombre, top, plantilla] : {std::tuple{"MemPagina", 8.0, "Página [Page#] de [TotalPages#]"}, std::tuple{"MemFecha", 12.0, "Fecha: [Date]"},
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

// The client list's line as printed: one the list cut at its field's length ends at the
// last whole word, with an ellipsis, rather than in the middle of one.
const QString kLineaCliente = QStringLiteral("LineaCdsRptErrores");

QString LineaSinCortar(const zafiro::data::TField& pCampo)
{
    const QString texto = pCampo.AsString();
    if (pCampo.Size() <= 0 || texto.size() < pCampo.Size())
        return texto;
    const qsizetype blanco = texto.lastIndexOf(u' ');
    return (blanco > 0 ? texto.left(blanco).trimmed() : texto) + QStringLiteral(" …");
}

void CrearBandaErrores(report::TReport& pReporte, const QString& pStDataSet)
{
    report::TReportBand& banda = pReporte.AddDataBand(QStringLiteral("Banda") + pStDataSet, pStDataSet);
    const QString texto = pStDataSet == u"CdsRptErrores" ? QStringLiteral("[%1]").arg(kLineaCliente)
                                                         : QStringLiteral("[%1.\"TXT_ERRO\"]").arg(pStDataSet);
    report::TReportElement& e = banda.Add(Texto("MemTXT_ERRO", {0, 0, pReporte.Page().PrintableWidth(), 5}, texto, 10, false));
    e.Markup = true;
    e.Stretch = true;
    e.Highlight = {report::OddLine, QColor(233, 233, 233)};
}

report::TReportElement Titulo(const char* pNombre, const QString& pStTexto, double pDoAncho)
{
    report::TReportElement e = Texto(pNombre, {0, 1, pDoAncho, 6}, pStTexto, 10);
    e.VAlign = report::TVAlign::Bottom;
    return e;
}

// The run's facts and its reconciliation, a bar beside each cause of pending marks.
void CrearBandaResumen(report::TReport& pReporte)
{
    const double ancho = pReporte.Page().PrintableWidth();
    report::TReportBand& banda = pReporte.AddDataBand(QStringLiteral("BandaResumen"), QStringLiteral("CdsRptResumen"));
    banda.AllowSplit = false;
    banda.HeaderHeight = 8;
    banda.HeaderElements.push_back(Titulo("MemTituloResumen", QStringLiteral("Resumen de la corrida"), ancho));
    banda.Add(Texto("MemTXT_RESU", {0, 0, 62, 5}, QStringLiteral("[CdsRptResumen.\"TXT_RESU\"]"), 9, false)).Stretch = true;
    banda.Add(Texto("MemVAL_RESU", {62, 0, 48, 5}, QStringLiteral("[CdsRptResumen.\"VAL_RESU\"]"), 9)).Stretch = true;
    report::TReportElement barra;
    barra.Name = QStringLiteral("BarFRA_RESU");
    barra.Kind = report::TElementKind::Bar;
    barra.Rect = QRectF(112, 1, ancho - 112, 3);
    barra.BarValue = QStringLiteral("[CdsRptResumen.\"FRA_RESU\"]");
    barra.Fill = QColor(11, 79, 138);
    banda.Add(barra);
}

// Every batch's summary sentence, whole.
void CrearBandaLotes(report::TReport& pReporte)
{
    const double ancho = pReporte.Page().PrintableWidth();
    report::TReportBand& banda = pReporte.AddDataBand(QStringLiteral("BandaLotes"), QStringLiteral("CdsRptLotes"));
    banda.HeaderHeight = 10;
    report::TReportElement titulo = Titulo("MemTituloLotes", QStringLiteral("Mensajes de los lotes"), ancho);
    titulo.Rect = QRectF(0, 3, ancho, 6);
    banda.HeaderElements.push_back(titulo);
    banda.Add(Texto("MemTXT_LOTE", {0, 0, ancho, 5}, QStringLiteral("[CdsRptLotes.\"TXT_LOTE\"]"), 9, false)).Stretch = true;
}

// The pending marks, one per row with the employee's name; also a sheet of their own.
void CrearBandaPendientes(report::TReport& pReporte)
{
    const double ancho = pReporte.Page().PrintableWidth();
    report::TReportBand& banda = pReporte.AddDataBand(QStringLiteral("BandaPendientes"), QStringLiteral("CdsRptPendientes"));
    banda.SheetName = QStringLiteral("Pendientes");
    banda.HeaderHeight = 15;
    banda.RepeatHeader = true;
    report::TReportElement titulo = Titulo("MemTituloPendientes", QStringLiteral("Marcaciones pendientes"), ancho);
    titulo.Rect = QRectF(0, 3, ancho, 6);
    banda.HeaderElements.push_back(titulo);
    struct TColumna {
        const char* Nombre;
        double Izquierda;
        double Ancho;
        const char* Titulo;
        const char* Campo;
        const char* CampoHoja;
        const char* Formato;
    };
    const TColumna columnas[] = {
        {"MemCOD_EMPL", 0, 18, "Empleado", "COD_EMPL", nullptr, nullptr},
        {"MemNOM_EMPL", 18, 50, "Nombre", "NOM_EMPL", nullptr, nullptr},
        {"MemNRO_CONT", 68, 18, "Contrato", "NRO_CONT", nullptr, nullptr},
        {"MemFEC_SIST", 86, 18, "Fecha", "TXT_FECH", "FEC_SIST", "dd/mm/yyyy"},
        {"MemHOR_ENTR", 104, 13, "Entrada", "TXT_ENTR", "HOR_ENTR", "dd/mm/yyyy hh:mm"},
        {"MemHOR_SALI", 117, 13, "Salida", "TXT_SALI", "HOR_SALI", "dd/mm/yyyy hh:mm"},
        {"MemCAU_PEND", 130, ancho - 130, "Causa", "CAU_PEND", nullptr, nullptr},
    };
    for (const TColumna& c : columnas) {
        report::TReportElement cabecera = Texto(c.Nombre, {c.Izquierda, 10, c.Ancho, 5}, QString::fromUtf8(c.Titulo), 8);
        cabecera.Name += QStringLiteral("Titulo");
        cabecera.Fill = QColor(210, 222, 235);
        banda.HeaderElements.push_back(cabecera);
        report::TReportElement& e = banda.Add(Texto(c.Nombre, {c.Izquierda, 0, c.Ancho, 5},
                                                    QStringLiteral("[CdsRptPendientes.\"%1\"]").arg(QString::fromLatin1(c.Campo)), 8, false));
        e.Stretch = true;
        e.Highlight = {report::OddLine, QColor(233, 233, 233)};
        e.SheetCaption = QString::fromUtf8(c.Titulo);
        if (c.CampoHoja)
            e.SheetText = QStringLiteral("[CdsRptPendientes.\"%1\"]").arg(QString::fromLatin1(c.CampoHoja));
        if (c.Formato)
            e.SheetFormat = QString::fromLatin1(c.Formato);
    }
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

report::TReport* TDtmGnLibre::CrearRptErrores()
{
    auto* rpt = new report::TReport(this);
    rpt->setObjectName(QStringLiteral("RptErrores"));
    // US Letter portrait with 10 mm margins: the engine's page.
    CrearCabecera(rpt->PageHeader());
    CrearPie(rpt->PageFooter());
    CrearDatosResumen();
    CrearBandaResumen(*rpt);
    CrearBandaLotes(*rpt);
    CrearBandaPendientes(*rpt);
    rpt->SetDataSet(QStringLiteral("CdsRptResumen"), CdsRptResumen);
    rpt->SetDataSet(QStringLiteral("CdsRptLotes"), CdsRptLotes);
    rpt->SetDataSet(QStringLiteral("CdsRptPendientes"), CdsRptPendientes);
    CrearBandaErrores(*rpt, QStringLiteral("CdsRptErrores"));
    CrearBandaErrores(*rpt, QStringLiteral("QryGnDloge"));
    rpt->SetDataSet(QStringLiteral("QryGnDloge"), QryGnDloge);
    for (const char* variable : {"gStCodUsua", "gStNomProg", "gStRptDefinicion", "gStTituloReporte"})
        rpt->SetVariable(QString::fromLatin1(variable), Variant(QString()));
    rpt->OnGetValue = [this](const QString& pStNombre, Variant& pValor) {
        if (pStNombre == kLineaCliente)
            pValor = Variant(LineaSinCortar(CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))));
        else
            RptErroresGetValue(pStNombre, pValor);
    };
    return rpt;
}

void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, zafiro::suite::SClientDataSet& pQryGnEmpre, bool pBoCliente)
{
    Q_UNUSED(pBoCliente);
    RptErrores->SetDataSet(QStringLiteral("QryGnEmpre"), &pQryGnEmpre);
    QryGnDloge->SetRemoteServer(pQryGnEmpre.RemoteServer());
    QryGnDloge->Close();
    QryGnDloge->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
    QryGnDloge->Params().ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(pInSessionID);
    QryGnDloge->Open();
    LlenarResumen(pInSessionID, pQryGnEmpre);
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
