#pragma once
// The late-bound methods of the remote data module. Each takes the session and the
// caller's by-reference arguments, leaves its outputs in them and returns the result.
// Refusals that the contract reports through a result code (login refused, a bad batch,
// a statement outside the allowlist) are results; any other failure is a core::Exception
// whose message reaches the caller. Every method but the two logins and Set_Appserver
// requires a session; the dispatch (ZNmCtpliDmr.cpp) checks it before calling, from its
// method table.
#include "platform/core/Variant.h"
#include "server/Sesion.h"

#include <vector>

namespace zafiro::server {

using TArgumentos = std::vector<core::Variant>;

// Session start of the base form (docs/SERVER.md): [0] [user, password, program,
// company (0: the user's first)]; [1] out [user, ticket, user type, company as text,
// workstation address, session id, audited, companies [[code, name], ...]]; [2] out
// message. 0 = accepted, 1 = refused (reason in [2]).
core::Variant IniciarSesion(TSesion& pSesion, TArgumentos& pArgs);
// [0] the nine-element session array; [1] out array; [2] out message. 0 = accepted.
core::Variant ProgramLogin(TSesion& pSesion, TArgumentos& pArgs);
// [0] the eleven-element batch; [1] out [employees, elapsed text]; [2] out message.
core::Variant Procesar(TSesion& pSesion, TArgumentos& pArgs);
// [0] ["ProcesarService", statement, start, end, payment, calendar, validate]; [1] out [employees].
// [0] ["SimularService", the batch array of Procesar]: the batch settled and rolled back;
//     [1] out [employees, time, message, reconciliation row]; result: the batch's code.
core::Variant Generic(TSesion& pSesion, TArgumentos& pArgs);
core::Variant BuscarFechaServidor(TSesion& pSesion, TArgumentos& pArgs);
// [0] [statement, values...]; [1] out rows affected; [2] out reason. 1 = failure.
core::Variant EjecutarSQL(TSesion& pSesion, TArgumentos& pArgs);
// [0] [country, department, municipality, locality]; [1] out their names; [2] out message. 0 = success.
core::Variant DiviPol(TSesion& pSesion, TArgumentos& pArgs);
// The provider method (remote::kGetRecordsMethod).
core::Variant AbrirProveedor(TSesion& pSesion, TArgumentos& pArgs);

// pArgs[i] when present, else a fresh Empty that is appended (so outputs always have a slot).
core::Variant& Argumento(TArgumentos& pArgs, std::size_t pInIndice);

} // namespace zafiro::server
