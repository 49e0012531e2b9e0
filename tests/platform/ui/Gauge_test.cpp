/*
 * Checks the colour helpers and the progress gauge: byte order, limits of the position and the
 * painted result, read back from an image.
 */
#include "platform/ui/Gauge.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zafiro::ui;

TEST(TColor, RedIsTheLowestByte)
{
    // Red sits in the low byte, the reverse of Qt's QRgb, so values must pass through ToQColor and
    // FromQColor.
    EXPECT_EQ(RGB(255, 0, 0), 0x0000FFu);
    EXPECT_EQ(clLime, 0x00FF00u);
    EXPECT_EQ(clBlue, 0xFF0000u);
    EXPECT_EQ(RGB(127, 255, 0), 0x00FF7Fu);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    EXPECT_EQ(FromQColor(ToQColor(RGB(10, 20, 30))), RGB(10, 20, 30));
}

TEST(TGauge, ClampsItsPositionToItsRange)
{
    TGauge g;
    g.SetMaxValue(0);
    g.SetProgress(5);
    EXPECT_EQ(g.Progress(), 0);
    // With a maximum of 0 the percentage must not divide by it.
    EXPECT_EQ(g.PercentDone(), 0);
    g.SetMaxValue(40);
    g.SetProgress(10);
    EXPECT_EQ(g.PercentDone(), 25);
    g.SetProgress(41);
    EXPECT_EQ(g.Progress(), 40);
    g.SetProgress(-3);
    EXPECT_EQ(g.Progress(), 0);
    g.SetProgress(30);
    g.SetMaxValue(20); // a smaller maximum pulls the position in
    EXPECT_EQ(g.Progress(), 20);
    EXPECT_EQ(g.PercentDone(), 100);
}

TEST(TGauge, PaintsTheFilledPartInItsForegroundColour)
{
    TGauge g;
    g.resize(200, 20);
    g.SetShowText(false);
    g.SetBorder(false);
    g.SetMaxValue(4);
    // One of four fills 50 of the 200 pixels: x = 10 lies inside the filled part, x = 150 outside.
    g.SetProgress(1);
    g.SetForeColor(RGB(127, 255, 0));
    QImage imagen(g.size(), QImage::Format_RGB32);
    g.render(&imagen);
    EXPECT_EQ(QColor(imagen.pixel(10, 10)), QColor(127, 255, 0));
    EXPECT_EQ(QColor(imagen.pixel(150, 10)), QColor(Qt::white));
}
