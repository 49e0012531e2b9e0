/*
 * Fills the window through its query button, saves a picture of it and ends the event loop with 0
 * when the file was saved or 1 when it was not.
 */
#include "launcher/CapturaHost.h"

#include "contracts/QbeConsulta.h"
#include "platform/ui/ProcessMessages.h"

#include <QApplication>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

void ProgramarCaptura(QWidget* pForma, const QString& pStArchivo)
{
    pForma->resize(1366, 730);
    // With pForma as the context object the call is dropped if the window dies first, so the
    // captured pointer is still valid when it runs.
    QTimer::singleShot(200, pForma, [pForma, pStArchivo] {
        {
            // No person answers the conditions dialog here: the list is all employees.
            zafiro::suite::TDialogoQbeGuard todos([](zafiro::suite::TQbeCondiciones&, QWidget*) { return true; });
            if (auto* qbe = pForma->findChild<QPushButton*>(QStringLiteral("ZFDBQbe1")))
                qbe->click();
        }
        // Gives pending events time to be handled before grab() takes the picture.
        zafiro::ui::ProcessMessagesWaiting(200);
        const bool guardada = pForma->grab().save(pStArchivo, "PNG");
        QTextStream(guardada ? stdout : stderr) << (guardada ? "Imagen guardada en " : "No se pudo guardar la imagen en ")
                                               << pStArchivo << '\n';
        QApplication::exit(guardada ? 0 : 1);
    });
}
