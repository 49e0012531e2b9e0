#pragma once
// A dialog service that shows nothing: it records every box and message and answers from
// a queue, so that nothing can block on a modal box (tests, batch mode).
//
// Answers: the queued ones in order; when the queue is empty, each box gets its default
// (first) button. An observer, when set, sees every entry as it is recorded (batch mode
// prints them).
// Thread: user-interface thread only.
#include "platform/ui/DialogService.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace zafiro::ui {

struct TDialogEntry {
    bool BoMessageBox = true; // false: a ShowMessage
    QString StCaption;
    QString StText;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
    TMsgResult Answer = TMsgResult::Ok;
};

class TDialogRecorder : public IDialogService {
public:
    using TObserver = std::function<void(const TDialogEntry&)>;

    TMsgResult MessageBox(const QString& pStText, const QString& pStCaption, TMsgIcon pIcon,
                          TMsgButtons pButtons) override;
    void ShowMessage(const QString& pStText) override;

    void QueueAnswer(TMsgResult pAnswer) { FAnswers.push_back(pAnswer); }
    void SetObserver(TObserver pObserver) { FObserver = std::move(pObserver); }
    const std::vector<TDialogEntry>& Entries() const { return FEntries; }
    int Count() const { return int(FEntries.size()); }
    void Clear() { FEntries.clear(); }

private:
    void Record(TDialogEntry pEntry);

    std::deque<TMsgResult> FAnswers;
    std::vector<TDialogEntry> FEntries;
    TObserver FObserver;
};

// Installs a new recorder for the guard's lifetime: the usual way tests answer dialogs.
class TRecordingDialogs {
public:
    TRecordingDialogs();
    TDialogRecorder& operator*() const { return *FRecorder; }
    TDialogRecorder* operator->() const { return FRecorder; }

private:
    TDialogRecorder* FRecorder;
    TDialogServiceGuard FGuard;
};

} // namespace zafiro::ui
