#pragma once
// The session globals of the process-form package: written by the module's entry point and
// by the base form's session start, read everywhere else.
//
// Thread: written on the user-interface thread before any worker thread starts; worker
// threads only read them.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace zafiro::suite {

// Written by the entry point from the host's arguments.
extern QString gStParSrv;   // application-server computer
extern QString gStParUsu;   // user
extern QString gStParPas;   // password (never logged or shown)
extern QString gStParEmp;   // company
extern QString gStParHpv;   // parameter string; after parsing, its "AND…" entry or empty
extern QString gStAliasCnx; // connection alias
extern QStringList gSlParams; // the other entries of the parameter string
extern QString gStProtocolo;  // "DCOM": the remote data module; anything else: the bridge
extern QString gStVersionCliente;
extern QString gStFechaCliente;
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;

// Set by the main form before the base form's creation handling.
extern QString gStNombProg;

// Filled by the base form once the server has started the session.
extern QString gStCodiUsua;
extern QString gStPassUsua; // the session ticket (never logged or shown)
extern QString gStTipoUsuario;
extern QString gStCodiEmpr; // company code as decimal text
extern QString gStDirIP;    // workstation address
extern int32_t gInSessionID;
extern bool gBoUsuaAudi;

// Back to the values of a process that has loaded nothing (tests).
void LimpiarGlobalesSesion();

} // namespace zafiro::suite
