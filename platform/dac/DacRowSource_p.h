#pragma once
// Where TDacResultReader takes its rows from: a QtSql query or a statement run through
// libpq (DacPgStatement.h). Both give the values as QtSql's drivers give them, so that one
// conversion serves every result.
#include "platform/dac/DacBackend_p.h"

#include <QString>
#include <QVariant>
#include <memory>

class QSqlQuery;

namespace zafiro::dac {

class TDacPgStatement;

class TDacRowSource {
public:
    virtual ~TDacRowSource() = default;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int i) const = 0;
    virtual TColumnType ColumnTypeOf(int i) const = 0;
    // Moves to the next row; false after the last. core::EDatabaseError for a failure.
    virtual bool Next() = 0;
    virtual QVariant Value(int i) const = 0;
    // Asks the server to stop sending rows (best effort).
    virtual void Cancel() = 0;
};

std::unique_ptr<TDacRowSource> QuerySource(QSqlQuery& pQuery);
std::unique_ptr<TDacRowSource> PgStatementSource(TDacPgStatement& pStatement);

// The column type of a PostgreSQL type identifier and type modifier, as QPSQL reports it.
TColumnType PgColumnType(int pInOid, int pInModifier);

} // namespace zafiro::dac
