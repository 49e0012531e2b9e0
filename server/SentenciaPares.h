#pragma once
// A long disjunction of column pairs in a client statement, as the run's batch statement
// restricts the list to its employees:
//     ((A.COD_EMPL = 7 AND A.NRO_CONT = 'C1') or (A.COD_EMPL = 9 AND A.NRO_CONT = 'C2') or ...)
// rewritten as the row-value membership, led by the first column's list
//     (A.COD_EMPL IN (7, 9, ...) AND (A.COD_EMPL, A.NRO_CONT) IN (VALUES (7, 'C1'), (9, 'C2'), ...))
// for SQLite. Built without statistics of ranges, SQLite takes the period's index for a
// date range that covers the table, and then tests every term of the disjunction on every
// mark: a batch of a thousand employees of a 20,000-employee office took 25 s, and the
// cost grew with the square of the office. The list lets it seek the batch's employees in
// their index; the membership is one lookup per row.
//
// The same rows: each term is the equality of the same two columns to two literals, and
// IN compares them with the same affinities and collations as '='; the list only repeats
// what the membership implies. Where the disjunction gives NULL (a NULL column and no
// term true) the membership may give FALSE, so the rewrite is made only where that
// selects the same rows (see ParesEnFilas).
#include <QString>

namespace zafiro::server {

// Disjunctions of fewer terms are left as they are.
inline constexpr int kInMinParesEnFilas = 32;

// Returns pStSql with every parenthesised group whose whole content is such a disjunction
// rewritten; the rest of the text stays as it is. A term is "(X = L AND Y = L)", with X
// and Y the same column names (optionally qualified) in every term and each L a number
// (optionally negative) or a quoted string. Anything else (a parameter, an expression,
// another operator, the columns swapped) leaves the group alone, and so does a group
// that is not reached from a WHERE or HAVING through AND, OR and parentheses alone (under
// NOT, IS, a comparison, a CASE, a BETWEEN, in a select list or a function's arguments).
//
// Meant for a statement that has already passed RevisarSelectCliente. Throws
// core::Exception only for an unterminated quote or comment.
QString ParesEnFilas(const QString& pStSql, int pInMinTerminos = kInMinParesEnFilas);

} // namespace zafiro::server
