#include "server/LimitadorIngresos.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace zafiro::server {

namespace {

using TReloj = std::chrono::steady_clock;

struct TCuenta {
    int InFallos = 0;
    TReloj::time_point Ultimo;
    TReloj::time_point BloqueadoHasta;
};

constexpr int kMsRetardoMaximo = 8000;
constexpr int kFactorEquipo = 4;

std::mutex gMutex;
QHash<QString, TCuenta> gCuentas; // "u:" + address + " " + user in upper case, "e:" + address

QString ClaveUsuario(const QString& pSt, const QString& pStEquipo)
{
    return QStringLiteral("u:%1 %2").arg(pStEquipo, pSt.trimmed().toUpper());
}
QString ClaveEquipo(const QString& pSt) { return QStringLiteral("e:") + pSt; }

// Forgets the counts that no longer matter, so that guessed user names cannot grow the table.
void Podar(TReloj::time_point pAhora, const TAjustesIngreso& pAjustes)
{
    if (gCuentas.size() < 10000)
        return;
    const auto vigencia = std::chrono::seconds(pAjustes.InSegundosBloqueo);
    for (auto it = gCuentas.begin(); it != gCuentas.end();)
        it = pAhora - it->Ultimo > vigencia && pAhora >= it->BloqueadoHasta ? gCuentas.erase(it) : std::next(it);
}

// The seconds left of a lock; 0 when none. An expired lock starts the count again.
qint64 Restante(const QString& pStClave, TReloj::time_point pAhora)
{
    auto it = gCuentas.find(pStClave);
    if (it == gCuentas.end() || it->BloqueadoHasta == TReloj::time_point())
        return 0;
    if (pAhora >= it->BloqueadoHasta) {
        gCuentas.erase(it);
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(it->BloqueadoHasta - pAhora).count() + 1;
}

int Contar(const QString& pStClave, int pInLimite, TReloj::time_point pAhora, const TAjustesIngreso& pAjustes)
{
    TCuenta& c = gCuentas[pStClave];
    // Failures further apart than the lock time do not add up.
    if (c.InFallos > 0 && pAhora - c.Ultimo > std::chrono::seconds(pAjustes.InSegundosBloqueo))
        c.InFallos = 0;
    ++c.InFallos;
    c.Ultimo = pAhora;
    if (c.InFallos >= pInLimite)
        c.BloqueadoHasta = pAhora + std::chrono::seconds(pAjustes.InSegundosBloqueo);
    return c.InFallos;
}

} // namespace

TLimitadorIngresos& TLimitadorIngresos::Instancia()
{
    static TLimitadorIngresos l;
    return l;
}

QString TLimitadorIngresos::Bloqueo(const QString& pStUsuario, const QString& pStEquipo, const TAjustesIngreso& pAjustes)
{
    Q_UNUSED(pAjustes);
    std::lock_guard lock(gMutex);
    const auto ahora = TReloj::now();
    const qint64 segundos = std::max(Restante(ClaveUsuario(pStUsuario, pStEquipo), ahora), Restante(ClaveEquipo(pStEquipo), ahora));
    if (segundos == 0)
        return {};
    return QStringLiteral("Demasiados intentos fallidos de inicio de sesión: espere %1 segundos antes de intentarlo de nuevo.").arg(segundos);
}

int TLimitadorIngresos::Fallo(const QString& pStUsuario, const QString& pStEquipo, const TAjustesIngreso& pAjustes)
{
    std::lock_guard lock(gMutex);
    const auto ahora = TReloj::now();
    Podar(ahora, pAjustes);
    const int usuario = Contar(ClaveUsuario(pStUsuario, pStEquipo), pAjustes.InIntentos, ahora, pAjustes);
    const int equipo = Contar(ClaveEquipo(pStEquipo), pAjustes.InIntentos * kFactorEquipo, ahora, pAjustes);
    const int n = std::max(usuario, equipo / kFactorEquipo);
    qint64 ms = pAjustes.InMsRetardo;
    for (int i = 1; i < n && ms < kMsRetardoMaximo; ++i)
        ms *= 2;
    return int(std::min<qint64>(ms, kMsRetardoMaximo));
}

void TLimitadorIngresos::Exito(const QString& pStUsuario, const QString& pStEquipo)
{
    std::lock_guard lock(gMutex);
    // The address's count stays: a valid account on the same workstation must not reset
    // the count of guesses made from there.
    gCuentas.remove(ClaveUsuario(pStUsuario, pStEquipo));
}

} // namespace zafiro::server
