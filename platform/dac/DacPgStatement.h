#pragma once
// A statement run straight through libpq on an open QPSQL connection, in PostgreSQL's
// extended protocol (parse, describe, bind, execute): the text is parsed as exactly one
// statement, and a second one is the database's error, never run; values travel as
// parameters, never in the text. (QtSql's own prepare sends "PREPARE ... AS <text>" as a
// simple query, which runs whatever the text stacks after it.)
//
// The statement is described before it runs: one that returns no rows (a command, COPY)
// is refused unrun. Its rows then arrive one at a time, read by TDacResultReader. Any
// other answer of the server (COPY, a second result) ends the statement with an error;
// after COPY the connection is Broken() and its owner must close it.
//
// Thread: the connection's; nothing else may use the connection while the statement
// lives.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>

namespace zafiro::dac {

class TDacRowSource;

class TDacPgStatement {
public:
    // core::EDatabaseError when pDb is not an open PostgreSQL connection.
    explicit TDacPgStatement(const QSqlDatabase& pDb);
    // A statement whose rows were not all read is cancelled and its rest discarded.
    ~TDacPgStatement();
    TDacPgStatement(const TDacPgStatement&) = delete;
    TDacPgStatement& operator=(const TDacPgStatement&) = delete;

    // Runs pStSql, whose placeholders are $1, $2, ..., with pValues (null or invalid
    // variants are NULL; integers, doubles, Booleans and byte arrays keep their type;
    // texts take the type the statement gives them). Returns when the first row, or the
    // end, is in. core::EDatabaseError with the database's text, or with the reason the
    // answer was refused.
    void Execute(const QString& pStSql, const QVariantList& pValues);

    // True after an answer that leaves the connection unusable (COPY).
    bool Broken() const;
    // The SQLSTATE of the last failure ("57014": cancelled); empty when there was none.
    QString ErrorCode() const;

    struct Private;

private:
    std::unique_ptr<Private> const d;
    friend std::unique_ptr<TDacRowSource> PgStatementSource(TDacPgStatement& pStatement);
};

} // namespace zafiro::dac
