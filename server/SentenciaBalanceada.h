#pragma once
// Long chains of OR (or of AND) in a client statement, rewritten as balanced trees of
// parentheses. The run's batch statement joins one term per employee with "or"; SQLite
// parses such a chain left-deep and refuses it beyond its expression depth limit (1000 on
// the usual builds), so a batch of a thousand employees could not even be read. Since OR
// and AND are associative, ((t1 or t2) or (t3 or t4)) is the same predicate as
// t1 or t2 or t3 or t4, with a depth of log2(n) instead of n.
#include <QString>

namespace zafiro::server {

// Chains of at most this many terms are left as they are.
inline constexpr int kInMaxTerminosEnCadena = 32;

// Returns pStSql with every long chain balanced; nothing but '(' and ')' is inserted, and
// every character of the original stays, in order (quotes, comments, blanks included).
//
// A chain is the top level of a parenthesised group, or of the condition that follows
// WHERE or HAVING up to the end of that clause, when:
//  - its terms are joined only by OR, or only by AND (a level that mixes them is left
//    alone, as is an AND level that holds a BETWEEN);
//  - it has more than pInMaxTerminos terms, none of them empty;
//  - nothing at that level makes it more than one expression: no comma, ';', CASE,
//    subquery or clause keyword (SELECT, FROM, AS, DISTINCT, ORDER, ...).
// Words inside quotes, quoted identifiers and comments are never separators. Groups and
// clauses inside a term are handled on their own. A text whose parentheses do not match
// is returned unchanged (the database reports it).
//
// Meant for a statement that has already passed RevisarSelectCliente (its '?' form is
// fine too). Throws core::Exception only for an unterminated quote or comment.
QString BalancearSentencia(const QString& pStSql, int pInMaxTerminos = kInMaxTerminosEnCadena);

} // namespace zafiro::server
