#include "server/SqlGuard.h"

#include "platform/core/Exceptions.h"
#include "server/FiltroLexico_p.h"
#include "server/SqlGuard_p.h"

#include <QSet>
#include <vector>

namespace zafiro::server {

namespace {

using lexico::TKind;
using lexico::TToken;

[[noreturn]] void Refuse(const QString& pStReason)
{
    throw core::Exception(QStringLiteral("Sentencia no permitida: %1").arg(pStReason));
}

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

bool lexico::EsPunto(const std::vector<TToken>& t, int i, QChar c)
{
    return i >= 0 && i < int(t.size()) && t[size_t(i)].Kind == TKind::Punct && t[size_t(i)].Text.front() == c;
}

bool lexico::EmparejarParentesis(const std::vector<TToken>& t, std::vector<int>& pPareja)
{
    pPareja.assign(t.size(), -1);
    std::vector<int> pila;
    for (int i = 0; i < int(t.size()); ++i) {
        if (EsPunto(t, i, QLatin1Char('('))) {
            pila.push_back(i);
        } else if (EsPunto(t, i, QLatin1Char(')'))) {
            if (pila.empty())
                return false;
            pPareja[size_t(i)] = pila.back();
            pPareja[size_t(pila.back())] = i;
            pila.pop_back();
        }
    }
    return pila.empty();
}

std::vector<TToken> lexico::Tokenize(const QString& s, bool pBoEstricto)
{
    std::vector<TToken> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            // Ends at the first "*/": where PostgreSQL nests comments this shows more of
            // the text as code, never less.
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                Refuse(QStringLiteral("comentario sin cerrar."));
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int start = i;
            QString body;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        body += c;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                body += s[i++];
            }
            if (!closed)
                Refuse(c == QLatin1Char('\'') ? QStringLiteral("texto entre comillas sin cerrar.")
                                              : QStringLiteral("identificador entre comillas sin cerrar."));
            // A string glued to a word such as E'..' takes backslash escapes on PostgreSQL.
            if (pBoEstricto && c == QLatin1Char('\'') && !out.empty() && out.back().Kind == TKind::Word && out.back().End == start
                && (out.back().Text == QStringLiteral("E")))
                Refuse(QStringLiteral("no se admiten textos con escapes (E'...')."));
            out.push_back({c == QLatin1Char('\'') ? TKind::String : TKind::QuotedIdent, body, start, i});
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(s[i + 1]) && (i == 0 || s[i - 1] != QLatin1Char(':'))) {
            const int start = i;
            ++i;
            while (i < n && IsIdentPart(s[i]))
                ++i;
            out.push_back({TKind::Param, s.mid(start + 1, i - start - 1).toUpper(), start, i});
            continue;
        }
        if (IsIdentStart(c)) {
            const int start = i;
            while (i < n && (IsIdentPart(s[i]) || (!pBoEstricto && s[i] == QLatin1Char('$'))))
                ++i;
            out.push_back({TKind::Word, s.mid(start, i - start).toUpper(), start, i});
            continue;
        }
        if (c.isDigit()) {
            const int start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('.') || s[i] == QLatin1Char('_')))
                ++i;
            out.push_back({TKind::Number, s.mid(start, i - start), start, i});
            continue;
        }
        if (pBoEstricto) {
            if (c == QLatin1Char('$'))
                Refuse(QStringLiteral("no se admite el carácter $ fuera de un texto."));
            if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('`'))
                Refuse(QStringLiteral("no se admiten corchetes ni acentos graves como comillas."));
            if (c == QLatin1Char('\\'))
                Refuse(QStringLiteral("no se admite la barra invertida fuera de un texto."));
        }
        out.push_back({TKind::Punct, QString(c), i, i + 1});
        ++i;
    }
    return out;
}

namespace {

using lexico::Tokenize;

const QSet<QString>& PalabrasProhibidas()
{
    static const QSet<QString> s = {
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("MERGE"),
        QStringLiteral("UPSERT"), QStringLiteral("DROP"), QStringLiteral("ALTER"), QStringLiteral("CREATE"),
        QStringLiteral("ATTACH"), QStringLiteral("DETACH"), QStringLiteral("PRAGMA"), QStringLiteral("VACUUM"),
        QStringLiteral("REINDEX"), QStringLiteral("GRANT"), QStringLiteral("REVOKE"), QStringLiteral("TRUNCATE"),
        QStringLiteral("COPY"), QStringLiteral("CALL"), QStringLiteral("EXECUTE"), QStringLiteral("EXEC"),
        QStringLiteral("DO"), QStringLiteral("SET"), QStringLiteral("RESET"), QStringLiteral("LOCK"),
        QStringLiteral("LISTEN"), QStringLiteral("UNLISTEN"), QStringLiteral("NOTIFY"), QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK"), QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"),
        QStringLiteral("INTO"), QStringLiteral("PREPARE"), QStringLiteral("DEALLOCATE"), QStringLiteral("DECLARE"),
        QStringLiteral("DISCARD"), QStringLiteral("LOAD"), QStringLiteral("REFRESH"), QStringLiteral("CLUSTER"),
        QStringLiteral("CHECKPOINT"), QStringLiteral("SECURITY"),
    };
    return s;
}

const QSet<QString>& EsquemasProhibidos()
{
    static const QSet<QString> s = {
        QStringLiteral("MAIN"), QStringLiteral("TEMP"), QStringLiteral("TEMPORARY"), QStringLiteral("PUBLIC"),
        QStringLiteral("PG_CATALOG"), QStringLiteral("INFORMATION_SCHEMA"), QStringLiteral("PG_TEMP"),
        QStringLiteral("PG_TOAST"),
    };
    return s;
}

// Plain functions: no side effects, no SQL run from a text, no access to files or settings.
const QSet<QString>& FuncionesPermitidas()
{
    static const QSet<QString> s = {
        // aggregates and windows
        QStringLiteral("COUNT"), QStringLiteral("SUM"), QStringLiteral("MIN"), QStringLiteral("MAX"),
        QStringLiteral("AVG"), QStringLiteral("TOTAL"), QStringLiteral("GROUP_CONCAT"), QStringLiteral("STRING_AGG"),
        QStringLiteral("ROW_NUMBER"), QStringLiteral("RANK"), QStringLiteral("DENSE_RANK"), QStringLiteral("NTILE"),
        QStringLiteral("LAG"), QStringLiteral("LEAD"), QStringLiteral("FIRST_VALUE"), QStringLiteral("LAST_VALUE"),
        QStringLiteral("NTH_VALUE"), QStringLiteral("PERCENT_RANK"), QStringLiteral("CUME_DIST"),
        // texts
        QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("TRIM"), QStringLiteral("LTRIM"),
        QStringLiteral("RTRIM"), QStringLiteral("BTRIM"), QStringLiteral("SUBSTR"), QStringLiteral("SUBSTRING"),
        QStringLiteral("LENGTH"), QStringLiteral("CHAR_LENGTH"), QStringLiteral("CHARACTER_LENGTH"),
        QStringLiteral("REPLACE"), QStringLiteral("INSTR"), QStringLiteral("POSITION"), QStringLiteral("STRPOS"),
        QStringLiteral("CONCAT"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("LPAD"),
        QStringLiteral("RPAD"), QStringLiteral("CHR"), QStringLiteral("CHAR"), QStringLiteral("ASCII"),
        QStringLiteral("INITCAP"), QStringLiteral("PRINTF"), QStringLiteral("LIKE"), QStringLiteral("GLOB"),
        // numbers
        QStringLiteral("ABS"), QStringLiteral("ROUND"), QStringLiteral("TRUNC"), QStringLiteral("FLOOR"),
        QStringLiteral("CEIL"), QStringLiteral("CEILING"), QStringLiteral("MOD"), QStringLiteral("POWER"),
        QStringLiteral("SQRT"), QStringLiteral("SIGN"), QStringLiteral("GREATEST"), QStringLiteral("LEAST"),
        // null handling and conversion
        QStringLiteral("COALESCE"), QStringLiteral("IFNULL"), QStringLiteral("NULLIF"), QStringLiteral("IIF"),
        QStringLiteral("NVL"), QStringLiteral("TYPEOF"), QStringLiteral("TO_CHAR"), QStringLiteral("TO_NUMBER"),
        QStringLiteral("TO_DATE"), QStringLiteral("TO_TIMESTAMP"),
        // dates
        QStringLiteral("DATE"), QStringLiteral("TIME"), QStringLiteral("DATETIME"), QStringLiteral("JULIANDAY"),
        QStringLiteral("STRFTIME"), QStringLiteral("DATE_TRUNC"), QStringLiteral("DATE_PART"), QStringLiteral("AGE"),
        QStringLiteral("NOW"), QStringLiteral("MAKE_DATE"), QStringLiteral("MAKE_TIMESTAMP"),
    };
    return s;
}

// Words that may stand before '(' without being a function call.
const QSet<QString>& PalabrasAntesDeParentesis()
{
    static const QSet<QString> s = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("AND"),
        QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("IN"), QStringLiteral("EXISTS"),
        QStringLiteral("ANY"), QStringLiteral("ALL"), QStringLiteral("SOME"), QStringLiteral("AS"),
        QStringLiteral("ON"), QStringLiteral("USING"), QStringLiteral("JOIN"), QStringLiteral("VALUES"),
        QStringLiteral("OVER"), QStringLiteral("FILTER"), QStringLiteral("WITHIN"), QStringLiteral("CASE"),
        QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("END"),
        QStringLiteral("IS"), QStringLiteral("BETWEEN"), QStringLiteral("ILIKE"), QStringLiteral("UNION"),
        QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("HAVING"), QStringLiteral("BY"),
        QStringLiteral("DISTINCT"), QStringLiteral("LATERAL"), QStringLiteral("ROW"), QStringLiteral("CAST"),
        QStringLiteral("EXTRACT"), QStringLiteral("INTERVAL"), QStringLiteral("LIMIT"), QStringLiteral("OFFSET"),
        QStringLiteral("WITH"), QStringLiteral("RECURSIVE"), QStringLiteral("MATERIALIZED"), QStringLiteral("LIKE"),
        QStringLiteral("ESCAPE"), QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("PARTITION"),
        QStringLiteral("ROWS"), QStringLiteral("RANGE"), QStringLiteral("GROUPS"), QStringLiteral("VARCHAR"),
        QStringLiteral("NUMERIC"), QStringLiteral("DECIMAL"), QStringLiteral("CHARACTER"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("INNER"), QStringLiteral("OUTER"),
        QStringLiteral("CROSS"), QStringLiteral("FULL"), QStringLiteral("NATURAL"),
    };
    return s;
}

// Index of the token that closes the parenthesis opened at pInOpen, or -1.
int MatchingParen(const std::vector<TToken>& t, int pInOpen)
{
    int depth = 0;
    for (int i = pInOpen; i < int(t.size()); ++i) {
        if (t[i].Kind != TKind::Punct)
            continue;
        if (t[i].Text == QStringLiteral("("))
            ++depth;
        else if (t[i].Text == QStringLiteral(")") && --depth == 0)
            return i;
    }
    return -1;
}

bool IsPunct(const std::vector<TToken>& t, int i, const char* p)
{
    return i >= 0 && i < int(t.size()) && t[i].Kind == TKind::Punct && t[i].Text == QLatin1String(p);
}

bool IsWord(const std::vector<TToken>& t, int i, const char* w)
{
    return i >= 0 && i < int(t.size()) && t[i].Kind == TKind::Word && t[i].Text == QLatin1String(w);
}

bool IsName(const TToken& t) { return t.Kind == TKind::Word || t.Kind == TKind::QuotedIdent; }

// Rewrites :NAME to ? and drops a trailing ';', from the very tokens the checks read, in
// the database's own dialect (nested comments, a carriage return ending a -- comment on
// PostgreSQL): a second scanner that read the comments otherwise would hand the database
// another statement than the one checked.
TSentenciaRevisada Rewrite(const QString& pStSql, const std::vector<TToken>& t, int pInEnd)
{
    TSentenciaRevisada r;
    int copied = 0;
    for (int i = 0; i < pInEnd; ++i) {
        if (t[i].Kind != TKind::Param)
            continue;
        r.StTexto += pStSql.mid(copied, t[i].Start - copied);
        r.StTexto += QLatin1Char('?');
        copied = t[i].End;
        r.SlParametros << t[i].Text;
    }
    const int stop = pInEnd < int(t.size()) ? t[pInEnd].Start : int(pStSql.size());
    r.StTexto += pStSql.mid(copied, stop - copied);
    return r;
}

} // namespace

std::atomic<bool> gBoFiltroLexico{true};

TSentenciaRevisada RevisarSelectCliente(const QString& pStSql, const QStringList& pSlEsquemas)
{
    if (!gBoFiltroLexico)
        return ParametrizarSentencia(pStSql);
    const std::vector<TToken> t = Tokenize(pStSql, true);
    if (t.empty())
        Refuse(QStringLiteral("la sentencia está vacía."));

    // One statement: a ';' may only close the text.
    int end = int(t.size());
    for (int i = 0; i < int(t.size()); ++i) {
        if (IsPunct(t, i, ";")) {
            for (int k = i + 1; k < int(t.size()); ++k)
                if (!IsPunct(t, k, ";"))
                    Refuse(QStringLiteral("contiene más de una sentencia."));
            end = i;
            break;
        }
    }
    if (end == 0)
        Refuse(QStringLiteral("la sentencia está vacía."));
    if (!(IsWord(t, 0, "SELECT") || IsWord(t, 0, "WITH")))
        Refuse(QStringLiteral("solo se admiten consultas SELECT."));

    QSet<QString> schemas = EsquemasProhibidos();
    for (const QString& e : pSlEsquemas)
        schemas.insert(e.toUpper());

    for (int i = 0; i < end; ++i) {
        const TToken& tk = t[i];
        if (tk.Kind == TKind::Word && PalabrasProhibidas().contains(tk.Text))
            Refuse(QStringLiteral("solo se admiten consultas de lectura (%1).").arg(tk.Text));
        if (!IsName(tk))
            continue;
        const QString name = tk.Text.toUpper();
        if (name.startsWith(QStringLiteral("PG_")) || name.startsWith(QStringLiteral("SQLITE_")))
            Refuse(QStringLiteral("no se admiten objetos del sistema (%1).").arg(tk.Text));
        if (IsPunct(t, i + 1, ".")) {
            if (schemas.contains(name))
                Refuse(QStringLiteral("no se admite nombrar un esquema (%1).").arg(tk.Text));
            if (i + 3 < end && IsName(t[i + 2]) && IsPunct(t, i + 3, "."))
                Refuse(QStringLiteral("no se admiten nombres de tres partes."));
        }
        if (IsPunct(t, i + 1, "(")) {
            if (tk.Kind == TKind::Word && (PalabrasAntesDeParentesis().contains(name) || FuncionesPermitidas().contains(name)))
                continue;
            // A common table expression's column list: name(cols) AS (...)
            const int close = MatchingParen(t, i + 1);
            if (close > 0 && IsWord(t, close + 1, "AS")
                && (IsPunct(t, close + 2, "(") || (IsWord(t, close + 2, "MATERIALIZED") && IsPunct(t, close + 3, "("))
                    || (IsWord(t, close + 2, "NOT") && IsWord(t, close + 3, "MATERIALIZED"))))
                continue;
            Refuse(QStringLiteral("función no permitida (%1).").arg(tk.Text));
        }
    }
    return Rewrite(pStSql, t, end);
}

bool FuncionPermitida(const QString& pStNombre)
{
    return FuncionesPermitidas().contains(pStNombre.toUpper());
}

TSentenciaRevisada ParametrizarSentencia(const QString& pStSql)
{
    const std::vector<TToken> t = Tokenize(pStSql, false);
    int end = int(t.size());
    while (end > 0 && IsPunct(t, end - 1, ";"))
        --end;
    return Rewrite(pStSql, t, end);
}

QString NormalizarSentencia(const QString& pStSql)
{
    const std::vector<TToken> t = Tokenize(pStSql, false);
    QString out;
    const auto tight = [](const TToken& x) {
        return x.Kind == TKind::Punct
               && (x.Text == QStringLiteral("(") || x.Text == QStringLiteral(")") || x.Text == QStringLiteral(",")
                   || x.Text == QStringLiteral("="));
    };
    for (int i = 0; i < int(t.size()); ++i) {
        const TToken& x = t[i];
        if (i > 0 && !tight(x) && !tight(t[i - 1]))
            out += QLatin1Char(' ');
        switch (x.Kind) {
        case TKind::String:
            out += QLatin1Char('\'') + QString(x.Text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            break;
        case TKind::QuotedIdent:
            out += QLatin1Char('"') + QString(x.Text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            break;
        case TKind::Param:
            out += QLatin1Char(':') + x.Text;
            break;
        default:
            out += x.Text.toUpper();
        }
    }
    return out;
}

} // namespace zafiro::server
