// Paints at the screen's pace: at most once a frame, always the latest state, and all of
// it before any message box.
#include "platform/core/Thread.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/FramePacer.h"
#include "platform/ui/Gauge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::ui;

namespace {

uint32_t gInTicks = 0;

class FramePacerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gInTicks = 1000;
        core::SetTickSourceForTesting([] { return gInTicks; });
    }
    void TearDown() override { core::SetTickSourceForTesting(nullptr); }

    int FInValor = 0;        // the state
    int FInPintado = -1;     // what the last paint showed
    int FInInmediatas = 0;   // flushes
    QObject FDueno;
    TFramePacer FPacer{[this](bool pBoInmediato) {
                           FInPintado = FInValor;
                           FInInmediatas += pBoInmediato ? 1 : 0;
                       },
                       &FDueno};

    void Cambiar(int pInValor)
    {
        FInValor = pInValor;
        FPacer.Request();
    }
};

TEST_F(FramePacerTest, AThousandChangesInOneFramePaintOnceAndTheLastOneBeforeABox)
{
    Cambiar(1); // the first change paints at once
    EXPECT_EQ(FInPintado, 1);
    for (int i = 2; i <= 1000; ++i)
        Cambiar(i); // the same frame: held back
    EXPECT_EQ(FPacer.Paints(), 1);
    EXPECT_TRUE(FPacer.Pending());
    EXPECT_EQ(FInPintado, 1);

    TRecordingDialogs dialogos;
    int mostradoEnLaCaja = -1;
    dialogos->SetObserver([&](const TDialogEntry&) { mostradoEnLaCaja = FInPintado; });
    DialogService().ShowMessage(QStringLiteral("Fin"));
    EXPECT_EQ(mostradoEnLaCaja, 1000);
    EXPECT_EQ(FInInmediatas, 1);
    EXPECT_EQ(FPacer.Paints(), 2);
    EXPECT_FALSE(FPacer.Pending());
    // Nothing pending: a flush paints nothing more.
    FPacer.Flush();
    EXPECT_EQ(FPacer.Paints(), 2);
}

TEST_F(FramePacerTest, AChangeAFrameLaterPaintsAtOnce)
{
    Cambiar(1);
    gInTicks += TFramePacer::kFrameMs - 1;
    Cambiar(2);
    EXPECT_EQ(FInPintado, 1);
    gInTicks += 1;
    Cambiar(3);
    EXPECT_EQ(FInPintado, 3);
    EXPECT_EQ(FPacer.Paints(), 2);
    EXPECT_EQ(FInInmediatas, 0);
}

TEST_F(FramePacerTest, WhatIsHeldBackIsPaintedAtTheEndOfTheFrameByTheEventLoop)
{
    Cambiar(1);
    Cambiar(2);
    EXPECT_EQ(FInPintado, 1);
    // The loop goes on handling events, with no further change: the frame's timer paints
    // the latest state.
    QElapsedTimer reloj;
    reloj.start();
    while (FInPintado != 2 && reloj.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(FInPintado, 2);
    EXPECT_EQ(FPacer.Paints(), 2);
}

TEST_F(FramePacerTest, AGaugeKeepsItsValuesAtOnceAndPaintsOnceAFrame)
{
    TGauge barra;
    barra.SetMaxValue(500);
    for (int i = 1; i <= 500; ++i)
        barra.SetProgress(i);
    // The values are the latest whatever was painted.
    EXPECT_EQ(barra.Progress(), 500);
    EXPECT_EQ(barra.PercentDone(), 100);
    const TFramePacer* pacer = barra.findChild<TFramePacer*>();
    ASSERT_NE(pacer, nullptr);
    EXPECT_EQ(pacer->Paints(), 1);
    TFramePacer::FlushAll();
    EXPECT_EQ(pacer->Paints(), 2);
}

} // namespace
