#pragma once
// Where zafiro-host takes the session's password from, in this order: --password-file,
// --password-env, the demo's password file, a prompt on the terminal without echo.
// Never from an option's value, which the process list would show.
#include <QString>

class TOpcionesHost;

// core::Exception when the password cannot be read (the message never holds it).
QString LeerClaveHost(const TOpcionesHost& pOpciones, const QString& pStArchivoDemo);
