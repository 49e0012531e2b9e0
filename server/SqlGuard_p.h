#pragma once
// The lexer behind the statement guard, shared with the other rewrites of client SQL so
// that every one of them sees quotes, comments and parameters the same way.
//
// Comments and quotes are read as PostgreSQL reads them (a -- comment ends at a line feed
// or a carriage return, /* */ comments nest); in strict mode every construct that SQLite
// would read otherwise, or that PostgreSQL's lexer treats specially (dollar quotes, E''
// and U&'' texts, U&"" identifiers), is refused, so that both databases see the tokens
// that were checked.
#include <QString>
#include <QStringView>
#include <vector>

namespace zafiro::server::lexico {

enum class TKind { Word, QuotedIdent, String, Number, Param, Punct };

// A token is a view over the statement's text, which must outlive it: a batch statement
// of thousands of employees holds tens of thousands of them.
struct TToken {
    TKind Kind;
    QStringView Text; // words as written; quoted texts and identifiers without their outer quotes (doubled quotes kept); params without ':'
    int Start = 0;    // span in the original text
    int End = 0;
};

// Splits the text into tokens, skipping blanks and comments. pBoEstricto refuses the
// constructs above. Throws core::Exception ("Sentencia no permitida: ...") for
// unterminated quotes or comments, and in strict mode for the refused constructs.
std::vector<TToken> Tokenize(const QString& s, bool pBoEstricto);

// Whether token i exists and is the punctuation c.
bool EsPunto(const std::vector<TToken>& t, int i, QChar c);

// Whether a word token is pStPalabra (an upper-case keyword), in any letter case.
bool EsLaPalabra(const TToken& t, QLatin1StringView pStPalabra);

// A word's text in upper case, for looking it up among keywords.
QString Mayusculas(const TToken& t);

// A quoted token's value: its body with each doubled quote made one.
QString ValorEntreComillas(const TToken& t);

// pPareja gets, for each parenthesis of t, the index of its partner (-1 elsewhere);
// false when they do not match.
bool EmparejarParentesis(const std::vector<TToken>& t, std::vector<int>& pPareja);

} // namespace zafiro::server::lexico
