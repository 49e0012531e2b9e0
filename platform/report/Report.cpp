/*
 * Holds the definition of a report and turns it into pages on demand. Prepare runs a TReportEngine
 * over this object and keeps the page set it returns; ShowPreparedReport passes that same set to
 * the preview. The engine reads bindings and variables back while it lays out, so they must be set
 * before Prepare.
 */
#include "platform/report/Report.h"

#include "platform/data/DataSet.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/ReportEngine_p.h"

namespace zafiro::report {

bool OddLine(int pInLine)
{
    return pInLine % 2 != 0;
}

TReport::TReport(QObject* pOwner) : QObject(pOwner)
{
    FPageHeader.Name = QStringLiteral("PageHeader");
    FPageHeader.Kind = TBandKind::PageHeader;
    FPageFooter.Name = QStringLiteral("PageFooter");
    FPageFooter.Kind = TBandKind::PageFooter;
}

TReport::~TReport() = default;

TReportBand& TReport::AddDataBand(const QString& pStName, const QString& pStDataSetName)
{
    TReportBand banda;
    banda.Name = pStName;
    banda.Kind = TBandKind::MasterData;
    banda.DataSetName = pStDataSetName;
    FDataBands.push_back(std::move(banda));
    // The reference points into the vector, so adding another band may invalidate it: finish one
    // band before adding the next.
    return FDataBands.back();
}

void TReport::SetDataSet(const QString& pStName, data::TDataSet* pDataSet)
{
    if (pDataSet)
        FDataSets[pStName] = pDataSet;
    else
        FDataSets.erase(pStName);
}

data::TDataSet* TReport::DataSet(const QString& pStName) const
{
    const auto it = FDataSets.find(pStName);
    // The stored QPointer turns null with its dataset, so a destroyed dataset and an unknown name
    // both give nullptr.
    return it == FDataSets.end() ? nullptr : it->second.data();
}

void TReport::SetVariable(const QString& pStName, const core::Variant& pValue)
{
    FVariables[pStName] = pValue;
}

core::Variant TReport::VariableValue(const QString& pStName) const
{
    const auto it = FVariables.find(pStName);
    core::Variant valor = it == FVariables.end() ? core::Variant() : it->second;
    if (OnGetValue)
        OnGetValue(pStName, valor);
    return valor;
}

std::shared_ptr<const TPreparedReport> TReport::Prepare()
{
    // Dropped before the engine runs, so that an exception from Run cannot leave the earlier pages
    // in place.
    FPrepared.reset();
    const core::TDateTime momento = FDtImpresion != 0 ? FDtImpresion : core::Now();
    FPrepared = TReportEngine(*this, momento).Run();
    return FPrepared;
}

void TReport::ShowReport()
{
    Prepare();
    ShowPreparedReport();
}

void TReport::ShowPreparedReport()
{
    if (FPrepared)
        ShowPreview(FPrepared);
}

} // namespace zafiro::report
