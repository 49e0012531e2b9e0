#include "platform/ui/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As a host does: the application object after QApplication, gone before it.
    zafiro::ui::TApplication aplicacion;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
