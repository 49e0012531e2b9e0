#include "platform/ui/ProcessMessages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace zafiro::ui {

void ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessagesWaiting(int pInMaxWaitMs)
{
    ProcessMessages();
    QAbstractEventDispatcher* despachador = QAbstractEventDispatcher::instance();
    if (!despachador || pInMaxWaitMs <= 0)
        return;
    // The timer bounds the wait: the dispatcher returns at the first event, this one at worst.
    QTimer tope;
    tope.setSingleShot(true);
    tope.start(pInMaxWaitMs);
    despachador->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ProcessMessages();
}

} // namespace zafiro::ui
