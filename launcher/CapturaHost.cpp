#include "launcher/CapturaHost.h"

#include "contracts/QbeConsulta.h"
#include "platform/ui/ProcessMessages.h"

#include <QApplication>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

void Tamano(QWidget* pForma)
{
    pForma->resize(1366, 730);
}

} // namespace

bool GuardarCaptura(QWidget* pForma, const QString& pStArchivo)
{
    Tamano(pForma);
    zafiro::ui::ProcessMessagesWaiting(200);
    const bool guardada = pForma->grab().save(pStArchivo, "PNG");
    QTextStream(guardada ? stdout : stderr) << (guardada ? "Imagen guardada en " : "No se pudo guardar la imagen en ") << pStArchivo
                                           << '\n';
    return guardada;
}

void ProgramarCaptura(QWidget* pForma, const QString& pStArchivo)
{
    Tamano(pForma);
    QTimer::singleShot(200, pForma, [pForma, pStArchivo] {
        {
            // No person answers the conditions dialog here: the list is all employees.
            zafiro::suite::TDialogoQbeGuard todos([](zafiro::suite::TQbeCondiciones&, QWidget*) { return true; });
            if (auto* qbe = pForma->findChild<QPushButton*>(QStringLiteral("ZFDBQbe1")))
                qbe->click();
        }
        QApplication::exit(GuardarCaptura(pForma, pStArchivo) ? 0 : 1);
    });
}
