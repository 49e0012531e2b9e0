// Time measurement of the general library: stopwatches, time-of-day shifts, span texts.
#include "library/UGnLibre.h"

#include "platform/core/Elapsed.h"
#include "platform/core/Exceptions.h"

#include <atomic>
#include <cmath>

using zafiro::core::TDateTime;

namespace {

constexpr int kCronometros = 5;

// Process-wide, as every module of the suite shares one set of stopwatches. Atomic per
// slot so that a read racing a start sees either value, never a torn one.
std::atomic<double> gDtCronometros[kCronometros] = {};

std::atomic<double>& Slot(uint8_t pByCronometro)
{
    if (pByCronometro < 1 || pByCronometro > kCronometros)
        throw zafiro::core::Exception(
            QStringLiteral("Cronómetro %1 inválido para la función Cronometro: debe estar entre 1 y %2")
                .arg(pByCronometro)
                .arg(kCronometros));
    return gDtCronometros[pByCronometro - 1];
}

} // namespace

TDateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, QChar pChAccion)
{
    std::atomic<double>& slot = Slot(pByCronometro);
    if (pChAccion == u'I') {
        const double ahora = zafiro::core::Now();
        slot.store(ahora, std::memory_order_relaxed);
        return TDateTime(ahora);
    }
    if (pChAccion == u'R')
        return TDateTime(double(zafiro::core::Now()) - slot.load(std::memory_order_relaxed));
    throw zafiro::core::Exception(QStringLiteral("Accion inválida para la función Cronometro"));
}

void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro)
{
    (void)Cronometro(pByCronometro, u'I');
}

TDateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro)
{
    return Cronometro(pByCronometro, u'R');
}

TDateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    uint16_t hora, minuto, segundo, milisegundo;
    zafiro::core::DecodeTime(pTDTiempo, hora, minuto, segundo, milisegundo);
    // Components are 16-bit words: a negative amount that goes below zero wraps around,
    // and the result then fails the time encoding instead of borrowing.
    const uint16_t cantidad = uint16_t(pSmCantidad);
    switch (pChUnidad.unicode()) {
    case u'H': case u'h': hora = uint16_t(hora + cantidad); break;
    case u'M': case u'm': minuto = uint16_t(minuto + cantidad); break;
    case u'S': case u's': segundo = uint16_t(segundo + cantidad); break;
    case u'L': case u'l': milisegundo = uint16_t(milisegundo + cantidad); break;
    default: break;
    }
    segundo = uint16_t(segundo + milisegundo / 1000);
    milisegundo = uint16_t(milisegundo % 1000);
    minuto = uint16_t(minuto + segundo / 60);
    segundo = uint16_t(segundo % 60);
    hora = uint16_t(hora + minuto / 60);
    minuto = uint16_t(minuto % 60);
    return zafiro::core::EncodeTime(hora, minuto, segundo, milisegundo);
}

QString TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    // The server writes a batch's elapsed time with the same function.
    return zafiro::core::FormatElapsed(pDtHorInic, pDtHorFina);
}
