#include "DecodeBudget.h"

#include <algorithm>

namespace zafiro::remote {

bool TDecodeBudget::Take(qint64 pInBytes)
{
    qint64 left = FLeft.load();
    while (left >= pInBytes)
        if (FLeft.compare_exchange_weak(left, left - pInBytes))
            return true;
    return false;
}

TDecodeAllowance::~TDecodeAllowance()
{
    if (FShared && FDrawn > 0)
        FShared->Give(FDrawn);
}

void TDecodeAllowance::Charge(qint64 pInBytes)
{
    if (pInBytes <= 0)
        return;
    const qint64 max = FShared ? std::min(FMax, FFree + FShared->Total()) : FMax;
    if (FHeld + pInBytes > max)
        throw ERemoteLimit(QStringLiteral("El mensaje remoto ocuparía más de %1 KiB al leerse en el servidor: "
                                          "envíe menos valores en cada llamada.")
                               .arg(max / 1024));
    const qint64 beyond = std::max<qint64>(0, FHeld + pInBytes - FFree) - FDrawn;
    if (FShared && beyond > 0) {
        if (!FShared->Take(beyond))
            throw ERemoteLimit(QStringLiteral("El servidor está ocupado leyendo otros mensajes grandes: inténtelo de nuevo en unos segundos."));
        FDrawn += beyond;
    }
    FHeld += pInBytes;
}

} // namespace zafiro::remote
