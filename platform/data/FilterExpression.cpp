/*
 * Turns a filter text into a tree of conditions and decides whether a row of values passes it.
 * Parse runs Lexer, which cuts the text into tokens, and Parser, which builds the TFilterNode
 * tree. Bind then finds each field's position and converts the literals, and Evaluate walks the
 * tree for one row. Bind has to succeed before Evaluate, since a field operand has index -1 until
 * then, and again after the definitions or options change. Syntax errors travel inside as a
 * position and a reason, and Parse turns them into EDatabaseError.
 */
#include "platform/data/FilterExpression.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"
#include "platform/data/Field.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zafiro::data {

using core::EDatabaseError;
using core::Variant;

namespace {

[[noreturn]] void Fail(const QString& text, const QString& reason)
{
    // The two-argument form of arg fills both places in one pass, so a %2 inside the filter text
    // is not taken for a placeholder.
    throw EDatabaseError(QStringLiteral("Error en el filtro '%1': %2").arg(text, reason));
}

bool IsDate(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime
        || t == TFieldType::ftTimeStamp;
}

bool ParseDateLiteral(const QString& s, core::TDateTime& out)
{
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                                          "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"};
    const QString t = core::Trim(s);
    // Each format must match the whole text. One with hours and minutes but no seconds fails the
    // first two and matches the third; TryStrToDateTime is asked only when none fits.
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) {
            out = core::FromQDateTime(dt);
            return true;
        }
    }
    return core::TryStrToDateTime(t, out);
}

// ---- tokens ----

enum class Tok { End, Ident, Number, String, LParen, RParen, Comma, Op, Kw };

struct Token {
    Tok Kind = Tok::End;
    QString Text; // identifier, literal, operator or upper-case keyword
    int Pos = 0;  // 1-based
};

// Cuts the text into tokens from left to right. What it can't read is thrown as a pair of 1-based
// position and reason, which Parse catches.
class Lexer {
public:
    Lexer(const QString& s) : FSrc(s) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        const int n = int(FSrc.size());
        int i = 0;
        while (true) {
            while (i < n && FSrc[i].isSpace())
                ++i;
            Token t;
            t.Pos = i + 1;
            // The End token closes the list even for an empty text; Parser depends on it to stop.
            // Its position is one past the last character.
            if (i >= n) {
                out.push_back(t);
                return out;
            }
            const QChar c = FSrc[i];
            if (c == u'(' || c == u')' || c == u',') {
                t.Kind = c == u'(' ? Tok::LParen : (c == u')' ? Tok::RParen : Tok::Comma);
                t.Text = c;
                ++i;
            } else if (c == u'\'') {
                QString v;
                ++i;
                bool closed = false;
                while (i < n) {
                    // A doubled quote stands for one quote inside the text: 'a''b' yields a'b. A
                    // single one ends the literal.
                    if (FSrc[i] == u'\'') {
                        if (i + 1 < n && FSrc[i + 1] == u'\'') {
                            v += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    v += FSrc[i++];
                }
                if (!closed)
                    throw std::pair<int, QString>(t.Pos, QStringLiteral("texto sin cerrar"));
                t.Kind = Tok::String;
                t.Text = v;
            } else if (c == u'[') {
                // The name runs up to the first closing bracket, so it may hold spaces or be a
                // keyword: [IN] is a field, IN is not.
                const int close = FSrc.indexOf(u']', i + 1);
                if (close < 0)
                    throw std::pair<int, QString>(t.Pos, QStringLiteral("nombre de campo sin cerrar"));
                t.Kind = Tok::Ident;
                t.Text = FSrc.mid(i + 1, close - i - 1);
                i = close + 1;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && FSrc[i + 1].isDigit())) {
                int j = i;
                while (j < n && FSrc[j].isDigit())
                    ++j;
                if (j < n && FSrc[j] == u'.') {
                    ++j;
                    while (j < n && FSrc[j].isDigit())
                        ++j;
                }
                // The exponent counts only when a digit follows it. 1e5 is one number, but 12e
                // stops at 12 and leaves e to become an identifier.
                if (j < n && (FSrc[j] == u'e' || FSrc[j] == u'E')) {
                    int k = j + 1;
                    if (k < n && (FSrc[k] == u'+' || FSrc[k] == u'-'))
                        ++k;
                    if (k < n && FSrc[k].isDigit()) {
                        while (k < n && FSrc[k].isDigit())
                            ++k;
                        j = k;
                    }
                }
                t.Kind = Tok::Number;
                t.Text = FSrc.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                int j = i;
                // Dots belong to the name, so t.code is one identifier and must match a field name
                // as a whole.
                while (j < n && (FSrc[j].isLetterOrNumber() || FSrc[j] == u'_' || FSrc[j] == u'.'))
                    ++j;
                t.Text = FSrc.mid(i, j - i);
                const QString up = core::UpperCase(t.Text);
                static const QStringList kws = {"AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN", "TRUE", "FALSE"};
                if (kws.contains(up)) {
                    t.Kind = Tok::Kw;
                    t.Text = up;
                } else {
                    t.Kind = Tok::Ident;
                }
                i = j;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!' || c == u'-') {
                QString op = c;
                if (i + 1 < n) {
                    const QChar d = FSrc[i + 1];
                    // Takes the longer operator where one fits: <= is one token, while =-5 gives =
                    // and then - before the number.
                    if ((c == u'<' && (d == u'=' || d == u'>')) || (c == u'>' && d == u'=') || (c == u'!' && d == u'='))
                        op += d;
                }
                if (op == QStringLiteral("!"))
                    throw std::pair<int, QString>(t.Pos, QStringLiteral("carácter inesperado '!'"));
                t.Kind = Tok::Op;
                t.Text = op;
                i += int(op.size());
            } else {
                throw std::pair<int, QString>(t.Pos, QStringLiteral("carácter inesperado '%1'").arg(c));
            }
            out.push_back(t);
        }
    }

private:
    const QString& FSrc;
};

} // namespace

// ---- tree ----

struct TOperand {
    bool IsField = false;
    QString Name;    // field name
    int Index = -1;  // bound field index
    TFieldType Type = TFieldType::ftUnknown;
    Variant Value;   // literal, converted by Bind
    // Kept beside Value so that a repeated Bind converts from the original and not from an earlier
    // result.
    Variant Source;  // literal as written
    bool Quoted = false;

    // For a field, Index must have been set by Bind, and row must hold its values in the order of
    // the definitions.
    Variant Get(const std::vector<Variant>& row) const { return IsField ? row[size_t(Index)] : Value; }
};

// One condition of the filter. K decides which members count: Kids for And and Or, L for Not, Ops
// for the others. Op serves Compare, Pattern serves Like, and Negate serves IsNull, Like and In.
struct TFilterNode {
    enum Kind { And, Or, Not, Compare, IsNull, Like, In, Truth } K;
    // And/Or keep their operands side by side, so that a long chain stays one level
    // deep for binding, evaluation and destruction; Not keeps its operand in L.
    std::vector<std::unique_ptr<TFilterNode>> Kids;
    std::unique_ptr<TFilterNode> L;
    QString Op;
    bool Negate = false;
    std::vector<TOperand> Ops; // Compare: 2; IsNull/Truth: 1; Like: 2; In: 1 + list
    QRegularExpression Pattern;
    bool CaseInsensitive = false;

    explicit TFilterNode(Kind k) : K(k) {}
};

namespace {

// Recursive descent with one method per level: Condition handles OR, Term AND, Factor NOT and
// parentheses, Predicate a single test. So a = 1 OR b = 2 AND c = 3 becomes an Or of a = 1 and an
// And of the other two. Errors are thrown with the position of the current token.
class Parser {
public:
    Parser(const QString& text, std::vector<Token> toks) : FText(text), FToks(std::move(toks)) {}

    std::unique_ptr<TFilterNode> Run()
    {
        auto n = Condition();
        if (Peek().Kind != Tok::End)
            Error(QStringLiteral("se esperaba el final de la expresión"));
        return n;
    }

private:
    const Token& Peek() const { return FToks[FPos]; }
    // Stays on the last token, which is End, so Peek can't run past the list.
    Token Take() { return FToks[FPos < FToks.size() - 1 ? FPos++ : FPos]; }
    bool IsKw(const char* kw) const { return Peek().Kind == Tok::Kw && Peek().Text == QLatin1String(kw); }
    [[noreturn]] void Error(const QString& what) const
    {
        throw std::pair<int, QString>(Peek().Pos, what);
    }

    std::unique_ptr<TFilterNode> Condition()
    {
        auto first = Term();
        // A lone operand is returned unwrapped; an Or node therefore has at least two Kids, and a
        // OR b OR c gives one node with three.
        if (!IsKw("OR"))
            return first;
        auto n = std::make_unique<TFilterNode>(TFilterNode::Or);
        n->Kids.push_back(std::move(first));
        while (IsKw("OR")) {
            Take();
            n->Kids.push_back(Term());
        }
        return n;
    }

    std::unique_ptr<TFilterNode> Term()
    {
        auto first = Factor();
        if (!IsKw("AND"))
            return first;
        auto n = std::make_unique<TFilterNode>(TFilterNode::And);
        n->Kids.push_back(std::move(first));
        while (IsKw("AND")) {
            Take();
            n->Kids.push_back(Factor());
        }
        return n;
    }

    std::unique_ptr<TFilterNode> Factor()
    {
        // Limits how deep this recursion, and later the one over the finished tree, can go. The
        // innermost predicate counts too, so 199 nested parentheses pass and 200 are refused.
        // Neighbours in an AND or OR chain don't add up, because the count drops again on leaving.
        if (++FDepth > 200)
            Error(QStringLiteral("expresión demasiado anidada"));
        std::unique_ptr<TFilterNode> result;
        if (IsKw("NOT")) {
            Take();
            result = std::make_unique<TFilterNode>(TFilterNode::Not);
            // NOT binds to the next factor only: NOT a AND b means (NOT a) AND b.
            result->L = Factor();
        } else if (Peek().Kind == Tok::LParen) {
            Take();
            result = Condition();
            if (Peek().Kind != Tok::RParen)
                Error(QStringLiteral("se esperaba ')'"));
            Take();
        } else {
            result = Predicate();
        }
        --FDepth;
        return result;
    }

    TOperand Operand()
    {
        TOperand o;
        const Token t = Peek();
        if (t.Kind == Tok::Ident) {
            Take();
            o.IsField = true;
            o.Name = t.Text;
        } else if (t.Kind == Tok::Number || (t.Kind == Tok::Op && t.Text == QStringLiteral("-"))) {
            Take();
            QString num = t.Text;
            if (t.Kind == Tok::Op) {
                // The sign is a token of its own and only a number may follow, so -5 is accepted
                // and -Field is not.
                if (Peek().Kind != Tok::Number)
                    Error(QStringLiteral("se esperaba un número"));
                num = QStringLiteral("-") + Take().Text;
            }
            bool ok = false;
            // Whole numbers are tried first and stay exact; 1.5, 1e5 and numbers too large for 64
            // bits fall to double.
            const qlonglong i = num.toLongLong(&ok);
            if (ok)
                o.Source = Variant(i);
            else {
                const double dv = num.toDouble(&ok);
                if (!ok)
                    Error(QStringLiteral("número no válido '%1'").arg(num));
                o.Source = Variant(dv);
            }
        } else if (t.Kind == Tok::String) {
            Take();
            o.Source = Variant(t.Text);
            o.Quoted = true;
        } else if (t.Kind == Tok::Kw && (t.Text == QStringLiteral("TRUE") || t.Text == QStringLiteral("FALSE"))) {
            Take();
            o.Source = Variant(t.Text == QStringLiteral("TRUE"));
        } else {
            Error(t.Kind == Tok::End ? QStringLiteral("falta un operando al final") : QStringLiteral("se esperaba un campo o un valor"));
        }
        o.Value = o.Source;
        return o;
    }

    std::unique_ptr<TFilterNode> Predicate()
    {
        TOperand left = Operand();
        const Token t = Peek();
        if (t.Kind == Tok::Op && t.Text != QStringLiteral("-")) {
            Take();
            auto n = std::make_unique<TFilterNode>(TFilterNode::Compare);
            n->Op = t.Text == QStringLiteral("!=") ? QStringLiteral("<>") : t.Text;
            n->Ops.push_back(left);
            n->Ops.push_back(Operand());
            return n;
        }
        if (IsKw("IS")) {
            Take();
            auto n = std::make_unique<TFilterNode>(TFilterNode::IsNull);
            if (IsKw("NOT")) {
                Take();
                n->Negate = true;
            }
            if (!IsKw("NULL"))
                Error(QStringLiteral("se esperaba NULL"));
            Take();
            n->Ops.push_back(left);
            return n;
        }
        bool negate = false;
        if (IsKw("NOT")) {
            Take();
            negate = true;
            if (!IsKw("LIKE") && !IsKw("IN"))
                Error(QStringLiteral("se esperaba LIKE o IN"));
        }
        if (IsKw("LIKE")) {
            Take();
            auto n = std::make_unique<TFilterNode>(TFilterNode::Like);
            n->Negate = negate;
            n->Ops.push_back(left);
            if (Peek().Kind != Tok::String)
                Error(QStringLiteral("se esperaba un texto entre comillas después de LIKE"));
            n->Ops.push_back(Operand());
            return n;
        }
        if (IsKw("IN")) {
            Take();
            auto n = std::make_unique<TFilterNode>(TFilterNode::In);
            n->Negate = negate;
            n->Ops.push_back(left);
            if (Peek().Kind != Tok::LParen)
                Error(QStringLiteral("se esperaba '(' después de IN"));
            Take();
            // Read before the loop, so an empty list IN () is an error.
            n->Ops.push_back(Operand());
            while (Peek().Kind == Tok::Comma) {
                Take();
                n->Ops.push_back(Operand());
            }
            if (Peek().Kind != Tok::RParen)
                Error(QStringLiteral("se esperaba ')'"));
            Take();
            return n;
        }
        // A field standing alone is a truth test, whose type BindNode checks; a literal standing
        // alone is refused.
        if (!left.IsField)
            Error(t.Kind == Tok::End ? QStringLiteral("falta un operador al final") : QStringLiteral("se esperaba un operador"));
        auto n = std::make_unique<TFilterNode>(TFilterNode::Truth);
        n->Ops.push_back(left);
        return n;
    }

    const QString& FText;
    std::vector<Token> FToks;
    size_t FPos = 0;
    int FDepth = 0;
};

// Converts a literal to the type of the field it is compared with.
void Convert(const QString& text, TOperand& lit, const TOperand& field)
{
    // Does nothing for two fields or two literals, which lets BindNode call it in both directions.
    if (lit.IsField || !field.IsField)
        return;
    const TFieldType t = field.Type;
    const Variant& s = lit.Source;
    if (IsTextFieldType(t)) {
        // A number compared with a text field becomes text, so 12 is compared as the characters
        // 12.
        lit.Value = Variant(s.ToString());
        return;
    }
    if (IsDate(t)) {
        core::TDateTime dt;
        if (s.IsText()) {
            if (!ParseDateLiteral(s.RawText(), dt))
                Fail(text, QStringLiteral("'%1' no es una fecha válida para el campo '%2'").arg(s.RawText(), field.Name));
            lit.Value = Variant(dt);
        } else {
            lit.Value = Variant(core::TDateTime(s.ToDouble()));
        }
        return;
    }
    try {
        // A value the field could not hold is an error at binding, not a test that fails on each
        // row: 40000 against ftSmallint exceeds 32767.
        lit.Value = TField::CoerceValue(t, s, field.Name);
    } catch (const core::Exception&) {
        Fail(text, QStringLiteral("'%1' no es un valor válido para el campo '%2'").arg(s.ToString(), field.Name));
    }
}

void BindOperand(const QString& text, const TFieldDefs& defs, TOperand& o)
{
    if (!o.IsField)
        return;
    o.Index = defs.IndexOf(o.Name);
    if (o.Index < 0)
        Fail(text, QStringLiteral("Campo '%1' no encontrado").arg(o.Name));
    o.Type = defs.Items(o.Index).DataType();
}

// Translates the wildcards: % is any run of characters, even none, and _ is exactly one. 'a%c_'
// becomes \Aa.*c.\z, where the anchors make the pattern cover the whole text. Other characters are
// escaped, so that a dot means a dot.
QRegularExpression LikeToRegex(const QString& pattern, bool ci)
{
    QString rx = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'%')
            rx += QStringLiteral(".*");
        else if (c == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    rx += QStringLiteral("\\z");
    QRegularExpression::PatternOptions opts = QRegularExpression::DotMatchesEverythingOption;
    if (ci)
        opts |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(rx, opts);
}

// Binds the subtree below first and then the node's own operands. It overwrites index, value and
// pattern, so it can be repeated; an error stops it halfway, with the nodes visited earlier
// already changed.
void BindNode(const QString& text, const TFieldDefs& defs, TFilterOptions options, TFilterNode& n)
{
    if (n.L)
        BindNode(text, defs, options, *n.L);
    for (const auto& kid : n.Kids)
        BindNode(text, defs, options, *kid);
    // Must come before the switch, because Convert and the Truth test read the field type set
    // here.
    for (TOperand& o : n.Ops)
        BindOperand(text, defs, o);
    n.CaseInsensitive = options.testFlag(TFilterOption::foCaseInsensitive);
    switch (n.K) {
    case TFilterNode::Compare:
        // Either side may be the field: 5 < Age converts the 5 just as Age > 5 does.
        Convert(text, n.Ops[1], n.Ops[0]);
        Convert(text, n.Ops[0], n.Ops[1]);
        break;
    case TFilterNode::In:
        for (size_t i = 1; i < n.Ops.size(); ++i)
            Convert(text, n.Ops[i], n.Ops[0]);
        break;
    case TFilterNode::Like:
        // Built once here and reused for each row, which is why the parser accepts only a quoted
        // text after LIKE.
        n.Pattern = LikeToRegex(n.Ops[1].Source.ToString(), n.CaseInsensitive);
        break;
    case TFilterNode::Truth:
        if (n.Ops[0].Type != TFieldType::ftBoolean)
            Fail(text, QStringLiteral("el campo '%1' no es lógico; falta un operador").arg(n.Ops[0].Name));
        break;
    default:
        break;
    }
}

int CompareValues(const Variant& a, const Variant& b, bool ci)
{
    if (a.IsText() && b.IsText()) {
        const int c = a.RawText().compare(b.RawText(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return core::VarCompare(a, b);
}

bool Equal(const Variant& a, const Variant& b, bool ci)
{
    if (a.IsText() && b.IsText())
        return a.RawText().compare(b.RawText(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    // Numbers and dates that VarEquals holds apart are still equal when they are the same as
    // doubles.
    return core::VarEquals(a, b) || ((a.IsNumeric() || a.BaseType() == core::varDate) && (b.IsNumeric() || b.BaseType() == core::varDate) && a.ToDouble() == b.ToDouble());
}

// Decides one row with plain true and false, where SQL would have unknown. A comparison with a
// Null is false, so for a Null field a, a <> 1 fails but NOT (a = 1) passes.
bool Eval(const TFilterNode& n, const std::vector<Variant>& row)
{
    switch (n.K) {
    case TFilterNode::And:
        for (const auto& kid : n.Kids)
            if (!Eval(*kid, row))
                return false;
        return true;
    case TFilterNode::Or:
        for (const auto& kid : n.Kids)
            if (Eval(*kid, row))
                return true;
        return false;
    case TFilterNode::Not: return !Eval(*n.L, row);
    case TFilterNode::IsNull: return n.Ops[0].Get(row).IsEmptyOrNull() != n.Negate;
    case TFilterNode::Truth: {
        const Variant v = n.Ops[0].Get(row);
        return !v.IsEmptyOrNull() && v.ToBool();
    }
    case TFilterNode::Compare: {
        const Variant a = n.Ops[0].Get(row), b = n.Ops[1].Get(row);
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
            return false;
        if (n.Op == QStringLiteral("="))
            return Equal(a, b, n.CaseInsensitive);
        if (n.Op == QStringLiteral("<>"))
            return !Equal(a, b, n.CaseInsensitive);
        const int c = CompareValues(a, b, n.CaseInsensitive);
        if (n.Op == QStringLiteral("<"))
            return c < 0;
        if (n.Op == QStringLiteral("<="))
            return c <= 0;
        if (n.Op == QStringLiteral(">"))
            return c > 0;
        // >= is the only operator left, given what Lexer and Predicate let through.
        return c >= 0;
    }
    case TFilterNode::Like: {
        const Variant a = n.Ops[0].Get(row);
        // Tested before Negate applies, so a Null passes neither LIKE nor NOT LIKE.
        if (a.IsEmptyOrNull())
            return false;
        const QString s = a.IsBytes() ? QString::fromUtf8(a.RawBytes()) : a.ToString();
        return n.Pattern.match(s).hasMatch() != n.Negate;
    }
    case TFilterNode::In: {
        const Variant a = n.Ops[0].Get(row);
        if (a.IsEmptyOrNull())
            return false;
        bool found = false;
        for (size_t i = 1; i < n.Ops.size() && !found; ++i) {
            const Variant b = n.Ops[i].Get(row);
            // A Null in the list matches nothing, so a NOT IN (b) is true when only b is Null.
            found = !b.IsEmptyOrNull() && Equal(a, b, n.CaseInsensitive);
        }
        return found != n.Negate;
    }
    }
    return false;
}

} // namespace

TFilterExpression::TFilterExpression(QString pStText, std::unique_ptr<TFilterNode> pRoot)
    : FText(std::move(pStText)), FRoot(std::move(pRoot))
{
}

TFilterExpression::~TFilterExpression() = default;

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString& pStText)
{
    try {
        std::vector<Token> toks = Lexer(pStText).Run();
        if (toks.size() == 1)
            Fail(pStText, QStringLiteral("la expresión está vacía"));
        Parser p(pStText, std::move(toks));
        return std::unique_ptr<TFilterExpression>(new TFilterExpression(pStText, p.Run()));
    } catch (const std::pair<int, QString>& e) {
        // Adds the position to the reason. The Fail call in the try block passes this handler by,
        // since it throws another type.
        Fail(pStText, QStringLiteral("%1 (posición %2)").arg(e.second).arg(e.first));
    }
}

void TFilterExpression::Bind(const TFieldDefs& pDefs, TFilterOptions pOptions)
{
    BindNode(FText, pDefs, pOptions, *FRoot);
}

bool TFilterExpression::Evaluate(const std::vector<Variant>& pValues) const
{
    // pValues must follow the order of the definitions last given to Bind.
    return Eval(*FRoot, pValues);
}

} // namespace zafiro::data
