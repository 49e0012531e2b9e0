#include "server/LiquidacionHoras.h"

#include <algorithm>
#include <cmath>

namespace zafiro::server {

namespace {

// C++ division truncates toward zero, so the quotient drops by one when a remainder is left and
// the signs differ: -1 ms over a day gives 0, corrected to -1, the day before the origin.
int64_t DivPiso(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t Solape(int64_t a0, int64_t a1, int64_t b0, int64_t b1)
{
    return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Night windows start on the day before the entry, since a window that crosses midnight
// reaches into the entry's morning.
int64_t SolapeNocturno(int64_t pEntrada, int64_t pSalida, int pInInicio, int pInFin)
{
    // Equal bounds would otherwise fall into the across-midnight case below and count as a 24-hour
    // window.
    if (pInInicio == pInFin)
        return 0;
    const int64_t inicio = int64_t(pInInicio) * 60000;
    const int64_t fin = int64_t(pInFin) * 60000;
    // With a 19:00 to 06:00 window, a mark from 02:00 to 08:00 gets its four night hours from the
    // window opened the evening before.
    const int64_t primero = DivPiso(pEntrada, MsPorDia) - 1;
    const int64_t ultimo = DivPiso(pSalida, MsPorDia);
    int64_t total = 0;
    for (int64_t dia = primero; dia <= ultimo; ++dia) {
        const int64_t base = dia * MsPorDia;
        const int64_t desde = base + inicio;
        const int64_t hasta = pInInicio < pInFin ? base + fin : base + MsPorDia + fin;
        total += Solape(pEntrada, pSalida, desde, hasta);
    }
    return total;
}

int64_t SolapeDominical(int64_t pEntrada, int64_t pSalida, const TFestivos* pFestivos)
{
    int64_t total = 0;
    const int64_t ultimo = DivPiso(pSalida, MsPorDia);
    for (int64_t dia = DivPiso(pEntrada, MsPorDia); dia <= ultimo; ++dia) {
        // The "or" adds a Sunday holiday once. An exit at exactly midnight also visits the next
        // day, which adds 0.
        if (EsDomingo(dia) || (pFestivos && pFestivos->count(dia)))
            total += Solape(pEntrada, pSalida, dia * MsPorDia, (dia + 1) * MsPorDia);
    }
    return total;
}

double Horas(int64_t pInMs)
{
    return double(pInMs) / double(MsPorHora);
}

} // namespace

int64_t DateTimeAMs(core::TDateTime pDtValor)
{
    // Before the origin the platform keeps the time of day as a positive fraction
    // behind a negative day count.
    const double valor = pDtValor.Val;
    if (valor >= 0)
        return std::llround(valor * double(MsPorDia));
    // For -1.25 the day is -1 and the fraction 0.25, giving 06:00 of day -1, or -64800000 ms.
    // Plain multiplication would give -108000000.
    const double dia = std::ceil(valor);
    const double fraccion = dia - valor;
    return int64_t(dia) * MsPorDia + std::llround(fraccion * double(MsPorDia));
}

core::TDateTime MsADateTime(int64_t pInMs)
{
    const int64_t dia = DiaDeMs(pInMs);
    const double hora = double(pInMs - dia * MsPorDia) / double(MsPorDia);
    return core::TDateTime(dia >= 0 ? double(dia) + hora : double(dia) - hora);
}

bool EsDomingo(int64_t pInDia)
{
    // Day 0 (30 December 1899) was a Saturday.
    int64_t resto = pInDia % 7;
    // The remainder takes the dividend's sign: day -6 leaves -6, which becomes 1, a Sunday.
    if (resto < 0)
        resto += 7;
    return resto == 1;
}

int64_t DiaDeMs(int64_t pInMs)
{
    return DivPiso(pInMs, MsPorDia);
}

int64_t OrdinarioDelTurnoMs(double pDoHorasTurno, const TOpcionesLiquidacion& pOpciones)
{
    // Zero is a given value and makes the whole mark overtime; only negative or non-finite hours
    // take the default.
    const double turno = (pDoHorasTurno < 0 || !std::isfinite(pDoHorasTurno)) ? pOpciones.DoHorasTurnoDefecto : pDoHorasTurno;
    return std::llround(std::max(0.0, turno) * double(MsPorHora));
}

THorasLiquidadas CalcularHorasConDisponible(int64_t pEntradaMs, int64_t pSalidaMs, int64_t pInOrdinarioMs,
                                            const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos)
{
    THorasLiquidadas horas;
    if (pSalidaMs < pEntradaMs)
        return horas;
    const int64_t trabajado = pSalidaMs - pEntradaMs;
    // Ten hours worked with three still open give 3 ordinary and 7 overtime.
    const int64_t ordinario = std::min<int64_t>(trabajado, std::max<int64_t>(0, pInOrdinarioMs));
    horas.DoTrabajadas = Horas(trabajado);
    horas.DoOrdinarias = Horas(ordinario);
    horas.DoExtras = Horas(trabajado - ordinario);
    horas.DoNocturnas = Horas(SolapeNocturno(pEntradaMs, pSalidaMs, pOpciones.InNocheInicioMin, pOpciones.InNocheFinMin));
    horas.DoDominicales = Horas(SolapeDominical(pEntradaMs, pSalidaMs, pFestivos));
    return horas;
}

THorasLiquidadas CalcularHoras(int64_t pEntradaMs, int64_t pSalidaMs, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos)
{
    return CalcularHorasConDisponible(pEntradaMs, pSalidaMs, OrdinarioDelTurnoMs(pDoHorasTurno, pOpciones), pOpciones, pFestivos);
}

THorasLiquidadas CalcularHoras(core::TDateTime pDtEntrada, core::TDateTime pDtSalida, double pDoHorasTurno,
                               const TOpcionesLiquidacion& pOpciones, const TFestivos* pFestivos)
{
    return CalcularHoras(DateTimeAMs(pDtEntrada), DateTimeAMs(pDtSalida), pDoHorasTurno, pOpciones, pFestivos);
}

} // namespace zafiro::server
