#pragma once
// The session start of the process-form package, without widgets: what creating the
// base form does with its connection before the form can be used.
//
// IniciarSesionSuite connects pConexion and logs the host's user in:
//   - protocol "DCOM" (letter case ignored) or empty: the connection's own class (the
//     remote data module) on the computer gStParSrv;
//   - any other protocol: the workstation bridge (gStServerGUIDNet, gStServerNameNet,
//     gStPublicKeyToken), told by Set_Appserver(gStProtocolo, gStParSrv) where to go;
// then calls IniciarSesion([gStParUsu, gStParPas, gStNombProg, gStParEmp as a number])
// and, when accepted, fills gStCodiUsua, gStPassUsua, gStTipoUsuario, gStCodiEmpr,
// gStDirIP, gInSessionID and gBoUsuaAudi and returns the user's companies.
// A refusal, or a server that cannot be reached, is returned with its reason (the
// globals stay as they were); nothing is thrown. The password is never put in a message.
// Thread: the connection's thread.
#include <QString>
#include <cstdint>
#include <vector>

namespace zafiro::suite {

class SDCOMConnection;

struct TEmpresaSesion {
    int16_t SmCodigo = 0;
    QString StNombre;
};

struct TResultadoSesion {
    bool BoAceptada = false;
    QString StMensaje; // why it was refused
    std::vector<TEmpresaSesion> Empresas;
    int16_t SmEmpresa = 0; // the session's company
};

TResultadoSesion IniciarSesionSuite(SDCOMConnection& pConexion);

// The current company: the application object's Tag, as the suite keeps it.
int16_t EmpresaActual();
// Makes pSmEmpresa the current company (the application object's Tag and gStCodiEmpr).
void SeleccionarEmpresa(int16_t pSmEmpresa);

} // namespace zafiro::suite
