#pragma once
// The conditions of the query-by-example dialog: one row per field that the user may
// filter on, each with an operator and a value typed by the user.
//
// Rows come from a dataset's fields (SetCampos). Validar checks every value against its
// field's type; Sentencia turns the rows that carry a condition into SQL text whose
// values are literals written by this class, never the text as typed: a text value is
// quoted with its quotes doubled, a number or a date is parsed and written back in a
// fixed form, so no input can change the statement beyond a value.
//
// Why literals and not bound parameters: the statement text itself travels to the server
// with the batches of a run (and through the providers) without the client's parameter
// list, so its conditions must stand on their own.
//
// Thread: user-interface thread (no widgets are used here).
#include "platform/data/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zafiro::suite {

enum class TQbeOperador { Ninguno, Igual, Distinto, Mayor, MayorIgual, Menor, MenorIgual, Como, EsNulo, NoEsNulo };

struct TQbeCampo {
    QString StCampo;     // field name
    QString StTitulo;    // display label
    QString StColumna;   // what the statement compares (e.g. "A.COD_EMPL"); the name when empty
    data::TFieldType Tipo = data::TFieldType::ftString;
    TQbeOperador Operador = TQbeOperador::Ninguno;
    QString StValor{};
};

class TQbeCondiciones {
public:
    // The operators offered for a field type, in the dialog's order, and their captions.
    static std::vector<TQbeOperador> OperadoresDe(data::TFieldType pTipo);
    static QString TextoOperador(TQbeOperador pOperador);
    // True iff the operator needs a value.
    static bool LlevaValor(TQbeOperador pOperador);

    void SetCampos(std::vector<TQbeCampo> pCampos) { FCampos = std::move(pCampos); }
    std::vector<TQbeCampo>& Campos() { return FCampos; }
    const std::vector<TQbeCampo>& Campos() const { return FCampos; }
    // The row of a field (letter case ignored), or nullptr.
    TQbeCampo* Campo(const QString& pStCampo);
    // Sets a row's condition; core::Exception when the field is not offered or the
    // operator does not apply to its type.
    void Poner(const QString& pStCampo, TQbeOperador pOperador, const QString& pStValor = {});
    // Removes every condition (the rows stay).
    void Limpiar();
    bool HayCondiciones() const;

    // Upper-cased comparison of texts (the suite's SQLUpperCase).
    bool SQLUpperCase() const { return FBoUpper; }
    void SetSQLUpperCase(bool pBoValue) { FBoUpper = pBoValue; }

    // core::EConvertError naming the field (its title) and the value for the first value
    // that does not fit its field's type or is missing.
    void Validar() const;
    // The conditions joined with AND, each in parentheses; empty without conditions.
    // Validates first.
    QString Sentencia() const;

    // A text literal: quoted, inner quotes doubled; characters below U+0020 refused.
    static QString LiteralTexto(const QString& pStValor);

private:
    QString Condicion(const TQbeCampo& pCampo) const;

    std::vector<TQbeCampo> FCampos;
    bool FBoUpper = false;
};

} // namespace zafiro::suite
