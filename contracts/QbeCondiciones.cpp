/*
 * Turns per-field conditions into the text of an SQL filter. A field type is first reduced to a
 * class, which decides both the operators offered and how the value is parsed and written.
 * Sentencia joins what Condicion gives for each field, and Validar walks the same path and drops
 * the text, so both reject the same values. Column names enter the SQL exactly as the field
 * definition holds them; typed values go through Literal.
 */
#include "contracts/QbeCondiciones.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

#include <QDateTime>
#include <cmath>

namespace zafiro::suite {

using data::TFieldType;

namespace {

enum class TClase { Texto, Entero, Real, Fecha, Logico };

// A type not listed here is treated as text: its value is quoted and LIKE is offered.
TClase ClaseDe(TFieldType pTipo)
{
    switch (pTipo) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: case TFieldType::ftLongWord: case TFieldType::ftShortint: case TFieldType::ftByte:
        return TClase::Entero;
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
    case TFieldType::ftExtended: case TFieldType::ftSingle:
        return TClase::Real;
    case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime: case TFieldType::ftTimeStamp:
        return TClase::Fecha;
    case TFieldType::ftBoolean:
        return TClase::Logico;
    default:
        return TClase::Texto;
    }
}

// Ninguno and the two null tests have no symbol and give an empty string; Condicion deals with
// them before it gets here.
QString Simbolo(TQbeOperador pOperador)
{
    switch (pOperador) {
    case TQbeOperador::Igual: return QStringLiteral("=");
    case TQbeOperador::Distinto: return QStringLiteral("<>");
    case TQbeOperador::Mayor: return QStringLiteral(">");
    case TQbeOperador::MayorIgual: return QStringLiteral(">=");
    case TQbeOperador::Menor: return QStringLiteral("<");
    case TQbeOperador::MenorIgual: return QStringLiteral("<=");
    case TQbeOperador::Como: return QStringLiteral("LIKE");
    default: return {};
    }
}

// Names the field by its title, or by its field name when it has none. Being noreturn, it lets the
// branches of Literal end in a call to it.
[[noreturn]] void ValorInvalido(const TQbeCampo& pCampo, const QString& pStEsperado)
{
    throw core::EConvertError(QStringLiteral("El valor \"%1\" del campo %2 no es válido: se espera %3.")
                                  .arg(pCampo.StValor, pCampo.StTitulo.isEmpty() ? pCampo.StCampo : pCampo.StTitulo, pStEsperado));
}

// The value as SQL: parsed by the field's type and written back by us.
QString Literal(const TQbeCampo& pCampo, bool pBoUpper)
{
    // The trimmed copy serves the parsed classes only; the text branch at the end uses the value
    // as typed.
    const QString valor = core::Trim(pCampo.StValor);
    switch (ClaseDe(pCampo.Tipo)) {
    case TClase::Entero: {
        int64_t n = 0;
        if (!core::TryStrToInt64(valor, n))
            ValorInvalido(pCampo, QStringLiteral("un número entero"));
        // The number is written from the parsed value, not from the typed text, so " 42 " becomes
        // 42.
        return QString::number(n);
    }
    case TClase::Real: {
        double d = 0;
        // Infinities and NaN are refused too, since they have no plain numeric literal in SQL.
        if (!core::TryStrToFloat(valor, d) || !std::isfinite(d))
            ValorInvalido(pCampo, QStringLiteral("un número"));
        // 17 significant digits let any double be read back exactly, at the price of a longer
        // text: 0.1 is written as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case TClase::Fecha: {
        core::TDateTime f(0.0);
        if (!core::TryStrToDateTime(valor, f))
            ValorInvalido(pCampo, QStringLiteral("una fecha"));
        // Written year first with a 24-hour time and milliseconds, whatever form the user typed,
        // and quoted as a text literal.
        return TQbeCondiciones::LiteralTexto(core::ToQDateTime(f).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    case TClase::Logico: {
        // Upper-casing first makes "si", "Si" and "SI" equal; anything outside the two lists below
        // is an error, not false.
        const QString v = core::UpperCase(valor);
        if (v == u"S" || v == u"SI" || v == u"1" || v == u"TRUE" || v == u"VERDADERO")
            return QStringLiteral("1");
        if (v == u"N" || v == u"NO" || v == u"0" || v == u"FALSE" || v == u"FALSO")
            return QStringLiteral("0");
        ValorInvalido(pCampo, QStringLiteral("S o N"));
    }
    case TClase::Texto:
        break;
    }
    // Texts keep their inner blanks: a user may look for a value that has them.
    return TQbeCondiciones::LiteralTexto(pBoUpper ? pCampo.StValor.toUpper() : pCampo.StValor);
}

} // namespace

// Ninguno must stay first, since the dialog takes index 0 as no condition. A logical field gets 5
// entries, a number or date 9, and a text 10 because of LIKE.
std::vector<TQbeOperador> TQbeCondiciones::OperadoresDe(TFieldType pTipo)
{
    std::vector<TQbeOperador> r{TQbeOperador::Ninguno, TQbeOperador::Igual, TQbeOperador::Distinto};
    if (ClaseDe(pTipo) != TClase::Logico)
        r.insert(r.end(), {TQbeOperador::Mayor, TQbeOperador::MayorIgual, TQbeOperador::Menor, TQbeOperador::MenorIgual});
    if (ClaseDe(pTipo) == TClase::Texto)
        r.push_back(TQbeOperador::Como);
    r.insert(r.end(), {TQbeOperador::EsNulo, TQbeOperador::NoEsNulo});
    return r;
}

// Text for the user, not for the SQL: the comparison operators show their symbol, while LIKE and
// the null tests are put in words.
QString TQbeCondiciones::TextoOperador(TQbeOperador pOperador)
{
    switch (pOperador) {
    case TQbeOperador::Ninguno: return QString();
    case TQbeOperador::Como: return QStringLiteral("como (% y _ comodines)");
    case TQbeOperador::EsNulo: return QStringLiteral("vacío");
    case TQbeOperador::NoEsNulo: return QStringLiteral("no vacío");
    default: return Simbolo(pOperador);
    }
}

bool TQbeCondiciones::LlevaValor(TQbeOperador pOperador)
{
    return pOperador != TQbeOperador::Ninguno && pOperador != TQbeOperador::EsNulo && pOperador != TQbeOperador::NoEsNulo;
}

// Field names are matched without regard to case. The pointer leads into FCampos, so it is good
// only while that container is not altered; nullptr means the field is unknown.
TQbeCampo* TQbeCondiciones::Campo(const QString& pStCampo)
{
    for (TQbeCampo& c : FCampos)
        if (core::SameText(c.StCampo, pStCampo))
            return &c;
    return nullptr;
}

// Checks the field and that the operator suits its type, but not the value, which is first parsed
// by Validar or Sentencia. Both checks come before the assignments, so a refused call leaves the
// earlier condition in place.
void TQbeCondiciones::Poner(const QString& pStCampo, TQbeOperador pOperador, const QString& pStValor)
{
    TQbeCampo* c = Campo(pStCampo);
    if (!c)
        throw core::Exception(QStringLiteral("El campo %1 no se puede consultar.").arg(pStCampo));
    const auto ops = OperadoresDe(c->Tipo);
    if (std::find(ops.begin(), ops.end(), pOperador) == ops.end())
        throw core::Exception(
            QStringLiteral("El operador %1 no se aplica al campo %2.").arg(TextoOperador(pOperador), c->StTitulo));
    c->Operador = pOperador;
    c->StValor = pStValor;
}

// Keeps the fields themselves and resets only operator and value.
void TQbeCondiciones::Limpiar()
{
    for (TQbeCampo& c : FCampos) {
        c.Operador = TQbeOperador::Ninguno;
        c.StValor.clear();
    }
}

bool TQbeCondiciones::HayCondiciones() const
{
    return std::any_of(FCampos.begin(), FCampos.end(), [](const TQbeCampo& c) { return c.Operador != TQbeOperador::Ninguno; });
}

QString TQbeCondiciones::LiteralTexto(const QString& pStValor)
{
    // Tabs and line breaks are below 0x20 as well, so they are refused along with the other
    // control characters.
    for (QChar ch : pStValor)
        if (ch.unicode() < 0x20)
            throw core::EConvertError(QStringLiteral("El valor contiene caracteres de control."));
    // Quoting doubles the inner quotes: d'or becomes 'd''or', so a quote in the value cannot end
    // the literal.
    return core::QuotedStr(pStValor);
}

// Relies on Condicion throwing; the first field with a bad value stops the check, and its message
// is the one reported.
void TQbeCondiciones::Validar() const
{
    for (const TQbeCampo& c : FCampos)
        (void)Condicion(c);
}

QString TQbeCondiciones::Condicion(const TQbeCampo& pCampo) const
{
    // An empty result means that the field adds nothing, and Sentencia skips it.
    if (pCampo.Operador == TQbeOperador::Ninguno)
        return {};
    const QString columna = pCampo.StColumna.isEmpty() ? pCampo.StCampo : pCampo.StColumna;
    // The null tests are answered before the value is looked at, so a value left in the field is
    // ignored.
    if (pCampo.Operador == TQbeOperador::EsNulo)
        return columna + QStringLiteral(" IS NULL");
    if (pCampo.Operador == TQbeOperador::NoEsNulo)
        return columna + QStringLiteral(" IS NOT NULL");
    // A value of blanks only counts as missing, even for a text field, whose blanks are otherwise
    // kept.
    if (core::Trim(pCampo.StValor).isEmpty())
        throw core::EConvertError(QStringLiteral("Falta el valor del campo %1.").arg(pCampo.StTitulo.isEmpty() ? pCampo.StCampo : pCampo.StTitulo));
    const bool texto = ClaseDe(pCampo.Tipo) == TClase::Texto;
    // With FBoUpper, column and value are both raised, so case does not matter: "ana%" with LIKE
    // on NOMBRE gives UPPER(NOMBRE) LIKE 'ANA%'. Raising just one side would lose matches.
    const QString izquierda = texto && FBoUpper ? QStringLiteral("UPPER(%1)").arg(columna) : columna;
    return izquierda + QLatin1Char(' ') + Simbolo(pCampo.Operador) + QLatin1Char(' ') + Literal(pCampo, FBoUpper);
}

QString TQbeCondiciones::Sentencia() const
{
    // Each condition gets its own parentheses, as in (CODIGO = 5) AND (NOMBRE IS NULL). Without
    // conditions the result is empty, so the caller must not put a WHERE before it.
    QStringList partes;
    for (const TQbeCampo& c : FCampos) {
        const QString cond = Condicion(c);
        if (!cond.isEmpty())
            partes << QLatin1Char('(') + cond + QLatin1Char(')');
    }
    return partes.join(QStringLiteral(" AND "));
}

} // namespace zafiro::suite
