/*
 * Decides which marks can be settled and gives hours to those that can. Marks are judged first
 * alone, then against each other for overlaps, then by day, and only days with no pending mark
 * reach the hour calculation. The passes must keep this order: the later ones change only marks
 * still due to be settled, so the first cause found stays. Decisions share their index with the
 * input, which is never reordered; only lists of indices are sorted.
 */
#include "server/LiquidacionReglas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace zafiro::server {

namespace {

// Guarantees both ends to the sort and the overlap sweep, which dereference them unchecked. A
// zero-length mark qualifies.
bool TieneIntervalo(const TMarcaRegla& m)
{
    return m.Entrada && m.Salida && *m.Salida >= *m.Entrada;
}

void Pendiente(TDecisionMarca& d, ECausaPendiente pCausa, const QString& pStMotivo)
{
    d.BoLiquidar = false;
    d.Causa = pCausa;
    d.StMotivo = pStMotivo;
}

} // namespace

QString TextoDuracion(int64_t pInMs)
{
    // Leftover seconds are dropped: 16 h 30 min 59 s reads "16:30". Two digits is a minimum width,
    // so 100 hours reads "100:00".
    const int64_t minutos = pInMs / 60000;
    return QStringLiteral("%1:%2").arg(minutos / 60, 2, 10, QLatin1Char('0')).arg(minutos % 60, 2, 10, QLatin1Char('0'));
}

std::vector<TDecisionMarca> AplicarReglas(const std::vector<TMarcaRegla>& pMarcas, const TReglasLiquidacion& pReglas)
{
    const TOpcionesLiquidacion& o = pReglas.Opciones;
    const int64_t limite = std::llround(o.DoHorasMaximasMarca * double(MsPorHora));
    std::vector<TDecisionMarca> decisiones(pMarcas.size());

    // Each mark on its own.
    for (size_t i = 0; i < pMarcas.size(); ++i) {
        const TMarcaRegla& m = pMarcas[i];
        TDecisionMarca& d = decisiones[i];
        // A shift from 22:00 to 06:00 belongs wholly to the day it began. A mark without entry
        // falls back to its FEC_SIST day, so that it can still hold back that day's other marks.
        d.InDia = m.Entrada ? DiaDeMs(*m.Entrada) : m.InDiaSist;
        d.BoLiquidar = true;
        // The order of the tests matters: the comparisons further down dereference both ends,
        // which the first two branches have ruled out as missing. Only the first fault is
        // recorded.
        if (!m.Entrada) {
            Pendiente(d, ECausaPendiente::Invalida, QStringLiteral("marcación incompleta, sin hora de entrada"));
        } else if (!m.Salida) {
            // On the period's last day the shift may still be running: it waits for the
            // next run unless the run validates the period's end.
            if (m.InDiaSist == pReglas.InUltimoDia && !pReglas.BoValFecFina)
                Pendiente(d, ECausaPendiente::EnCurso, QString());
            else
                Pendiente(d, ECausaPendiente::SinSalida, QStringLiteral("marcación incompleta, sin hora de salida"));
        } else if (*m.Salida < *m.Entrada) {
            Pendiente(d, ECausaPendiente::Invalida, QStringLiteral("la hora de salida es anterior a la hora de entrada"));
        } else if (!m.StFaltaTurno.isEmpty()) {
            Pendiente(d, ECausaPendiente::Invalida, m.StFaltaTurno);
        } else if (*m.Salida - *m.Entrada > limite) {
            // A mark of exactly the limit is accepted; with the default of 16 hours, 16:00 passes
            // and one millisecond more is held.
            Pendiente(d, ECausaPendiente::SobreLimite,
                      QStringLiteral("la marcación dura %1 horas, más que el límite de %2; queda retenida para revisión")
                          .arg(TextoDuracion(*m.Salida - *m.Entrada), TextoDuracion(limite)));
        }
    }

    // Marks that overlap in time, whatever else is wrong with them: a sound mark that
    // overlaps any other is held.
    std::vector<size_t> orden;
    for (size_t i = 0; i < pMarcas.size(); ++i)
        if (TieneIntervalo(pMarcas[i]))
            orden.push_back(i);
    // The id breaks ties between equal entries, so the outcome does not depend on the input order.
    std::sort(orden.begin(), orden.end(), [&](size_t a, size_t b) {
        return std::pair(*pMarcas[a].Entrada, pMarcas[a].InId) < std::pair(*pMarcas[b].Entrada, pMarcas[b].InId);
    });
    std::vector<int32_t> solapeCon(pMarcas.size(), 0);
    for (size_t x = 0; x < orden.size(); ++x) {
        const TMarcaRegla& a = pMarcas[orden[x]];
        for (size_t y = x + 1; y < orden.size(); ++y) {
            const TMarcaRegla& b = pMarcas[orden[y]];
            // Entries are ascending, so no later mark can overlap this one either. Marks that only
            // touch, such as 08:00 to 12:00 and 12:00 to 16:00, do not overlap.
            if (*b.Entrada >= *a.Salida)
                break;
            // Only the first overlap found is named, and 0 means none. With A 08:00 to 12:00, B
            // 10:00 to 14:00 and C 11:00 to 13:00, A names B while B and C name A.
            if (!solapeCon[orden[x]])
                solapeCon[orden[x]] = b.InId;
            if (!solapeCon[orden[y]])
                solapeCon[orden[y]] = a.InId;
        }
    }
    for (size_t i = 0; i < pMarcas.size(); ++i)
        if (solapeCon[i] && decisiones[i].BoLiquidar)
            Pendiente(decisiones[i], ECausaPendiente::Solapada,
                      QStringLiteral("se solapa con la marcación %1; queda retenida para revisión").arg(solapeCon[i]));

    // A day is settled whole: its sound marks wait with the pending one.
    std::map<int64_t, std::vector<size_t>> dias;
    for (size_t i = 0; i < pMarcas.size(); ++i)
        dias[decisiones[i].InDia].push_back(i);
    for (auto& [dia, indices] : dias) {
        bool registrada = false, enCurso = false;
        for (size_t i : indices) {
            if (!decisiones[i].BoLiquidar)
                (decisiones[i].Causa == ECausaPendiente::EnCurso ? enCurso : registrada) = true;
        }
        // A real fault outweighs a shift in progress when both occur on one day. The marks held
        // along with it get no reason text, so nothing is logged for them.
        if (registrada || enCurso) {
            for (size_t i : indices)
                if (decisiones[i].BoLiquidar)
                    Pendiente(decisiones[i], registrada ? ECausaPendiente::ConSuDia : ECausaPendiente::EnCurso, QString());
            continue;
        }
        // The day's ordinary hours, taken by its marks in order of entry.
        std::sort(indices.begin(), indices.end(), [&](size_t a, size_t b) {
            return std::pair(*pMarcas[a].Entrada, pMarcas[a].InId) < std::pair(*pMarcas[b].Entrada, pMarcas[b].InId);
        });
        // Only the earliest mark's shift sets the allowance. With 8 hours and two marks of 5
        // hours, the first gets 5 ordinary; the second gets the remaining 3 and 2 of overtime.
        int64_t disponible = OrdinarioDelTurnoMs(pMarcas[indices.front()].DoHorasTurno, o);
        for (size_t i : indices) {
            const TMarcaRegla& m = pMarcas[i];
            decisiones[i].Horas = CalcularHorasConDisponible(*m.Entrada, *m.Salida, disponible, o, &pReglas.Festivos);
            disponible = std::max<int64_t>(0, disponible - (*m.Salida - *m.Entrada));
        }
    }
    return decisiones;
}

} // namespace zafiro::server
