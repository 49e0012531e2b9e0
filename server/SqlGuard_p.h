#pragma once
// The lexer behind the statement guard, shared with the other rewrites of client SQL so
// that every one of them sees quotes, comments and parameters the same way.
#include <QString>
#include <vector>

namespace zafiro::server::lexico {

enum class TKind { Word, QuotedIdent, String, Number, Param, Punct };

struct TToken {
    TKind Kind;
    QString Text;  // words upper-cased; quoted identifiers without their quotes; params without ':'
    int Start = 0; // span in the original text
    int End = 0;
};

// Splits the text into tokens, skipping blanks and comments. pBoEstricto refuses the
// constructs whose quoting differs between the backends. Throws core::Exception
// ("Sentencia no permitida: ...") for unterminated quotes or comments, and in strict
// mode for the refused constructs.
std::vector<TToken> Tokenize(const QString& s, bool pBoEstricto);

// Whether token i exists and is the punctuation c.
bool EsPunto(const std::vector<TToken>& t, int i, QChar c);

// pPareja gets, for each parenthesis of t, the index of its partner (-1 elsewhere);
// false when they do not match.
bool EmparejarParentesis(const std::vector<TToken>& t, std::vector<int>& pPareja);

} // namespace zafiro::server::lexico
