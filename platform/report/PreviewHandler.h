#pragma once
// Where a prepared report goes when a report is shown: the preview window by default.
//
// Tests and batch mode replace the handler to receive the prepared report instead of a
// window (TScopedPreviewHandler restores the previous one at scope end). The handler is
// called on the user-interface thread, inside TReport::ShowPreparedReport, and the
// caller of ShowReport resumes when it returns: the default handler returns when the
// user closes the window.
#include "platform/report/PreparedReport.h"

#include <functional>
#include <memory>

namespace zafiro::report {

using TPreviewHandler = std::function<void(std::shared_ptr<const TPreparedReport> pReport)>;

// Installs pHandler and returns the one it replaces (empty for the default window). An
// empty handler restores the window.
TPreviewHandler SetPreviewHandler(TPreviewHandler pHandler);
// Hands pReport to the handler in force.
void ShowPreview(std::shared_ptr<const TPreparedReport> pReport);
// The default: a modal preview window (ReportPreview.h) on pReport.
void ShowPreviewWindow(std::shared_ptr<const TPreparedReport> pReport);

class TScopedPreviewHandler {
public:
    explicit TScopedPreviewHandler(TPreviewHandler pHandler) : FAnterior(SetPreviewHandler(std::move(pHandler))) {}
    ~TScopedPreviewHandler() { SetPreviewHandler(std::move(FAnterior)); }
    TScopedPreviewHandler(const TScopedPreviewHandler&) = delete;
    TScopedPreviewHandler& operator=(const TScopedPreviewHandler&) = delete;

private:
    TPreviewHandler FAnterior;
};

} // namespace zafiro::report
