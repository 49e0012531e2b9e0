/*
 * Reads the waits from the settings file afresh on each call, falling back to the defaults
 * declared in the struct.
 */
#include "monitor/IntervalosProceso.h"

#include "platform/core/IniFile.h"
#include "platform/core/Settings.h"

TIntervalosProceso IntervalosProceso()
{
    const zafiro::core::TIniFile ini(zafiro::core::MainSettingsFile());
    TIntervalosProceso r;
    const auto leer = [&](const char* pChClave, int pInDefecto) {
        const int v = ini.ReadInteger(QStringLiteral("Proceso"), QString::fromLatin1(pChClave), pInDefecto);
        // PausaSondeoMs=0 therefore gives 666; zero cannot switch a wait off.
        return v > 0 ? v : pInDefecto;
    };
    r.InSondeoMs = leer("IntervaloSondeoMs", r.InSondeoMs);
    r.InPausaSondeoMs = leer("PausaSondeoMs", r.InPausaSondeoMs);
    r.InVigilanciaMs = leer("IntervaloVigilanciaMs", r.InVigilanciaMs);
    return r;
}
