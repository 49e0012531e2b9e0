/*
 * Defines the process-wide session values and the routine that empties them. They start empty,
 * zero or false, and LimpiarGlobalesSesion restores that same state.
 */
#include "contracts/GlobalesSesion.h"

namespace zafiro::suite {

QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStAliasCnx;
QStringList gSlParams;
QString gStProtocolo;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStNombProg;
QString gStCodiUsua;
QString gStPassUsua;
QString gStTipoUsuario;
QString gStCodiEmpr;
QString gStDirIP;
int32_t gInSessionID = 0;
bool gBoUsuaAudi = false;

// The strings are listed by hand, so a new global must be added here or its value survives the
// reset. Nothing is locked: no worker thread may be reading them meanwhile.
void LimpiarGlobalesSesion()
{
    for (QString* s : {&gStParSrv, &gStParUsu, &gStParPas, &gStParEmp, &gStParHpv, &gStAliasCnx, &gStProtocolo,
                       &gStVersionCliente, &gStFechaCliente, &gStServerGUID, &gStServerName, &gStServerGUIDNet,
                       &gStServerNameNet, &gStPublicKeyToken, &gStNombProg, &gStCodiUsua, &gStPassUsua,
                       &gStTipoUsuario, &gStCodiEmpr, &gStDirIP})
        s->clear();
    gSlParams.clear();
    gInSessionID = 0;
    gBoUsuaAudi = false;
}

} // namespace zafiro::suite
