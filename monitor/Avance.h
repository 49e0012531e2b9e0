#pragma once
// What both monitors paint: the progress colour of the gauge (green at the start, yellow
// at half-way, red at the end) and the "done de total" text. Pure functions, so that
// their runs can be checked without a window.
#include "platform/ui/Color.h"

#include <QString>
#include <cstdint>

struct TColorAvance {
    double DoRojo = 0.0;
    double DoVerde = 255.0;
};

// 255 / (pInCantidad / 2), in floating point (40 items: 12.75). Callers refuse 0 first.
double PasosDeColor(int32_t pInCantidad);
// One step: when pInPosicion / pInMaximo (floating point) is above 0.5 green goes down by
// pDoPasos, not below 0; otherwise red goes up by pDoPasos, not above 255.
void DarPasoDeColor(TColorAvance& pColor, int pInPosicion, int pInMaximo, double pDoPasos);
// Red and green truncated toward zero, blue 0.
zafiro::ui::TColor ColorDeAvance(const TColorAvance& pColor);
// "12 de 40", both numbers in plain decimal.
QString TextoDeAvance(int64_t pInHechos, int64_t pInTotal);
