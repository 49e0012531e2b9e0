#pragma once
// Throttling of failed logins, for the whole process (every connection's attempts count
// together). Failures are counted per user and address, and per address. Each failure makes
// the answer wait longer (the delay doubles from InMsRetardo, at most 8 s); after InIntentos
// failures of a user from one address, further attempts of that user from there are refused
// at once, even with the right password, until InSegundosBloqueo have passed; after four
// times as many from one address (which a whole workstation shares), every attempt from
// there is. A flood from one address never locks a user out of another. A success clears
// the count of that user at that address.
//
// Thread: safe; every member locks.
#include <QString>

namespace zafiro::server {

struct TAjustesIngreso {
    int InIntentos = 5;
    int InSegundosBloqueo = 300;
    int InMsRetardo = 500;
};

class TLimitadorIngresos {
public:
    static TLimitadorIngresos& Instancia();

    // Empty when an attempt of pStUsuario from pStEquipo may be tried now; else the reason
    // ("Demasiados intentos fallidos: ...").
    QString Bloqueo(const QString& pStUsuario, const QString& pStEquipo, const TAjustesIngreso& pAjustes);
    // Records a failure; returns the milliseconds to wait before answering it.
    int Fallo(const QString& pStUsuario, const QString& pStEquipo, const TAjustesIngreso& pAjustes);
    void Exito(const QString& pStUsuario, const QString& pStEquipo);

private:
    TLimitadorIngresos() = default;
};

} // namespace zafiro::server
