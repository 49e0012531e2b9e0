// The progress colour and count text that the tracker and the information window share.
#include "monitor/Avance.h"

#include <gtest/gtest.h>

namespace {

using zafiro::ui::GetBValue;
using zafiro::ui::GetGValue;
using zafiro::ui::GetRValue;

struct TCasoColor {
    int InTotal;
    std::vector<int> Posiciones;           // one step per entry
    std::vector<std::pair<int, int>> RojoVerde; // after each step
};

class ColorDeAvanceTest : public ::testing::TestWithParam<TCasoColor> {};

TEST_P(ColorDeAvanceTest, CadaPasoDaElColorEsperado)
{
    const TCasoColor& c = GetParam();
    TColorAvance color;
    EXPECT_EQ(ColorDeAvance(color), zafiro::ui::clLime);
    const double pasos = PasosDeColor(c.InTotal);
    for (size_t i = 0; i < c.Posiciones.size(); ++i) {
        DarPasoDeColor(color, c.Posiciones[i], c.InTotal, pasos);
        const zafiro::ui::TColor rgb = ColorDeAvance(color);
        EXPECT_EQ(GetRValue(rgb), c.RojoVerde[i].first) << "step " << i;
        EXPECT_EQ(GetGValue(rgb), c.RojoVerde[i].second) << "step " << i;
        EXPECT_EQ(GetBValue(rgb), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corridas, ColorDeAvanceTest,
    ::testing::Values(
        // Four items, step 127.5; half-way (2 of 4) still adds red.
        TCasoColor{4, {1, 2, 3, 4}, {{127, 255}, {255, 255}, {255, 127}, {255, 0}}},
        // Two polls without progress still move two steps.
        TCasoColor{4, {1, 1}, {{127, 255}, {255, 255}}},
        // Clamped at both ends.
        TCasoColor{2, {1, 1, 2, 2, 2}, {{255, 255}, {255, 255}, {255, 0}, {255, 0}, {255, 0}}},
        // An empty range (maximum 0) reads as not past half-way.
        TCasoColor{4, {0}, {{127, 255}}}));

TEST(PasosDeColorTest, EsDoscientosCincuentaYCincoEntreLaMitadDelTotal)
{
    EXPECT_DOUBLE_EQ(PasosDeColor(40), 12.75);
    EXPECT_DOUBLE_EQ(PasosDeColor(4), 127.5);
    EXPECT_DOUBLE_EQ(PasosDeColor(1), 510.0);
    EXPECT_DOUBLE_EQ(PasosDeColor(3), 170.0);
}

TEST(TextoDeAvanceTest, DosNumerosEnDecimalConDe)
{
    EXPECT_EQ(TextoDeAvance(4, 17), QStringLiteral("4 de 17"));
    EXPECT_EQ(TextoDeAvance(0, 40), QStringLiteral("0 de 40"));
    EXPECT_EQ(TextoDeAvance(12000, 150000), QStringLiteral("12000 de 150000"));
}

} // namespace
