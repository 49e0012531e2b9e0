#include "platform/ui/DBGrid.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProcessMessages.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QStandardItemModel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zafiro::ui;

TEST(TPageControl, HidesAndShowsTabsAndActivatesPages)
{
    TPageControl pc;
    auto* a = pc.AddPage(new QWidget, QStringLiteral("Empleados a Liquidar"));
    auto* b = pc.AddPage(new QWidget, QStringLiteral("Información de Progreso"));
    EXPECT_EQ(pc.ActivePage(), a);
    pc.SetTabVisible(b, false);
    EXPECT_FALSE(pc.TabVisible(b));
    EXPECT_TRUE(pc.TabVisible(a));
    // Activating a page whose tab was hidden brings the tab back, so the active page is not left
    // without one.
    pc.SetActivePage(b);
    EXPECT_TRUE(pc.TabVisible(b));
    EXPECT_EQ(pc.ActivePage(), b);
    QWidget ajena;
    EXPECT_FALSE(pc.TabVisible(&ajena));
}

// A form that mirrors its state on every move of a list sets the same visibility over and
// over: that must not repaint the control each time.
TEST(TPageControl, SettingTheSameVisibilityAgainPaintsNothing)
{
    TPageControl pc;
    pc.AddPage(new QWidget, QStringLiteral("Empleados a Liquidar"));
    auto* b = pc.AddPage(new QWidget, QStringLiteral("Información de Progreso"));
    pc.SetTabVisible(b, false);
    pc.resize(400, 300);
    pc.show();
    ProcessMessages();
    struct TCuenta : QObject {
        int Pintadas = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Pintadas += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } cuenta;
    pc.installEventFilter(&cuenta);
    for (int i = 0; i < 50; ++i) {
        pc.SetTabVisible(b, false);
        ProcessMessages();
    }
    EXPECT_EQ(cuenta.Pintadas, 0);
    pc.SetTabVisible(b, true);
    ProcessMessages();
    EXPECT_GE(cuenta.Pintadas, 1);
    EXPECT_TRUE(pc.TabVisible(b));
}

TEST(TDBGrid, AlternatesRowColoursAndMarksTheCurrentRow)
{
    QStandardItemModel modelo(4, 2);
    TDBGrid grid;
    grid.setModel(&modelo);
    grid.SetColorFilaA(clWhite);
    grid.SetColorFilaB(clInfoBk);
    grid.SetColorFoco(clHighlight);
    EXPECT_EQ(grid.RowColor(0), clWhite);
    EXPECT_EQ(grid.RowColor(1), clInfoBk);
    EXPECT_EQ(grid.RowColor(2), clWhite);
    grid.setCurrentIndex(modelo.index(2, 0));
    // The current row's colour wins over the alternation, which would give white here; row 3 keeps
    // its own.
    EXPECT_EQ(grid.RowColor(2), clHighlight);
    EXPECT_EQ(grid.RowColor(3), clInfoBk);
}

TEST(ProcessMessages, RunsPendingEventsAndWaitsForTheNextOne)
{
    bool hecho = false;
    QTimer::singleShot(0, [&] { hecho = true; });
    ProcessMessages();
    EXPECT_TRUE(hecho);

    bool tarde = false;
    QTimer::singleShot(30, [&] { tarde = true; });
    // At most 100 rounds, so a timer that does not fire ends in a failed check and not in an
    // endless loop.
    for (int i = 0; i < 100 && !tarde; ++i)
        ProcessMessagesWaiting(20);
    EXPECT_TRUE(tarde);
}
