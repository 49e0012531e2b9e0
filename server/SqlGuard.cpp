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

// Throws on every path, so the code after a failed check needs no else or return.
[[noreturn]] void Refuse(const QString& pStReason)
{
    throw core::Exception(QStringLiteral("Sentencia no permitida: %1").arg(pStReason));
}

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// The blanks of both databases' lexers; any other white space or control character is
// read differently by them (PostgreSQL takes every character above 127 into a name).
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}
bool IsWordToken(const std::vector<lexico::TToken>& t, int i, QLatin1StringView w, int pInEnd)
{
    return i >= 0 && i < int(t.size()) && t[size_t(i)].End == pInEnd && lexico::EsLaPalabra(t[size_t(i)], w);
}

// PostgreSQL's dollar quote tag at i ("$$" or "$tag$"): its length, or 0.
int DollarTag(const QString& s, int i)
{
    const int n = int(s.size());
    int k = i + 1;
    if (k < n && (s[k].isLetter() || s[k] == QLatin1Char('_'))) {
        ++k;
        while (k < n && IsIdentPart(s[k]))
            ++k;
    }
    return k < n && s[k] == QLatin1Char('$') ? k + 1 - i : 0;
}

} // namespace

bool lexico::EsPunto(const std::vector<TToken>& t, int i, QChar c)
{
    return i >= 0 && i < int(t.size()) && t[size_t(i)].Kind == TKind::Punct && t[size_t(i)].Text.front() == c;
}

bool lexico::EsLaPalabra(const TToken& t, QLatin1StringView pStPalabra)
{
    return t.Kind == TKind::Word && t.Text.compare(pStPalabra, Qt::CaseInsensitive) == 0;
}

QString lexico::Mayusculas(const TToken& t)
{
    return t.Text.toString().toUpper();
}

QString lexico::ValorEntreComillas(const TToken& t)
{
    // The quote is the character before the body (a dollar quote keeps its body as is).
    const QChar comilla = t.Text.data() ? t.Text.data()[-1] : QChar();
    QString valor = t.Text.toString();
    if (comilla == QLatin1Char('\'') || comilla == QLatin1Char('"'))
        valor.replace(QString(2, comilla), QString(comilla));
    return valor;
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
    const QStringView v(s);
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            if (pBoEstricto)
                Refuse(QStringLiteral("carácter no admitido fuera de un texto (U+%1).").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // PostgreSQL ends the comment at a carriage return as well, SQLite only at a
            // line feed.
            while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r'))
                ++i;
            if (pBoEstricto && i < n && s[i] == QLatin1Char('\r') && (i + 1 >= n || s[i + 1] != QLatin1Char('\n')))
                Refuse(QStringLiteral("un comentario -- termina en un retorno de carro sin salto de línea."));
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            // PostgreSQL nests comments, SQLite does not.
            int nivel = 1;
            i += 2;
            while (i < n && nivel > 0) {
                if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
                    if (pBoEstricto)
                        Refuse(QStringLiteral("no se admiten comentarios anidados."));
                    ++nivel;
                    i += 2;
                } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                    --nivel;
                    i += 2;
                } else {
                    ++i;
                }
            }
            if (nivel > 0)
                Refuse(QStringLiteral("comentario sin cerrar."));
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int start = i;
            ++i;
            bool closed = false;
            bool doubled = false;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        doubled = true;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                ++i;
            }
            if (!closed)
                Refuse(c == QLatin1Char('\'') ? QStringLiteral("texto entre comillas sin cerrar.")
                                              : QStringLiteral("identificador entre comillas sin cerrar."));
            if (pBoEstricto) {
                const int k = int(out.size()) - 1;
                // U&'..' and U&"..": PostgreSQL reads escapes in them.
                if (k >= 1 && EsPunto(out, k, QLatin1Char('&')) && out.back().End == start
                    && IsWordToken(out, k - 1, QLatin1StringView("U"), out.back().Start))
                    Refuse(QStringLiteral("no se admiten textos ni identificadores con escapes Unicode (U&'...')."));
                // E'..' takes backslash escapes on PostgreSQL; B'..' and X'..' know no
                // doubled quote (the string ends at the first one).
                if (c == QLatin1Char('\'') && IsWordToken(out, k, QLatin1StringView("E"), start))
                    Refuse(QStringLiteral("no se admiten textos con escapes (E'...')."));
                if (c == QLatin1Char('\'') && doubled
                    && (IsWordToken(out, k, QLatin1StringView("B"), start) || IsWordToken(out, k, QLatin1StringView("X"), start)))
                    Refuse(QStringLiteral("no se admiten comillas dobladas en un texto binario o hexadecimal."));
            }
            out.push_back({c == QLatin1Char('\'') ? TKind::String : TKind::QuotedIdent, v.mid(start + 1, i - start - 2), start, i});
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(s[i + 1]) && (i == 0 || s[i - 1] != QLatin1Char(':'))) {
            const int start = i;
            ++i;
            while (i < n && IsIdentPart(s[i]))
                ++i;
            out.push_back({TKind::Param, v.mid(start + 1, i - start - 1), start, i});
            continue;
        }
        if (IsIdentStart(c)) {
            const int start = i;
            while (i < n && (IsIdentPart(s[i]) || (!pBoEstricto && s[i] == QLatin1Char('$'))))
                ++i;
            out.push_back({TKind::Word, v.mid(start, i - start), start, i});
            continue;
        }
        if (IsDigit(c) || (c == QLatin1Char('.') && i + 1 < n && IsDigit(s[i + 1]))) {
            const int start = i;
            while (i < n && IsDigit(s[i]))
                ++i;
            if (i < n && s[i] == QLatin1Char('.')) {
                ++i;
                while (i < n && IsDigit(s[i]))
                    ++i;
            }
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                int k = i + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && IsDigit(s[k])) {
                    i = k;
                    while (i < n && IsDigit(s[i]))
                        ++i;
                }
            }
            // A number glued to a name ("1AS", "0x1F") is split by one database and
            // refused or read otherwise by the other.
            if (i < n && (IsIdentPart(s[i]) || s[i] == QLatin1Char('.') || s[i] == QLatin1Char('$'))) {
                if (pBoEstricto)
                    Refuse(QStringLiteral("número mal formado (%1).").arg(v.mid(start, std::min(i + 1, n) - start)));
                while (i < n && (IsIdentPart(s[i]) || s[i] == QLatin1Char('.')))
                    ++i;
            }
            out.push_back({TKind::Number, v.mid(start, i - start), start, i});
            continue;
        }
        if (c == QLatin1Char('$') && !pBoEstricto) {
            // A dollar-quoted text, read whole so that nothing in it looks like code.
            if (const int tag = DollarTag(s, i)) {
                const int cierre = s.indexOf(v.mid(i, tag), i + tag);
                if (cierre < 0)
                    Refuse(QStringLiteral("texto entre comillas sin cerrar."));
                out.push_back({TKind::String, v.mid(i + tag, cierre - i - tag), i, cierre + tag});
                i = cierre + tag;
                continue;
            }
        }
        if (pBoEstricto) {
            if (c == QLatin1Char('$'))
                Refuse(QStringLiteral("no se admite el carácter $ fuera de un texto."));
            if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('`'))
                Refuse(QStringLiteral("no se admiten corchetes ni acentos graves como comillas."));
            if (c == QLatin1Char('\\'))
                Refuse(QStringLiteral("no se admite la barra invertida fuera de un texto."));
            if (c.unicode() > 127)
                Refuse(QStringLiteral("carácter no admitido fuera de un texto (U+%1).").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
        out.push_back({TKind::Punct, v.mid(i, 1), i, i + 1});
        ++i;
    }
    return out;
}

namespace {

using lexico::Tokenize;

// Matched against unquoted words at any position, not just the first, because PostgreSQL allows
// WITH X AS (DELETE ...) and SELECT ... INTO creates a table. The cost is that an unquoted column
// called LOAD or SET is refused too, as is SELECT ... FOR UPDATE.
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

// These names are refused only in front of a dot: PUBLIC.CLIENTES is rejected, while a column
// called PUBLIC on its own passes. The caller's own schemas are added for each check.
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
    // FuncionPermitida() answers from this same set, so a name added here is accepted there as
    // well. Entries must be in upper case, because both lookups convert the name first.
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
    // Type names with a size, such as NUMERIC(10,2), are listed because they look like calls to
    // the scan. LEFT, RIGHT and LIKE are also in the function set, since each can be a keyword or
    // a function.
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
        if (lexico::EsPunto(t, i, QLatin1Char('(')))
            ++depth;
        else if (lexico::EsPunto(t, i, QLatin1Char(')')) && --depth == 0)
            return i;
    }
    return -1;
}

bool IsPunct(const std::vector<TToken>& t, int i, char p)
{
    return lexico::EsPunto(t, i, QLatin1Char(p));
}

bool IsWord(const std::vector<TToken>& t, int i, const char* w)
{
    return i >= 0 && i < int(t.size()) && lexico::EsLaPalabra(t[size_t(i)], QLatin1StringView(w));
}

// A name's text as the checks compare it: upper case, a quoted one without its quotes.
QString NameOf(const TToken& t)
{
    return (t.Kind == TKind::QuotedIdent ? lexico::ValorEntreComillas(t) : t.Text.toString()).toUpper();
}

bool IsName(const TToken& t) { return t.Kind == TKind::Word || t.Kind == TKind::QuotedIdent; }

// Rewrites :NAME to a placeholder and drops a trailing ';', from the very tokens the
// checks read: a second scanner that read the comments otherwise would hand the database
// another statement than the one checked.
TSentenciaRevisada Rewrite(const QString& pStSql, const std::vector<TToken>& t, int pInEnd, TMarcadores pMarcadores)
{
    TSentenciaRevisada r;
    int copied = 0;
    for (int i = 0; i < pInEnd; ++i) {
        if (t[i].Kind != TKind::Param)
            continue;
        r.StTexto += QStringView(pStSql).mid(copied, t[i].Start - copied);
        r.SlParametros << t[i].Text.toString().toUpper();
        if (pMarcadores == TMarcadores::Numerados)
            r.StTexto += QLatin1Char('$') + QString::number(r.SlParametros.size());
        else
            r.StTexto += QLatin1Char('?');
        copied = t[i].End;
    }
    const int stop = pInEnd < int(t.size()) ? t[pInEnd].Start : int(pStSql.size());
    r.StTexto += pStSql.mid(copied, stop - copied);
    return r;
}

} // namespace

// Applies to the whole process and is atomic because sessions on different threads can read it
// while it changes.
std::atomic<bool> gBoFiltroLexico{true};

TSentenciaRevisada RevisarSelectCliente(const QString& pStSql, const QStringList& pSlEsquemas, TMarcadores pMarcadores)
{
    if (!gBoFiltroLexico)
        return ParametrizarSentencia(pStSql, pMarcadores);
    const std::vector<TToken> t = Tokenize(pStSql, true);
    if (t.empty())
        Refuse(QStringLiteral("la sentencia está vacía."));

    // One statement: a ';' may only close the text.
    int end = int(t.size());
    for (int i = 0; i < int(t.size()); ++i) {
        if (IsPunct(t, i, ';')) {
            for (int k = i + 1; k < int(t.size()); ++k)
                if (!IsPunct(t, k, ';'))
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
        if (!IsName(tk))
            continue;
        const QString name = NameOf(tk);
        if (tk.Kind == TKind::Word && PalabrasProhibidas().contains(name))
            Refuse(QStringLiteral("solo se admiten consultas de lectura (%1).").arg(name));
        if (name.startsWith(QStringLiteral("PG_")) || name.startsWith(QStringLiteral("SQLITE_")))
            Refuse(QStringLiteral("no se admiten objetos del sistema (%1).").arg(tk.Text));
        if (IsPunct(t, i + 1, '.')) {
            if (schemas.contains(name))
                Refuse(QStringLiteral("no se admite nombrar un esquema (%1).").arg(tk.Text));
            if (i + 3 < end && IsName(t[i + 2]) && IsPunct(t, i + 3, '.'))
                Refuse(QStringLiteral("no se admiten nombres de tres partes."));
        }
        if (IsPunct(t, i + 1, '(')) {
            if (tk.Kind == TKind::Word && (PalabrasAntesDeParentesis().contains(name) || FuncionesPermitidas().contains(name)))
                continue;
            // A common table expression's column list: name(cols) AS (...)
            const int close = MatchingParen(t, i + 1);
            if (close > 0 && IsWord(t, close + 1, "AS")
                && (IsPunct(t, close + 2, '(') || (IsWord(t, close + 2, "MATERIALIZED") && IsPunct(t, close + 3, '('))
                    || (IsWord(t, close + 2, "NOT") && IsWord(t, close + 3, "MATERIALIZED"))))
                continue;
            Refuse(QStringLiteral("función no permitida (%1).").arg(tk.Text));
        }
    }
    return Rewrite(pStSql, t, end, pMarcadores);
}

bool FuncionPermitida(const QString& pStNombre)
{
    return FuncionesPermitidas().contains(pStNombre.toUpper());
}

TSentenciaRevisada ParametrizarSentencia(const QString& pStSql, TMarcadores pMarcadores)
{
    const std::vector<TToken> t = Tokenize(pStSql, false);
    int end = int(t.size());
    while (end > 0 && IsPunct(t, end - 1, ';'))
        --end;
    return Rewrite(pStSql, t, end, pMarcadores);
}

QString NormalizarSentencia(const QString& pStSql)
{
    const std::vector<TToken> t = Tokenize(pStSql, false);
    QString out;
    const auto tight = [](const TToken& x) {
        return x.Kind == TKind::Punct
               && (x.Text.front() == QLatin1Char('(') || x.Text.front() == QLatin1Char(')') || x.Text.front() == QLatin1Char(',')
                   || x.Text.front() == QLatin1Char('='));
    };
    for (int i = 0; i < int(t.size()); ++i) {
        const TToken& x = t[i];
        if (i > 0 && !tight(x) && !tight(t[i - 1]))
            out += QLatin1Char(' ');
        switch (x.Kind) {
        case TKind::String:
            out += QLatin1Char('\'') + lexico::ValorEntreComillas(x).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            break;
        case TKind::QuotedIdent:
            out += QLatin1Char('"') + lexico::ValorEntreComillas(x).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            break;
        case TKind::Param:
            out += QLatin1Char(':') + x.Text.toString().toUpper();
            break;
        default:
            out += x.Text.toString().toUpper();
        }
    }
    return out;
}

} // namespace zafiro::server
