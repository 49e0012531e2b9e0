/*
 * Checks that handlers attached through ConnectHandler, and actions run by RunProtected, turn an
 * exception into one recorded dialog instead of letting it escape into Qt's event code. Real
 * widgets emit the signals synchronously, so the effects can be read right after click() or
 * setText(). The connection must also pass arguments and end with its receiver.
 */
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/DialogRecorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zafiro::ui;

namespace {

class TFormaPrueba : public QWidget {
public:
    TFormaPrueba()
    {
        FBoton = new QPushButton(this);
        FBoton->setObjectName(QStringLiteral("BitBtnAcepta"));
        ConnectHandler(FBoton, &QPushButton::clicked, this, &TFormaPrueba::BitBtnAceptaClick);
    }
    void BitBtnAceptaClick()
    {
        ++FInClics;
        // Thrown after the count goes up, so the number of clicks and the number of messages can
        // be compared.
        throw zafiro::core::Exception(QStringLiteral("Formato de Fecha Inicial No Válido"));
    }
    QPushButton* FBoton;
    int FInClics = 0;
};

} // namespace

TEST(ConnectHandler, AThrowingHandlerGivesExactlyOneMessageAndTheLoopGoesOn)
{
    TRecordingDialogs dialogos;
    TFormaPrueba forma;
    forma.findChild<QPushButton*>(QStringLiteral("BitBtnAcepta"))->click();
    ASSERT_EQ(dialogos->Count(), 1);
    EXPECT_EQ(dialogos->Entries()[0].StText, QStringLiteral("Formato de Fecha Inicial No Válido"));
    EXPECT_EQ(dialogos->Entries()[0].Icon, TMsgIcon::Error);
    forma.FBoton->click();
    // The second click arrives, so the first exception did not break the connection.
    EXPECT_EQ(forma.FInClics, 2);
    EXPECT_EQ(dialogos->Count(), 2);
}

TEST(ConnectHandler, PassesTheSignalsArgumentsWhenTheHandlerTakesThem)
{
    TRecordingDialogs dialogos;
    QLineEdit edit;
    QString visto;
    ConnectHandler(&edit, &QLineEdit::textChanged, &edit, [&](const QString& t) { visto = t; });
    edit.setText(QStringLiteral("31/01/2026"));
    EXPECT_EQ(visto, QStringLiteral("31/01/2026"));
    EXPECT_EQ(dialogos->Count(), 0);
}

TEST(ConnectHandler, EndsWithItsReceiver)
{
    TRecordingDialogs dialogos;
    QPushButton boton;
    int llamadas = 0;
    {
        QObject receptor;
        ConnectHandler(&boton, &QPushButton::clicked, &receptor, [&] { ++llamadas; });
        boton.click();
    }
    // The receiver died with its scope while the button lives on, so this click must reach nobody.
    boton.click();
    EXPECT_EQ(llamadas, 1);
}

TEST(RunProtected, TellsWhetherTheActionEndedCleanly)
{
    TRecordingDialogs dialogos;
    EXPECT_TRUE(RunProtected([] {}));
    // An int carries no text to show, so the dialog falls back to a fixed message.
    EXPECT_FALSE(RunProtected([] { throw 42; }));
    ASSERT_EQ(dialogos->Count(), 1);
    EXPECT_EQ(dialogos->Entries()[0].StText, QStringLiteral("Error desconocido"));
}
