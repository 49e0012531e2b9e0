/*
 * Turns a click into a date by calling a chooser function, and keeps the answer both as date and
 * as text. The chooser is shared by all buttons: the one installed through SetSelector, or the
 * Calendario dialog when that is empty. A cancelled choice resets only the text; the date stays,
 * and the next calendar starts from it.
 */
#include "contracts/ZfFecha.h"

#include "platform/ui/ConnectHandler.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace zafiro::suite {

namespace {

// Built on first use, so it is ready even for a call made during static initialisation. Returned
// by reference because SetSelector replaces it in place.
TZfFecha::TSelector& SelectorInstalado()
{
    static TZfFecha::TSelector selector;
    return selector;
}

// Blocks until the dialog closes. Cancelling or closing the window gives no date, which Elegir
// tells apart from a chosen one.
std::optional<core::TDateTime> Calendario(core::TDateTime pDtInicial, QWidget* pPadre)
{
    QDialog dialogo(pPadre);
    dialogo.setObjectName(QStringLiteral("FrmCalendario"));
    dialogo.setWindowTitle(QStringLiteral("Fecha"));
    auto* raiz = new QVBoxLayout(&dialogo);
    auto* calendario = new QCalendarWidget(&dialogo);
    calendario->setGridVisible(true);
    calendario->setSelectedDate(core::ToQDate(pDtInicial));
    raiz->addWidget(calendario);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    raiz->addWidget(botones);
    QObject::connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    // A double click or Enter on a day accepts at once, without the button.
    QObject::connect(calendario, &QCalendarWidget::activated, &dialogo, &QDialog::accept);
    if (dialogo.exec() != QDialog::Accepted)
        return std::nullopt;
    return core::FromQDate(calendario->selectedDate());
}

} // namespace

TZfFecha::TZfFecha(QWidget* pParent) : QToolButton(pParent), FStTexto(QString::fromUtf16(kFechaDesconocida))
{
    setText(QStringLiteral("..."));
    setToolTip(QStringLiteral("Fecha"));
    setFocusPolicy(Qt::TabFocus);
    ui::ConnectHandler(this, &QToolButton::clicked, this, &TZfFecha::Elegir);
}

TZfFecha::~TZfFecha() = default;

// Returns a copy, so a chooser that is replaced while it runs stays alive until its call ends.
TZfFecha::TSelector TZfFecha::Selector()
{
    return SelectorInstalado() ? SelectorInstalado() : TSelector(&Calendario);
}

// Hands back the former chooser so the caller can restore it; an empty argument brings the
// calendar back.
TZfFecha::TSelector TZfFecha::SetSelector(TSelector pSelector)
{
    TSelector anterior = std::move(SelectorInstalado());
    SelectorInstalado() = std::move(pSelector);
    return anterior;
}

void TZfFecha::Elegir()
{
    // Zero, the initial value, means unset, so only a positive date is used as the start.
    const core::TDateTime inicial = double(FDtFecha) > 0 ? FDtFecha : core::Date();
    const std::optional<core::TDateTime> elegida = Selector()(inicial, window());
    if (elegida) {
        FDtFecha = *elegida;
        FStTexto = core::DateToStr(*elegida);
    } else {
        FStTexto = QString::fromUtf16(kFechaDesconocida);
    }
    // Sent after a cancel too, once the text is set, so a handler must look at Texto() to tell the
    // cases apart.
    Q_EMIT Click();
}

} // namespace zafiro::suite
