#include "process/ConciliacionCorrida.h"

#include <numeric>

namespace {

constexpr const char* kStMarca = "CONC";
constexpr const char* kClavesPendientes[] = {"SS", "SL", "SO", "SR", "SI", "SD", "EC"};
constexpr const char* kNombresPendientes[] = {"sin hora de salida",    "más largas que el límite", "solapadas",
                                              "con la fila rechazada", "no válidas",               "retenidas con su día",
                                              "en curso el último día"};
constexpr const char* kClavesHoras[] = {"HT", "HO", "HE", "HN", "HD"};
constexpr const char* kNombresHoras[] = {"trabajadas", "ordinarias", "extras", "nocturnas", "dominicales y festivas"};

} // namespace

TConciliacionCorrida TConciliacionCorrida::DeFila(const QString& pStFila)
{
    TConciliacionCorrida c;
    const QStringList partes = pStFila.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.front() != QLatin1String(kStMarca))
        return c;
    c.BoLeida = true;
    for (const QString& parte : partes.mid(1)) {
        const QString clave = parte.section(QLatin1Char('='), 0, 0);
        bool ok = false;
        const int64_t valor = parte.section(QLatin1Char('='), 1).toLongLong(&ok);
        if (!ok)
            continue;
        if (clave == u"L")
            c.InListadas = valor;
        else if (clave == u"S")
            c.InLiquidadas = valor;
        for (int i = 0; i < kCausas; ++i)
            if (clave == QLatin1String(kClavesPendientes[i]))
                c.Pendientes[size_t(i)] = valor;
        for (int i = 0; i < kHoras; ++i)
            if (clave == QLatin1String(kClavesHoras[i]))
                c.MsHoras[size_t(i)] = valor;
    }
    return c;
}

void TConciliacionCorrida::Sumar(const TConciliacionCorrida& o)
{
    BoLeida = BoLeida || o.BoLeida;
    InListadas += o.InListadas;
    InLiquidadas += o.InLiquidadas;
    for (size_t i = 0; i < Pendientes.size(); ++i)
        Pendientes[i] += o.Pendientes[i];
    for (size_t i = 0; i < MsHoras.size(); ++i)
        MsHoras[i] += o.MsHoras[i];
}

int64_t TConciliacionCorrida::TotalPendientes() const
{
    return std::accumulate(Pendientes.begin(), Pendientes.end(), int64_t(0));
}

QString TConciliacionCorrida::Fila() const
{
    QStringList partes{QString::fromLatin1(kStMarca), QStringLiteral("L=%1").arg(InListadas), QStringLiteral("S=%1").arg(InLiquidadas)};
    for (int i = 0; i < kCausas; ++i)
        partes << QStringLiteral("%1=%2").arg(QLatin1String(kClavesPendientes[i])).arg(Pendientes[size_t(i)]);
    for (int i = 0; i < kHoras; ++i)
        partes << QStringLiteral("%1=%2").arg(QLatin1String(kClavesHoras[i])).arg(MsHoras[size_t(i)]);
    return partes.join(QLatin1Char(' '));
}

QStringList TConciliacionCorrida::Lineas() const
{
    QStringList l;
    l << QStringLiteral("Marcaciones listadas: %1").arg(InListadas);
    l << QStringLiteral("Marcaciones liquidadas: %1").arg(InLiquidadas);
    l << QStringLiteral("Marcaciones pendientes: %1").arg(TotalPendientes());
    for (int i = 0; i < kCausas; ++i)
        l << QStringLiteral("  %1: %2").arg(QString::fromUtf8(kNombresPendientes[i])).arg(Pendientes[size_t(i)]);
    for (int i = 0; i < kHoras; ++i)
        l << QStringLiteral("Horas %1: %2").arg(QString::fromUtf8(kNombresHoras[i]), QString::number(double(MsHoras[size_t(i)]) / 3600000.0, 'f', 2));
    return l;
}
