/*
 * Carries the figures of a settlement run between three forms: counters that add up, one line of
 * KEY=integer text, and lines for a reader. Fila writes the text and DeFila takes it apart with
 * the same key tables, so a row read back compares equal to the one written. Sumar, Fila, DeFila
 * and Lineas all walk kHoras, so an hour kind needs its field and one entry there.
 */
#include "server/Conciliacion.h"

#include <numeric>

namespace zafiro::server {

namespace {

constexpr const char* kStMarca = "CONC";
// Both arrays are indexed by ECausaPendiente and must keep its order and length; a swapped entry
// would show a count under another cause without any error.
constexpr const char* kClavesPendientes[] = {"SS", "SL", "SO", "SR", "SI", "SD", "EC"};
constexpr const char* kNombresPendientes[] = {"sin hora de salida",      "más largas que el límite", "solapadas",
                                              "con la fila rechazada",   "no válidas",               "retenidas con su día",
                                              "en curso el último día"};

struct TCampoHoras {
    const char* Clave;
    const char* Nombre;
    int64_t TConciliacion::*Campo;
};
constexpr TCampoHoras kHoras[] = {
    {"HT", "trabajadas", &TConciliacion::MsTrabajadas},      {"HO", "ordinarias", &TConciliacion::MsOrdinarias},
    {"HE", "extras", &TConciliacion::MsExtras},              {"HN", "nocturnas", &TConciliacion::MsNocturnas},
    {"HD", "dominicales y festivas", &TConciliacion::MsDominicales},
};

// For display only: 5400000 ms gives "1.50". The rounded value never goes back into the sums.
QString Horas(int64_t pInMs)
{
    return QString::number(double(pInMs) / 3600000.0, 'f', 2);
}

} // namespace

int64_t TConciliacion::TotalPendientes() const
{
    return std::accumulate(Pendientes.begin(), Pendientes.end(), int64_t(0));
}

// With pending counts 2, 0, 1, 0, 0, 3, 4 the total is 10 and this gives 6, since the last 4 are
// shifts in progress.
int64_t TConciliacion::Retenidas() const
{
    return TotalPendientes() - Pendientes[size_t(ECausaPendiente::EnCurso)];
}

void TConciliacion::Sumar(const TConciliacion& o)
{
    InListadas += o.InListadas;
    InLiquidadas += o.InLiquidadas;
    for (size_t i = 0; i < Pendientes.size(); ++i)
        Pendientes[i] += o.Pendientes[i];
    for (const TCampoHoras& h : kHoras)
        this->*h.Campo += o.*h.Campo;
}

QString TConciliacion::Fila() const
{
    QStringList partes{QString::fromLatin1(kStMarca), QStringLiteral("L=%1").arg(InListadas), QStringLiteral("S=%1").arg(InLiquidadas)};
    for (size_t i = 0; i < Pendientes.size(); ++i)
        partes << QStringLiteral("%1=%2").arg(QLatin1String(kClavesPendientes[i])).arg(Pendientes[i]);
    for (const TCampoHoras& h : kHoras)
        partes << QStringLiteral("%1=%2").arg(QLatin1String(h.Clave)).arg(this->*h.Campo);
    return partes.join(QLatin1Char(' '));
}

TConciliacion TConciliacion::DeFila(const QString& pStFila)
{
    // Keys absent from the text keep their zero, so a shorter row still reads.
    TConciliacion c;
    const QStringList partes = pStFila.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.front() != QLatin1String(kStMarca))
        return c;
    for (const QString& parte : partes.mid(1)) {
        const QString clave = parte.section(QLatin1Char('='), 0, 0);
        bool ok = false;
        const int64_t valor = parte.section(QLatin1Char('='), 1).toLongLong(&ok);
        // A part with no '=', an empty value or a number beyond 64 bits fails the conversion and
        // is skipped, leaving its field as it was. A repeated key keeps its last valid value.
        if (!ok)
            continue;
        if (clave == u"L")
            c.InListadas = valor;
        else if (clave == u"S")
            c.InLiquidadas = valor;
        for (size_t i = 0; i < c.Pendientes.size(); ++i)
            if (clave == QLatin1String(kClavesPendientes[i]))
                c.Pendientes[i] = valor;
        for (const TCampoHoras& h : kHoras)
            if (clave == QLatin1String(h.Clave))
                c.*h.Campo = valor;
    }
    return c;
}

QStringList TConciliacion::Lineas() const
{
    QStringList l;
    l << QStringLiteral("Marcaciones listadas: %1").arg(InListadas);
    l << QStringLiteral("Marcaciones liquidadas: %1").arg(InLiquidadas);
    l << QStringLiteral("Marcaciones pendientes: %1").arg(TotalPendientes());
    // The names hold accented letters, hence fromUtf8; the keys are plain ASCII and can be read as
    // Latin-1.
    for (size_t i = 0; i < Pendientes.size(); ++i)
        l << QStringLiteral("  %1: %2").arg(QString::fromUtf8(kNombresPendientes[i])).arg(Pendientes[i]);
    for (const TCampoHoras& h : kHoras)
        l << QStringLiteral("Horas %1: %2").arg(QString::fromUtf8(h.Nombre), Horas(this->*h.Campo));
    return l;
}

} // namespace zafiro::server
