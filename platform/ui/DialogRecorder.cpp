/*
 * Stands in for real dialogs by storing each request with its answer and then telling the
 * observer.
 */
#include "platform/ui/DialogRecorder.h"

#include "platform/ui/Application.h"

namespace zafiro::ui {

TMsgResult TDialogRecorder::MessageBox(const QString& pStText, const QString& pStCaption, TMsgIcon pIcon,
                                       TMsgButtons pButtons)
{
    TMsgResult respuesta = DefaultAnswer(pButtons);
    // A queued answer is used as it is, even when the box has no such button.
    if (!FAnswers.empty()) {
        respuesta = FAnswers.front();
        FAnswers.pop_front();
    }
    Record({true, pStCaption, pStText, pIcon, pButtons, respuesta});
    return respuesta;
}

void TDialogRecorder::ShowMessage(const QString& pStText)
{
    // Instance() is used because Application() would create an object just for a title.
    const QString titulo = TApplication::Instance() ? TApplication::Instance()->Title() : QString();
    Record({false, titulo, pStText, TMsgIcon::None, TMsgButtons::Ok, TMsgResult::Ok});
}

void TDialogRecorder::Record(TDialogEntry pEntry)
{
    FEntries.push_back(std::move(pEntry));
    if (FObserver)
        FObserver(FEntries.back());
}

namespace {
std::unique_ptr<IDialogService> NewRecorder(TDialogRecorder*& pOut)
{
    auto r = std::make_unique<TDialogRecorder>();
    pOut = r.get();
    return r;
}
} // namespace

// FRecorder is declared before FGuard, so it is set to null first and NewRecorder then fills it.
TRecordingDialogs::TRecordingDialogs() : FRecorder(nullptr), FGuard(NewRecorder(FRecorder)) {}

} // namespace zafiro::ui
