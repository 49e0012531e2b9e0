// The run and the two buttons that follow it: the progress refresh and the error report.
#include "process/UNmCtpli.h"

#include "platform/ui/DialogService.h"

void TFrmNmCtpli::Liquidar()
{
    // The run arrives with the worker threads; until then Accept says so plainly.
    zafiro::ui::DialogService().MessageBox(QStringLiteral("La liquidación todavía no está disponible en esta versión."),
                                           QString::fromUtf16(kTituloNmCtpli), zafiro::ui::TMsgIcon::Information,
                                           zafiro::ui::TMsgButtons::Ok);
}

void TFrmNmCtpli::BitBtnActualizarClick()
{
    // The process-state tracker plugs in here.
}

void TFrmNmCtpli::BitBtnErroresClick()
{
    // The error report plugs in here.
}
