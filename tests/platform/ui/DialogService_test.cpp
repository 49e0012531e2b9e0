#include "platform/ui/DialogRecorder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zafiro::ui;

TEST(TDialogRecorder, AnswersFromItsQueueThenWithTheDefaultButton)
{
    TRecordingDialogs dialogos;
    // One queued answer for two questions: the first box takes No, the second finds the queue
    // empty and gets Yes, the default of YesNo.
    dialogos->QueueAnswer(TMsgResult::No);
    EXPECT_EQ(DialogService().MessageBox("¿Seguir?", "Preliquidación de Tiempos", TMsgIcon::Question, TMsgButtons::YesNo),
              TMsgResult::No);
    EXPECT_EQ(DialogService().MessageBox("¿Otra vez?", "Preliquidación de Tiempos", TMsgIcon::Question,
                                         TMsgButtons::YesNo),
              TMsgResult::Yes);
    DialogService().ShowMessage("Listo");
    ASSERT_EQ(dialogos->Count(), 3);
    const TDialogEntry& e = dialogos->Entries()[0];
    EXPECT_TRUE(e.BoMessageBox);
    EXPECT_EQ(e.StCaption, "Preliquidación de Tiempos");
    EXPECT_EQ(e.StText, "¿Seguir?");
    EXPECT_EQ(e.Icon, TMsgIcon::Question);
    EXPECT_EQ(e.Answer, TMsgResult::No);
    EXPECT_FALSE(dialogos->Entries()[2].BoMessageBox);
}

TEST(TDialogRecorder, GuardsNestAndRestoreTheServiceBefore)
{
    TRecordingDialogs exterior;
    {
        TRecordingDialogs interior;
        DialogService().ShowMessage("adentro");
        EXPECT_EQ(interior->Count(), 1);
    }
    DialogService().ShowMessage("afuera");
    // Only "afuera" is here: the inner guard kept its message to itself and did not pass it on.
    ASSERT_EQ(exterior->Count(), 1);
    EXPECT_EQ(exterior->Entries()[0].StText, "afuera");
}

TEST(TDialogRecorder, TellsItsObserverOfEveryEntry)
{
    TRecordingDialogs dialogos;
    QStringList vistos;
    // The lambda holds vistos by reference, and the list is declared after the guard; no dialog
    // may be raised once the list is gone.
    dialogos->SetObserver([&](const TDialogEntry& e) { vistos << e.StCaption + ": " + e.StText; });
    DialogService().MessageBox("Proceso terminado Exitosamente.", "Preliquidación de Tiempos", TMsgIcon::Information,
                               TMsgButtons::Ok);
    EXPECT_EQ(vistos, QStringList{"Preliquidación de Tiempos: Proceso terminado Exitosamente."});
}

TEST(DialogAnswers, DefaultAndCancelPerButtonSet)
{
    struct TCaso {
        TMsgButtons Botones;
        TMsgResult Defecto;
        TMsgResult Cancelar;
    };
    // Cancelling gives Cancel where that button exists. The other sets need a choice of their own:
    // Ok for a lone Ok, No for YesNo, Abort for AbortRetryIgnore.
    const TCaso casos[] = {
        {TMsgButtons::Ok, TMsgResult::Ok, TMsgResult::Ok},
        {TMsgButtons::OkCancel, TMsgResult::Ok, TMsgResult::Cancel},
        {TMsgButtons::YesNo, TMsgResult::Yes, TMsgResult::No},
        {TMsgButtons::YesNoCancel, TMsgResult::Yes, TMsgResult::Cancel},
        {TMsgButtons::RetryCancel, TMsgResult::Retry, TMsgResult::Cancel},
        {TMsgButtons::AbortRetryIgnore, TMsgResult::Abort, TMsgResult::Abort},
    };
    for (const TCaso& c : casos) {
        EXPECT_EQ(DefaultAnswer(c.Botones), c.Defecto) << int(c.Botones);
        EXPECT_EQ(CancelAnswer(c.Botones), c.Cancelar) << int(c.Botones);
    }
}

// A short text must not leave the caption wider than the box: window managers cut it.
TEST(TQtDialogService, TheBoxIsWiderThanItsCaption)
{
    TQtDialogService qt;
    int ancho = 0;
    int titulo = 0;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            if (!caja || !caja->isVisible())
                continue;
            ancho = caja->width();
            QFont negrita = caja->font();
            negrita.setBold(true);
            titulo = QFontMetrics(negrita).horizontalAdvance(caja->windowTitle());
            caja->defaultButton()->click();
        }
    });
    vigia.start(10);
    EXPECT_EQ(qt.MessageBox("Listo.", "Preliquidación de Tiempos", TMsgIcon::Information, TMsgButtons::Ok), TMsgResult::Ok);
    EXPECT_GE(ancho, titulo + 100);
}
