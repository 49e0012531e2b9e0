#include "platform/ui/DialogService.h"

#include "platform/ui/Application.h"
#include "platform/ui/FramePacer.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace zafiro::ui {

namespace {

// Does not own the handler; the guard that installed it does.
IDialogService* gInstalled = nullptr;

QMessageBox::Icon QtIcon(TMsgIcon pIcon)
{
    switch (pIcon) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Warning: return QMessageBox::Warning;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::Question: return QMessageBox::Question;
    case TMsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The order matters: the first entry becomes the default button and the result of DefaultAnswer.
std::vector<TMsgResult> Answers(TMsgButtons pButtons)
{
    switch (pButtons) {
    case TMsgButtons::Ok: return {TMsgResult::Ok};
    case TMsgButtons::OkCancel: return {TMsgResult::Ok, TMsgResult::Cancel};
    case TMsgButtons::YesNo: return {TMsgResult::Yes, TMsgResult::No};
    case TMsgButtons::YesNoCancel: return {TMsgResult::Yes, TMsgResult::No, TMsgResult::Cancel};
    case TMsgButtons::RetryCancel: return {TMsgResult::Retry, TMsgResult::Cancel};
    case TMsgButtons::AbortRetryIgnore: return {TMsgResult::Abort, TMsgResult::Retry, TMsgResult::Ignore};
    }
    // Reached only by a value outside the enumeration; callers use front(), so the list must not
    // be empty.
    return {TMsgResult::Ok};
}

QMessageBox::ButtonRole Role(TMsgResult pResult)
{
    switch (pResult) {
    case TMsgResult::Ok: case TMsgResult::Yes: case TMsgResult::Retry: return QMessageBox::AcceptRole;
    case TMsgResult::No: return QMessageBox::NoRole;
    case TMsgResult::Ignore: return QMessageBox::ActionRole;
    case TMsgResult::Cancel: case TMsgResult::Abort: return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

// Room in the title bar for the window manager's icon and buttons, besides the caption.
constexpr int kBotonesDelTitulo = 110;

// A short text gives a box narrower than its caption, which the window manager then cuts
// ("Preliquidac... e Tiempos"): the box is made at least as wide as its caption.
void AnchoParaElTitulo(QMessageBox& pCaja)
{
    QFont negrita = pCaja.font();
    negrita.setBold(true);
    const int ancho = QFontMetrics(negrita).horizontalAdvance(pCaja.windowTitle()) + kBotonesDelTitulo;
    if (auto* rejilla = qobject_cast<QGridLayout*>(pCaja.layout()))
        rejilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), rejilla->rowCount(), 0, 1,
                         rejilla->columnCount());
}

} // namespace

QString ResultText(TMsgResult pResult)
{
    switch (pResult) {
    case TMsgResult::Ok: return QStringLiteral("Aceptar");
    case TMsgResult::Cancel: return QStringLiteral("Cancelar");
    case TMsgResult::Yes: return QStringLiteral("Sí");
    case TMsgResult::No: return QStringLiteral("No");
    case TMsgResult::Retry: return QStringLiteral("Reintentar");
    case TMsgResult::Abort: return QStringLiteral("Anular");
    case TMsgResult::Ignore: return QStringLiteral("Omitir");
    }
    return {};
}

TMsgResult DefaultAnswer(TMsgButtons pButtons)
{
    return Answers(pButtons).front();
}

// Cancel wins when it is offered. YesNo gives No, AbortRetryIgnore gives Abort, and a lone Ok
// gives Ok.
TMsgResult CancelAnswer(TMsgButtons pButtons)
{
    const auto respuestas = Answers(pButtons);
    for (TMsgResult r : respuestas)
        if (r == TMsgResult::Cancel)
            return r;
    if (pButtons == TMsgButtons::YesNo)
        return TMsgResult::No;
    if (pButtons == TMsgButtons::AbortRetryIgnore)
        return TMsgResult::Abort;
    return respuestas.front();
}

TMsgResult TQtDialogService::MessageBox(const QString& pStText, const QString& pStCaption, TMsgIcon pIcon,
                                        TMsgButtons pButtons)
{
    QMessageBox caja(QtIcon(pIcon), pStCaption, pStText, QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, TMsgResult>> botones;
    for (TMsgResult r : Answers(pButtons)) {
        QPushButton* b = caja.addButton(ResultText(r), Role(r));
        botones.emplace_back(b, r);
    }
    AnchoParaElTitulo(caja);
    caja.setDefaultButton(static_cast<QPushButton*>(botones.front().first));
    for (const auto& [b, r] : botones)
        if (r == CancelAnswer(pButtons))
            caja.setEscapeButton(b);
    caja.exec();
    for (const auto& [b, r] : botones)
        if (caja.clickedButton() == b)
            return r;
    return CancelAnswer(pButtons);
}

void TQtDialogService::ShowMessage(const QString& pStText)
{
    const QString titulo = TApplication::Instance() ? TApplication::Instance()->Title() : QString();
    MessageBox(pStText, titulo, TMsgIcon::None, TMsgButtons::Ok);
}

IDialogService& DialogService()
{
    // Whatever box comes next shows over the latest state of the paced windows.
    TFramePacer::FlushAll();
    static TQtDialogService gQt;
    return gInstalled ? *gInstalled : gQt;
}

// FPrevious takes the old handler before the body replaces it. A null service brings the Qt
// dialogs back into force for the guard's lifetime.
TDialogServiceGuard::TDialogServiceGuard(std::unique_ptr<IDialogService> pService)
    : FService(std::move(pService)), FPrevious(gInstalled)
{
    gInstalled = FService.get();
}

TDialogServiceGuard::~TDialogServiceGuard()
{
    // Runs before FService is destroyed, so gInstalled is not left pointing at the dead handler.
    gInstalled = FPrevious;
}

} // namespace zafiro::ui
