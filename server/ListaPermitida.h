#pragma once
// The statements that EjecutarSQL runs, per program. A client's statement runs only when
// its normalised text (NormalizarSentencia) equals one of its program's entries; the
// server then runs its own copy with the values bound. Each parameter's name says what
// its value must be, so that a client can only touch its own rows.
#include <QString>
#include <QStringList>
#include <vector>

namespace zafiro::server {

enum class TRolValor {
    Empresa, // one of the companies of the session's user
    Sesion,  // a session number of the session's user
    Usuario, // the session's user (blanks and letter case ignored)
    Programa // the session's program (blanks and letter case ignored)
};

struct TSentenciaPermitida {
    QString StPrograma;
    QString StTexto;             // as the client sends it
    std::vector<TRolValor> Roles; // one per parameter, in order of appearance
};

// The entry of pStPrograma whose text matches pStSentencia; nullptr when none.
const TSentenciaPermitida* BuscarPermitida(const QString& pStPrograma, const QString& pStSentencia);

} // namespace zafiro::server
