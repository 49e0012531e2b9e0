/*
 * Shows a fixed F1 hint in the placeholder colour and works out the topic on request.
 */
#include "contracts/ZInfoAyuda.h"

namespace zafiro::suite {

TZInfoAyuda::TZInfoAyuda(QWidget* pParent) : QLabel(pParent)
{
    setText(QStringLiteral("Ayuda: F1"));
    setForegroundRole(QPalette::PlaceholderText);
}

TZInfoAyuda::~TZInfoAyuda() = default;

// The caption is read at each call, so a retitled window is followed.
QString TZInfoAyuda::Tema() const
{
    return FStTema.isEmpty() && window() ? window()->windowTitle() : FStTema;
}

void TZInfoAyuda::SetTema(const QString& pStTema)
{
    FStTema = pStTema;
    setToolTip(pStTema);
}

} // namespace zafiro::suite
