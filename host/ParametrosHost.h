#pragma once
// What the load does with the texts of the session, as functions of their own.
#include <QString>
#include <QStringList>

// The module's constant identities (the remote data module and the bridge server).
namespace IdentidadesNmCtpli {
inline constexpr char16_t kServerGUID[] = u"{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}";
inline constexpr char16_t kServerName[] = u"ZNmCtpli.ZNmCtpliDmr";
inline constexpr char16_t kServerGUIDNet[] = u"{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}";
inline constexpr char16_t kServerNameNet[] = u"ZNmCtpliBD.ZNmCtpli";
inline constexpr char16_t kPublicKeyToken[] = u"5a1f0e3c9b27d486";
} // namespace IdentidadesNmCtpli

// The scan of a parameter string: blank-separated tokens and double-quoted tokens, in
// order, each trimmed. A double quote inside an unquoted token ends that token and opens
// a quoted one; a quote that is never closed gives an empty entry and the rest is
// scanned again.
QStringList EscanearParametros(const QString& pStTexto);

// Step 3 of the load: when pStParHpv, trimmed of blanks and control characters, is not
// empty, pSlParams becomes its scan without the entries that begin with "AND" (letter
// case ignored), and pStParHpv the first of those in the string's order (empty when
// none). Otherwise both are left alone.
void AnalizarParametros(QString& pStParHpv, QStringList& pSlParams);

// "version;date[;...]": the first two fields; a missing one is empty.
void DividirVersion(const QString& pStTexto, QString& pStVersion, QString& pStFecha);
