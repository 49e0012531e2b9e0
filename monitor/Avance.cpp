/*
 * Turns progress counts into a gauge colour and a text; the caller keeps the colour between steps.
 */
#include "monitor/Avance.h"

#include <algorithm>

double PasosDeColor(int32_t pInCantidad)
{
    return 255.0 / (double(pInCantidad) / 2.0);
}

void DarPasoDeColor(TColorAvance& pColor, int pInPosicion, int pInMaximo, double pDoPasos)
{
    // Exactly half still raises red: with 40 items, 20 steps of 12.75 reach 255, and position 21
    // starts lowering green.
    const double razon = double(pInPosicion) / double(pInMaximo);
    if (razon > 0.5)
        pColor.DoVerde = std::max(0.0, pColor.DoVerde - pDoPasos);
    else
        pColor.DoRojo = std::min(255.0, pColor.DoRojo + pDoPasos);
}

zafiro::ui::TColor ColorDeAvance(const TColorAvance& pColor)
{
    return zafiro::ui::RGB(int(pColor.DoRojo), int(pColor.DoVerde), 0);
}

QString TextoDeAvance(int64_t pInHechos, int64_t pInTotal)
{
    return QStringLiteral("%1 de %2").arg(pInHechos).arg(pInTotal);
}
