#pragma once
// The host interface of the pre-settlement module: nine C functions, and nothing else
// is exported from libZNmCtpli.so.
//
// What a host must provide:
//   - a QApplication, created on the user-interface thread before the load; the host
//     runs its event loop and shows the window whose handle the load returns;
//   - one load before anything that uses the session, and ZOpUnLoadDll before the
//     QApplication ends.
// The host may create the application object (zafiro::ui::TApplication) itself, after
// its QApplication; when none exists, the load creates one, which the unload releases
// (or the end of QApplication, if the host never unloads).
//
// Text: the plain form passes the platform's wide strings (platform/core/WideString.h,
// allocated and freed by libzafiro-platform.so); the W form passes null-terminated
// UTF-16 (null is empty). Both forms do the same; there is one calling convention here.
//
// Errors: the exports catch nothing. A failure while loading reaches the host as the
// platform's exception (zafiro::core::Exception); the objects created before it stay
// for a later unload. All exports run on the user-interface thread, except the
// getServer functions, which need no load and keep no state.
#include "platform/core/WideString.h"

#include <cstdint>

#define ZNMCTPLI_EXPORT __attribute__((visibility("default")))

extern "C" {

// Argument 1 is ignored; 2 protocol, 3 connection alias, 4 server computer, 5 user,
// 6 password, 7 company, 8 parameter string, 9 "version;date". Returns the main form's
// native window identifier as a 32-bit value.
ZNMCTPLI_EXPORT uint32_t ZOpLoadDll(int32_t pInReservado, TWideString pStProtocolo, TWideString pStAlias,
                                    TWideString pStServidor, TWideString pStUsuario, TWideString pStClave,
                                    TWideString pStEmpresa, TWideString pStParametros, TWideString pStVersion);
ZNMCTPLI_EXPORT uint32_t ZOpLoadDllW(int32_t pInReservado, const char16_t* pStProtocolo, const char16_t* pStAlias,
                                     const char16_t* pStServidor, const char16_t* pStUsuario, const char16_t* pStClave,
                                     const char16_t* pStEmpresa, const char16_t* pStParametros, const char16_t* pStVersion);
// Releases what the load created, in order: lookup dialog, library data module, main
// form (closed first), module data module. Does nothing when nothing is loaded.
ZNMCTPLI_EXPORT void ZOpUnLoadDll();

// The bridge server's class identifier, programmatic identifier and public key token.
// Plain form: *pSalida receives a new wide string that the caller owns and frees with
// ZfSysFreeString (what *pSalida held before is overwritten, not freed).
ZNMCTPLI_EXPORT void getServerGuidNet(TWideString* pSalida);
ZNMCTPLI_EXPORT void getServerNameNet(TWideString* pSalida);
ZNMCTPLI_EXPORT void getServerPublicT(TWideString* pSalida);
// W form: *pSalida receives the address of a constant text that stays valid while the
// module is loaded, the same address on every call; never free or change it.
ZNMCTPLI_EXPORT void getServerGuidNetW(const char16_t** pSalida);
ZNMCTPLI_EXPORT void getServerNameNetW(const char16_t** pSalida);
ZNMCTPLI_EXPORT void getServerPublicTW(const char16_t** pSalida);

}
