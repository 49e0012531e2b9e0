#pragma once
// Lexical checks of the SQL that clients send (provider command texts and the batch
// statement of Procesar) and of the statements of the EjecutarSQL allowlist.
//
// A client statement passes only when it is ONE read-only query:
//  - a single statement: no ';' outside quotes and comments except a trailing one;
//  - it begins with SELECT or WITH and names no writing or session keyword anywhere
//    (INSERT, UPDATE, DELETE, INTO, SET, PRAGMA, ATTACH, ...);
//  - it names no schema (main., temp., public., pg_catalog., information_schema.,
//    pg_temp., ...) and no system object (pg_*, sqlite_*), so that unqualified names
//    resolve to the session's per-company views;
//  - every function it calls is on a list of plain scalar, aggregate and window
//    functions (no function that runs SQL from a text, reads files or changes settings);
//  - no construct that the two backends read differently, or that PostgreSQL's lexer
//    treats specially: dollar quotes, E'' and U&'' texts, U&"" identifiers, nested
//    comments, a -- comment ended by a lone carriage return, brackets and backticks,
//    numbers glued to names, white space or control characters other than the common ones.
// These checks do not make a statement safe on their own: the caller also runs it in a
// read-only transaction on a connection whose company tables are shadowed by views, with
// a time limit.
#include <QString>
#include <QStringList>

namespace zafiro::server {

// How the rewritten text marks its parameters: "?" (QtSql, SQLite) or "$1", "$2", ...
// (PostgreSQL's own protocol), one for each :NAME in order of appearance.
enum class TMarcadores { Interrogacion, Numerados };

struct TSentenciaRevisada {
    QString StTexto;          // the statement with each :NAME replaced by a placeholder and any trailing ';' removed
    QStringList SlParametros; // the parameter names in order of appearance, upper case (repeats kept)
};

// Throws core::Exception with a Spanish reason when the text is not one read-only query
// as described above. pSlEsquemas: further schema names to refuse (the database's own).
TSentenciaRevisada RevisarSelectCliente(const QString& pStSql, const QStringList& pSlEsquemas = {},
                                        TMarcadores pMarcadores = TMarcadores::Interrogacion);

// True iff the function may be called by a client statement (name in any letter case).
bool FuncionPermitida(const QString& pStNombre);

// The :NAME parameters of a statement (outside quotes and comments; PostgreSQL's '::'
// casts excluded), with the text rewritten to positional placeholders.
// Throws core::Exception for unterminated quotes or comments.
TSentenciaRevisada ParametrizarSentencia(const QString& pStSql, TMarcadores pMarcadores = TMarcadores::Interrogacion);

// The text for comparing statements: comments removed, runs of white space made one
// blank, blanks next to ( ) , = removed, trimmed and upper-cased outside quotes.
QString NormalizarSentencia(const QString& pStSql);

} // namespace zafiro::server
