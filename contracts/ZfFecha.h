#pragma once
// The suite's date-picker button. A click opens a calendar; afterwards Text() holds the
// chosen date in the workstation's short date format, or "Unknown" when the user chose
// nothing, and the Click signal fires for the form's handler.
//
// The calendar goes through a replaceable chooser (tests and batch mode answer without a
// person): it gets the date to start from and returns the chosen one, or nothing.
// Thread: user-interface thread only.
#include "contracts/GanchoGuard.h"
#include "platform/core/DateTime.h"

#include <QToolButton>
#include <functional>
#include <optional>

namespace zafiro::suite {

inline constexpr char16_t kFechaDesconocida[] = u"Unknown";

class TZfFecha : public QToolButton {
    Q_OBJECT
public:
    using TSelector = std::function<std::optional<core::TDateTime>(core::TDateTime pDtInicial, QWidget* pPadre)>;

    explicit TZfFecha(QWidget* pParent = nullptr);
    ~TZfFecha() override;

    // The chosen date as text, or "Unknown".
    const QString& Texto() const { return FStTexto; }
    // The date the calendar starts from (today while unset).
    core::TDateTime Fecha() const { return FDtFecha; }
    void SetFecha(core::TDateTime pDtFecha) { FDtFecha = pDtFecha; }

    // Opens the calendar, sets Texto and emits Click.
    void Elegir();

    // The chooser in force: the installed one, else the Qt calendar dialog.
    static TSelector Selector();
    static TSelector SetSelector(TSelector pSelector);

Q_SIGNALS:
    void Click();

private:
    QString FStTexto;
    core::TDateTime FDtFecha{0.0};
};

// Installs a chooser for the guard's lifetime.
using TSelectorFechaGuard = TGanchoGuard<TZfFecha::TSelector, &TZfFecha::SetSelector>;

} // namespace zafiro::suite
