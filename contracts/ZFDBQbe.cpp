#include "contracts/ZFDBQbe.h"

#include "platform/ui/ConnectHandler.h"

namespace zafiro::suite {

TZFDBQbe::TZFDBQbe(QWidget* pParent) : QPushButton(pParent), FConsulta(new TQbeConsulta(this))
{
    // Alt+C is the base form's "&Cancelar": a shared key would only move the focus.
    setText(QStringLiteral("C&onsultar"));
    setToolTip(QStringLiteral("Consulta por Ejemplo"));
    ui::ConnectHandler(this, &QPushButton::clicked, this, &TZFDBQbe::Click);
}

TZFDBQbe::~TZFDBQbe() = default;

void TZFDBQbe::Click()
{
    FConsulta->Preguntar(window());
}

} // namespace zafiro::suite
