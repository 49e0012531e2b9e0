/*
 * Builds the five client datasets of the module with their parameters and columns, and sets the
 * options of the PDF, XLSX and text exports. The constructor does all of this without opening a
 * dataset; AsignarConexion then points every dataset at one server connection. QryNmCtrre starts
 * with the text of Diseno, and the rules later replace it with Simple or GrupoTrabajo, while
 * ChequeoGrupo is run through QryTemporal. These three list statements return the same nine
 * columns, so the column list set up here serves whichever of them is in place.
 */
#include "process/DNmCtpli.h"

#include "contracts/SDCOMConnection.h"

using zafiro::data::TFieldType;
using zafiro::data::TParamType;
using zafiro::data::TProviderFlag;
using zafiro::suite::SClientDataSet;
using zafiro::suite::TCampoPersistente;

// Null until it is assigned from outside: the constructor does not set it, so code that runs
// before that must not dereference it.
TDtmNmCtpli* DtmNmCtpli = nullptr;

namespace SentenciasNmCtpli {

// The runs of blanks are part of the module's texts.
QString Diseno()
{
    // COD_CCOS is selected twice, the second time as COD_GRUT, so an employee of cost centre 12
    // shows work group 12. IGN_ORAR needs its own IS NULL test because in SQL a comparison of NULL
    // with 'N' is not true and would drop those rows.
    return QStringLiteral(
        "SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL, B.NOM_EMPL, B.COD_INTE, A.COD_CCOS,A.COD_EMPR,"
        "A.COD_CCOS AS COD_GRUT FROM NM_CTRRE A, BI_EMPLE B WHERE A.VAL_IDAD = 'S' AND A.LIQ_UIDA = 'N' AND "
        "((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND A.FEC_SIST >= :FECINIC AND A.FEC_SIST <= :FECFINA AND "
        "A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL\r\n");
}

QString Simple()
{
    // The QBEWHERE marker stands alone between line breaks because, sent as it is, it is an SQL
    // comment: without the break after it, the closing condition would become part of the comment.
    // AND 1=1 changes no result.
    return QStringLiteral(
        " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE, "
        "A.COD_CCOS,A.COD_EMPR,                   A.COD_CCOS AS COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B  WHERE A.VAL_IDAD = 'S' "
        "AND        A.LIQ_UIDA = 'N' AND        ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC "
        "AND        A.FEC_SIST <= :FECFINA AND        A.COD_EMPR = B.COD_EMPR AND        A.COD_EMPL = B.COD_EMPL "
        "\r\n--QBEWHERE--\r\n AND 1=1 ");
}

QString GrupoTrabajo()
{
    // The join to NM_EMPGT is an inner one on company, employee and contract, so a contract
    // without an assignment disappears from the list. One assigned to groups 3 and 5 comes out
    // twice, since DISTINCT sees two different COD_GRUT values.
    return QStringLiteral(
        " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE, "
        "A.COD_CCOS,A.COD_EMPR,                   C.COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B, NM_EMPGT C  WHERE A.VAL_IDAD = 'S' "
        "AND        A.LIQ_UIDA = 'N' AND        ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC "
        "AND        A.FEC_SIST <= :FECFINA AND        A.COD_EMPR = B.COD_EMPR AND        A.COD_EMPL = B.COD_EMPL AND        "
        "A.COD_EMPR = C.COD_EMPR AND        A.COD_EMPL = C.COD_EMPL AND        A.NRO_CONT = C.NRO_CONT "
        "\r\n--QBEWHERE--\r\n AND 1=1 ");
}

QString ChequeoGrupo()
{
    // No rows means that the work-group filter may be used. The company appears under two
    // parameter names, CODEMPR outside and CODEMP1 in the subquery, and the caller must fill both
    // with the same value.
    return QStringLiteral(
        " SELECT DISTINCT A.COD_EMPL, A.NRO_CONT  FROM NM_CTRRE A  WHERE A.VAL_IDAD = 'S' AND        A.LIQ_UIDA = 'N' AND        "
        "((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC AND        A.FEC_SIST <= :FECFINA AND "
        "       A.COD_EMPR = :CODEMPR AND        A.COD_EMPL NOT IN                           (SELECT B.COD_EMPL FROM NM_EMPGT B "
        "                   WHERE B.COD_EMPR = :CODEMP1) ");
}

} // namespace SentenciasNmCtpli

namespace {

SClientDataSet* Dataset(QObject* pOwner, const char* pNombre, const char* pProveedor)
{
    // The owner deletes the dataset, so the pointers kept in the data module are never deleted by
    // hand. Audit fields start off; a dataset that needs them turns them on afterwards, as
    // QryGnEmpre does.
    auto* d = new SClientDataSet(pOwner);
    d->SetName(QString::fromLatin1(pNombre));
    d->SetProviderName(QString::fromLatin1(pProveedor));
    d->SetCompany(0);
    d->SetSAuditFields(false);
    return d;
}

void Parametro(SClientDataSet* pDataset, const char* pNombre, TFieldType pTipo)
{
    const QString nombre = QString::fromLatin1(pNombre);
    zafiro::data::TParam* p = pDataset->Params().FindParam(nombre);
    // Looks the parameter up first and creates it only when missing, so that a name already
    // present in the dataset is not added a second time.
    if (!p)
        p = &pDataset->Params().CreateParam(pTipo, nombre, TParamType::ptInput);
    // Set on both paths: a parameter that was found may carry another type or direction than the
    // one asked for.
    p->SetDataType(pTipo);
    p->SetParamType(TParamType::ptInput);
}

} // namespace

TDtmNmCtpli::TDtmNmCtpli(QObject* pOwner) : QObject(pOwner)
{
    setObjectName(QStringLiteral("DtmNmCtpli"));

    QryNmCtrre = Dataset(this, "QryNmCtrre", "DtsPNmCtrre");
    QryNmCtrre->SetCommandText(SentenciasNmCtpli::Diseno());
    Parametro(QryNmCtrre, "FECINIC", TFieldType::ftDateTime);
    Parametro(QryNmCtrre, "FECFINA", TFieldType::ftDateTime);
    // Names and order follow the select list of the statements. A column added to or removed from
    // one statement has to change in the other two and here as well.
    QryNmCtrre->CamposPersistentes() = {
        {QStringLiteral("NUM_CARN"), TFieldType::ftString, 20, QStringLiteral("N.Carnet")},
        {QStringLiteral("COD_EMPL"), TFieldType::ftFloat, 0, QStringLiteral("Identificación")},
        {QStringLiteral("NRO_CONT"), TFieldType::ftString, 12, QStringLiteral("Contrato")},
        {QStringLiteral("APE_EMPL"), TFieldType::ftString, 40, QStringLiteral("Apellidos")},
        {QStringLiteral("NOM_EMPL"), TFieldType::ftString, 40, QStringLiteral("Nombres")},
        {QStringLiteral("COD_INTE"), TFieldType::ftString, 20, QStringLiteral("Código Interno")},
        {QStringLiteral("COD_CCOS"), TFieldType::ftSmallint, 0, QStringLiteral("Centro Costo")},
        {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint, 0, QString()},
        {QStringLiteral("COD_GRUT"), TFieldType::ftSmallint, 0, QStringLiteral("Grupo Trabajo")},
    };

    QryGnEmpre = Dataset(this, "QryGnEmpre", "DtsGnEmpre");
    QryGnEmpre->SetSAuditFields(true);
    Parametro(QryGnEmpre, "PSM_COD_EMPR", TFieldType::ftSmallint);
    // COD_EMPR alone carries the key flag, so it is the column that identifies a company row.
    const zafiro::data::TProviderFlags clave = TProviderFlag::pfInUpdate | TProviderFlag::pfInWhere | TProviderFlag::pfInKey;
    QryGnEmpre->CamposPersistentes() = {
        {QStringLiteral("COD_EMPR"), TFieldType::ftSmallint, 0, QString(), true, clave},
        {QStringLiteral("INI_EMPR"), TFieldType::ftFixedChar, 10, QString(), true},
        {QStringLiteral("NOM_EMPR"), TFieldType::ftFixedChar, 80, QString(), true},
        {QStringLiteral("BMP_REPO"), TFieldType::ftBlob, 0, QString()},
        {QStringLiteral("NIT_EMPR"), TFieldType::ftFloat, 0, QString(), true},
        {QStringLiteral("PAI_EMPR"), TFieldType::ftSmallint, 0, QString()},
    };
    // The field definitions are derived from the column list above, so the two cannot drift apart;
    // the loop has to come after the list is filled.
    for (const TCampoPersistente& c : QryGnEmpre->CamposPersistentes())
        QryGnEmpre->FieldDefs().Add(c.StNombre, c.Tipo, c.InTamano, c.BoRequerido);

    QrGnProgr = Dataset(this, "QrGnProgr", "DtsPGnProgr");
    Parametro(QrGnProgr, "PCODPROG", TFieldType::ftString);

    // Gets no statement or parameters here: GenerarSql gives it its text just before each use.
    QryTemporal = Dataset(this, "QryTemporal", "DtsPTemporal");

    QryCountGnDloge = Dataset(this, "QryCountGnDloge", "DtsPCountGnDloge");
    Parametro(QryCountGnDloge, "PSM_COD_EMPR", TFieldType::ftSmallint);
    Parametro(QryCountGnDloge, "PIN_RMT_LOGP", TFieldType::ftInteger);
    Parametro(QryCountGnDloge, "PST_COD_PROG", TFieldType::ftString);

    frxXLSXExport1.FileCache = true;
    frxXLSXExport1.ShowProgress = true;
    frxXLSXExport1.OverwritePrompt = false;
    frxXLSXExport1.DataOnly = false;
    frxXLSXExport1.ChunkSize = 0;
    frxXLSXExport1.PicturesAsPng = true;

    frxSimpleTextExport.FileCache = true;
    frxSimpleTextExport.ShowProgress = true;
    frxSimpleTextExport.OverwritePrompt = false;
    frxSimpleTextExport.DataOnly = false;
    frxSimpleTextExport.Frames = false;
    frxSimpleTextExport.EmptyLines = false;
    frxSimpleTextExport.OemCodePage = false;
    frxSimpleTextExport.DeleteEmptyColumns = true;

    frxPDFExport1.FileCache = true;
    frxPDFExport1.ShowProgress = true;
    frxPDFExport1.OverwritePrompt = false;
    frxPDFExport1.DataOnly = false;
    frxPDFExport1.PrintOptimized = false;
    frxPDFExport1.Outline = false;
    frxPDFExport1.Background = false;
    frxPDFExport1.HtmlTags = true;
    frxPDFExport1.Quality = 95;
    frxPDFExport1.Transparency = false;
    // Permissions and Viewer are filled by position, so a change in the order of their members
    // would silently move these values.
    frxPDFExport1.Permissions = {true, true, true, true};
    frxPDFExport1.Viewer = {true, true, true, false, false, false};
    frxPDFExport1.PdfA = false;

    // Called directly as the last step, when the datasets and export settings are complete.
    DataModuleCreate(this);
}

TDtmNmCtpli::~TDtmNmCtpli()
{
    DataModuleDestroy(this);
}

void TDtmNmCtpli::DataModuleCreate(QObject*)
{
    // Creates an empty list, so that the shift selection can be written through the pointer
    // without a null test. A second call would replace the list and lose the selection.
    gStrTurnos = std::make_unique<QStringList>();
}

void TDtmNmCtpli::DataModuleDestroy(QObject*)
{
    gStrTurnos.reset();
}

void TDtmNmCtpli::AsignarConexion(zafiro::suite::SDCOMConnection* pConexion)
{
    // The list is written out by hand: a dataset added to the module must be added here too, or it
    // gets no server.
    for (SClientDataSet* d : {QryNmCtrre, QryGnEmpre, QrGnProgr, QryTemporal, QryCountGnDloge})
        d->SetRemoteServer(pConexion);
}

zafiro::report::TExportSettings TDtmNmCtpli::ExportSettings() const
{
    // Matched by position: PDF, XLSX, text, which is not the order in which the members are
    // declared.
    return {frxPDFExport1, frxXLSXExport1, frxSimpleTextExport};
}
