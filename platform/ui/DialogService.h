#pragma once
// The dialog service: every message box and simple message of the module goes through the
// one handler installed here, so that tests and batch mode can answer without a person.
//
// The default handler shows Qt dialogs (TQtDialogService). InstallDialogService replaces
// it for as long as the returned guard lives (tests, batch mode: TDialogRecorder).
// Thread: user-interface thread only.
#include <QString>
#include <memory>

namespace zafiro::ui {

enum class TMsgIcon { None, Information, Warning, Error, Question };

// The buttons a box offers; the first one is the default.
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// What the user answered.
enum class TMsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // A modal box with a caption, a text, an icon and buttons; the button pressed. Closing
    // the box without a button counts as its cancel answer (or Ok when it has none).
    virtual TMsgResult MessageBox(const QString& pStText, const QString& pStCaption, TMsgIcon pIcon,
                                  TMsgButtons pButtons) = 0;
    // A plain message with an OK button, under the application's title.
    virtual void ShowMessage(const QString& pStText) = 0;
};

// The Qt implementation: QMessageBox, parented to the active window.
class TQtDialogService : public IDialogService {
public:
    TMsgResult MessageBox(const QString& pStText, const QString& pStCaption, TMsgIcon pIcon,
                          TMsgButtons pButtons) override;
    void ShowMessage(const QString& pStText) override;
};

// The handler in force: the installed one, else a process-wide TQtDialogService. Paints
// first what paced windows hold back (FramePacer.h), so a box shows over the latest state.
IDialogService& DialogService();

// Keeps a handler installed; the one it replaced comes back when the guard goes (guards
// must be released in the reverse order of their installation).
class TDialogServiceGuard {
public:
    explicit TDialogServiceGuard(std::unique_ptr<IDialogService> pService);
    ~TDialogServiceGuard();
    TDialogServiceGuard(const TDialogServiceGuard&) = delete;
    TDialogServiceGuard& operator=(const TDialogServiceGuard&) = delete;
    IDialogService& Service() const { return *FService; }

private:
    std::unique_ptr<IDialogService> FService;
    IDialogService* FPrevious;
};

// The answer that a box gives when it is dismissed without choosing (Escape, close).
TMsgResult CancelAnswer(TMsgButtons pButtons);
// The box's first (default) button.
TMsgResult DefaultAnswer(TMsgButtons pButtons);
// "Aceptar", "Cancelar", "Sí"… for logs and batch output.
QString ResultText(TMsgResult pResult);

} // namespace zafiro::ui
