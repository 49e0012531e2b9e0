/*
 * Routes a prepared report to a replaceable handler, or to the modal preview window when none is
 * installed. One process-wide slot holds the handler, and replacing it hands back the previous one
 * so that a caller can restore it.
 */
#include "platform/report/PreviewHandler.h"

#include "platform/report/ReportPreview.h"

namespace zafiro::report {

namespace {

TPreviewHandler& Manejador()
{
    // A local static is constructed on first use, so the order of static initialisation across
    // files does not matter.
    static TPreviewHandler gManejador;
    return gManejador;
}

} // namespace

TPreviewHandler SetPreviewHandler(TPreviewHandler pHandler)
{
    TPreviewHandler anterior = std::move(Manejador());
    Manejador() = std::move(pHandler);
    return anterior;
}

void ShowPreview(std::shared_ptr<const TPreparedReport> pReport)
{
    // A copy: the handler may install another one while it runs.
    if (const TPreviewHandler manejador = Manejador())
        manejador(std::move(pReport));
    else
        ShowPreviewWindow(std::move(pReport));
}

void ShowPreviewWindow(std::shared_ptr<const TPreparedReport> pReport)
{
    TReportPreview ventana(std::move(pReport));
    // Blocks until the window closes; the window holds its share of the report meanwhile.
    ventana.exec();
}

} // namespace zafiro::report
