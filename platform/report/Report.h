#pragma once
// TReport: a banded report over named datasets, prepared into pages on US Letter.
//
// Each page gets the page header at its top and the page footer at its foot; between
// them the master-data bands print one after the other, one row per record of their
// dataset. Rows grow with their text and, where the band allows it, continue on the
// next page. Texts resolve their bracketed expressions (ReportTypes.h) when placed.
//
// Variables: SetVariable declares a name with a default value; at print time the value
// is the default, then OnGetValue may replace it (it receives every variable name that a
// text asks for, declared or not, and leaves Value alone for names it does not know).
//
// Prepare discards the pages of an earlier preparation. ShowPreparedReport hands the
// pages to the preview handler (PreviewHandler.h): the preview window by default.
//
// Errors: what the datasets and OnGetValue raise reaches the caller of Prepare, and no
// pages are kept. Thread: the thread of the datasets.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace zafiro::data {
class TDataSet;
}

namespace zafiro::report {

class TReport : public QObject {
    Q_OBJECT
public:
    explicit TReport(QObject* pOwner = nullptr);
    ~TReport() override;

    TPageSetup& Page() { return FPage; }
    TReportBand& PageHeader() { return FPageHeader; }
    TReportBand& PageFooter() { return FPageFooter; }
    // A master-data band printed after those added before it.
    TReportBand& AddDataBand(const QString& pStName, const QString& pStDataSetName);
    std::vector<TReportBand>& DataBands() { return FDataBands; }

    // Binds a report dataset name to a dataset (not owned; forgotten when destroyed).
    // nullptr unbinds it.
    void SetDataSet(const QString& pStName, data::TDataSet* pDataSet);
    data::TDataSet* DataSet(const QString& pStName) const;

    void SetVariable(const QString& pStName, const core::Variant& pValue);
    std::function<void(const QString& VarName, core::Variant& Value)> OnGetValue;

    // The date and time the pages show; 0 (the default) takes Now() at each Prepare.
    void SetPrintDateTime(core::TDateTime pDtValue) { FDtImpresion = pDtValue; }

    // Lays out every page anew and keeps the result.
    std::shared_ptr<const TPreparedReport> Prepare();
    // The pages of the last Prepare; nullptr before one succeeded.
    std::shared_ptr<const TPreparedReport> Prepared() const { return FPrepared; }
    // Prepare, then ShowPreparedReport.
    void ShowReport();
    // Hands the last prepared pages to the preview handler; nothing when none.
    void ShowPreparedReport();

    // The value of variable pStName as a text would print it.
    core::Variant VariableValue(const QString& pStName) const;

private:
    friend class TReportEngine;
    TPageSetup FPage;
    TReportBand FPageHeader;
    TReportBand FPageFooter;
    std::vector<TReportBand> FDataBands;
    std::map<QString, QPointer<data::TDataSet>> FDataSets;
    std::map<QString, core::Variant> FVariables;
    core::TDateTime FDtImpresion = 0;
    std::shared_ptr<const TPreparedReport> FPrepared;
};

} // namespace zafiro::report
