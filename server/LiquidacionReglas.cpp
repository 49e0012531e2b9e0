#include "server/LiquidacionReglas.h"

#include <algorithm>
#include <cmath>
#include <map>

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

// A mark in the sweep for overlaps: one of the marks decided (BoVecina false, Indice into
// them) or one of the neighbours (Indice into those).
struct TIntervalo {
    int64_t Entrada = 0;
    int64_t Salida = 0;
    int32_t InId = 0;
    size_t Indice = 0;
    bool BoVecina = false;
};

bool Antes(int64_t pEntradaA, int32_t pInIdA, int64_t pEntradaB, int32_t pInIdB)
{
    return std::pair(pEntradaA, pInIdA) < std::pair(pEntradaB, pInIdB);
}

// "24,5": the decimal comma of the messages.
QString TextoHoras(double pDoHoras)
{
    QString texto = QString::number(pDoHoras, 'g', 15);
    texto.replace(QLatin1Char('.'), QLatin1Char(','));
    return texto;
}

QString TextoDeLaOtra(const TIntervalo& pOtra, const std::vector<TMarcaVecina>& pVecinas)
{
    if (!pOtra.BoVecina)
        return QString::number(pOtra.InId);
    const TMarcaVecina& v = pVecinas[pOtra.Indice];
    QString texto = QString::number(v.InId);
    if (v.BoOtroContrato)
        texto += QStringLiteral(" del contrato ") + v.StNroCont.trimmed();
    if (v.BoLiquidada)
        texto += QStringLiteral(", ya liquidada");
    return texto;
}

} // namespace

bool HorasDeTurnoValidas(double pDoHoras)
{
    return std::isfinite(pDoHoras) && pDoHoras > 0 && pDoHoras <= 24;
}

QString TextoDuracion(int64_t pInMs)
{
    const int64_t ms = std::max<int64_t>(0, pInMs);
    const int64_t segundos = ms / 1000;
    const int64_t minutos = segundos / 60;
    const QLatin1Char cero('0');
    QString texto = QStringLiteral("%1:%2").arg(minutos / 60, 2, 10, cero).arg(minutos % 60, 2, 10, cero);
    // A length just past the limit must not read as the limit itself.
    if (ms % 60000 != 0)
        texto += QStringLiteral(":%1").arg(segundos % 60, 2, 10, cero);
    if (ms % 1000 != 0)
        texto += QStringLiteral(",%1").arg(ms % 1000, 3, 10, cero);
    return texto;
}

std::vector<TDecisionMarca> AplicarReglas(const std::vector<TMarcaRegla>& pMarcas, const TReglasLiquidacion& pReglas,
                                          const std::vector<TMarcaVecina>& pVecinas)
{
    const TOpcionesLiquidacion& o = pReglas.Opciones;
    const int64_t limite = std::llround(o.DoHorasMaximasMarca * double(MsPorHora));
    std::vector<TDecisionMarca> decisiones(pMarcas.size());

    // Each mark on its own; the first fault found is its cause.
    for (size_t i = 0; i < pMarcas.size(); ++i) {
        const TMarcaRegla& m = pMarcas[i];
        TDecisionMarca& d = decisiones[i];
        d.InDia = m.Entrada ? DiaDeMs(*m.Entrada) : m.InDiaSist;
        d.BoLiquidar = true;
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
        } else if (m.DoHorasTurno && !HorasDeTurnoValidas(*m.DoHorasTurno)) {
            Pendiente(d, ECausaPendiente::Invalida,
                      QStringLiteral("el turno %1 tiene %2 horas ordinarias; un turno debe tener más de 0 y hasta 24")
                          .arg(m.StTurno, TextoHoras(*m.DoHorasTurno)));
        } else if (*m.Salida - *m.Entrada > limite) {
            Pendiente(d, ECausaPendiente::SobreLimite,
                      QStringLiteral("la marcación dura %1 horas, más que el límite de %2; queda retenida para revisión")
                          .arg(TextoDuracion(*m.Salida - *m.Entrada), TextoDuracion(limite)));
        }
    }

    // Marks that overlap in time, whatever else is wrong with them, among themselves and
    // with the neighbours: a mark without a cause of its own that overlaps any is held,
    // naming the first that starts before it and reaches into it, else the first after it.
    // Two marks overlap when each starts before the other ends: marks that only touch do
    // not, nor does a zero-length mark at another's entry or exit.
    std::vector<TIntervalo> intervalos;
    for (size_t i = 0; i < pMarcas.size(); ++i)
        if (TieneIntervalo(pMarcas[i]))
            intervalos.push_back({*pMarcas[i].Entrada, *pMarcas[i].Salida, pMarcas[i].InId, i, false});
    for (size_t j = 0; j < pVecinas.size(); ++j)
        if (pVecinas[j].Salida >= pVecinas[j].Entrada)
            intervalos.push_back({pVecinas[j].Entrada, pVecinas[j].Salida, pVecinas[j].InId, j, true});
    std::sort(intervalos.begin(), intervalos.end(),
              [](const TIntervalo& a, const TIntervalo& b) { return Antes(a.Entrada, a.InId, b.Entrada, b.InId); });
    std::vector<const TIntervalo*> solapeCon(pMarcas.size(), nullptr);
    for (size_t x = 0; x < intervalos.size(); ++x) {
        const TIntervalo& a = intervalos[x];
        for (size_t y = x + 1; y < intervalos.size(); ++y) {
            const TIntervalo& b = intervalos[y];
            if (b.Entrada >= a.Salida)
                break;
            if (a.Entrada >= b.Salida)
                continue; // b lasts no time and stands at a's entry
            if (!a.BoVecina && !solapeCon[a.Indice])
                solapeCon[a.Indice] = &b;
            if (!b.BoVecina && !solapeCon[b.Indice])
                solapeCon[b.Indice] = &a;
        }
    }
    for (size_t i = 0; i < pMarcas.size(); ++i)
        if (solapeCon[i] && decisiones[i].BoLiquidar)
            Pendiente(decisiones[i], ECausaPendiente::Solapada,
                      QStringLiteral("se solapa con la marcación %1; queda retenida para revisión")
                          .arg(TextoDeLaOtra(*solapeCon[i], pVecinas)));

    // What the days' settled marks of the same contract already took.
    std::map<int64_t, std::vector<size_t>> liquidadasDelDia;
    for (size_t j = 0; j < pVecinas.size(); ++j)
        if (pVecinas[j].BoLiquidada && !pVecinas[j].BoOtroContrato)
            liquidadasDelDia[DiaDeMs(pVecinas[j].Entrada)].push_back(j);

    // A day is settled whole: its sound marks wait with the pending one.
    std::map<int64_t, std::vector<size_t>> dias;
    for (size_t i = 0; i < pMarcas.size(); ++i)
        dias[decisiones[i].InDia].push_back(i);
    for (auto& [dia, indices] : dias) {
        const bool pendiente = std::any_of(indices.begin(), indices.end(), [&](size_t i) { return !decisiones[i].BoLiquidar; });
        if (pendiente) {
            for (size_t i : indices)
                if (decisiones[i].BoLiquidar)
                    Pendiente(decisiones[i], ECausaPendiente::ConSuDia, QString());
            continue;
        }
        // The day's ordinary hours: the shift of its first mark, settled or not, less what
        // its settled marks took; the rest goes to its marks in order of entry.
        std::sort(indices.begin(), indices.end(), [&](size_t a, size_t b) {
            return Antes(*pMarcas[a].Entrada, pMarcas[a].InId, *pMarcas[b].Entrada, pMarcas[b].InId);
        });
        const TMarcaRegla& primera = pMarcas[indices.front()];
        std::pair<int64_t, int32_t> primeraClave(*primera.Entrada, primera.InId);
        std::optional<double> horasTurno = primera.DoHorasTurno;
        int64_t gastado = 0;
        if (const auto it = liquidadasDelDia.find(dia); it != liquidadasDelDia.end()) {
            for (size_t j : it->second) {
                const TMarcaVecina& v = pVecinas[j];
                gastado += v.InOrdinarioMs;
                if (std::pair(v.Entrada, v.InId) < primeraClave) {
                    primeraClave = {v.Entrada, v.InId};
                    horasTurno = v.DoHorasTurno && HorasDeTurnoValidas(*v.DoHorasTurno) ? v.DoHorasTurno : std::nullopt;
                }
            }
        }
        int64_t disponible = std::max<int64_t>(0, OrdinarioDelTurnoMs(horasTurno ? *horasTurno : -1.0, o) - gastado);
        for (size_t i : indices) {
            const TMarcaRegla& m = pMarcas[i];
            decisiones[i].Horas = CalcularHorasConDisponible(*m.Entrada, *m.Salida, disponible, o, &pReglas.Festivos);
            disponible = std::max<int64_t>(0, disponible - (*m.Salida - *m.Entrada));
        }
    }
    return decisiones;
}

} // namespace zafiro::server
