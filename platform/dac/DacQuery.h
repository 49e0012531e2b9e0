#pragma once
// A query of the database access library: statement lines, :NAME parameters,
// conditional text, open/execute, and cached updates.
//
// SQL() holds the statement lines; Params() is rebuilt from the :NAME parameters of the
// text (see SqlText.h) whenever the lines or the connection change, keeping the values
// of parameters whose names stay. A parameter never assigned and of unknown type makes
// the statement fail ("No se ha asignado el parámetro 'X'"); one assigned Null binds NULL.
//
// Open runs a statement that returns rows and loads every row through TDacResultReader
// (types, conversion and limits are its), within ReadLimits(). ExecSQL runs any statement; RowsAffected tells how many rows it changed.
// Both prepare on first use; Prepare does it beforehand. The connection opens on first
// use; its thread rules apply.
//
// Editing: with CachedUpdates on, Post and Delete only record the change; ApplyUpdates
// writes the pending changes, each in its own savepoint (inside one transaction of its
// own when the connection has none), and returns how many failed. Failed changes stay
// pending (ApplyErrors() says why); applied ones are not sent again. CommitUpdates then
// empties the change log. With CachedUpdates off, Post and Delete write at once and
// fail (leaving the dataset in its edit state) when the database refuses.
// Statements: those of UpdateObject() when it has one for the kind of change, else
// generated INSERT/UPDATE/DELETE on UpdateTableName (by default the single table after
// FROM), identifying rows by the pfInKey fields, else KeyFields, else the table's
// primary key, else every pfInWhere field. Fields the database fills (identity,
// serial, rowid alias) are left out. An update or delete that changes no row fails.
//
// Errors: core::EDatabaseError carrying the driver's text.
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacResultReader.h"
#include "platform/dac/DacSQLStrings.h"
#include "platform/dac/DacUpdateSQL.h"
#include "platform/dac/SqlText.h"
#include "platform/data/DataSet.h"
#include "platform/data/Params.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QSqlQuery;

namespace zafiro::dac {

struct TTableColumn;

class TDacQuery : public data::TDataSet {
    Q_OBJECT
public:
    explicit TDacQuery(QObject* pOwner = nullptr);
    ~TDacQuery() override;

    TDacConnection* Connection() const { return FConnection.data(); }
    void SetConnection(TDacConnection* pConnection);

    TDacSQLStrings& SQL() { return FSQL; }
    const TDacSQLStrings& SQL() const { return FSQL; }
    void SetSQL(const QStringList& pLines) { FSQL.Assign(pLines); }
    // The text after conditional text, as the connection's driver runs it (parameters
    // still written :NAME). EDatabaseError when the text does not parse.
    QString ResolvedText() const;

    data::TParams& Params() { return FParams; }
    const data::TParams& Params() const { return FParams; }
    data::TParam& ParamByName(const QString& pStName) const { return FParams.ParamByName(pStName); }
    data::TParam* FindParam(const QString& pStName) const { return FParams.FindParam(pStName); }
    int ParamCount() const { return FParams.Count(); }

    void Prepare();
    void Unprepare();
    bool Prepared() const;

    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    // Open refuses a result beyond these (see DacResultReader.h).
    const TDacReadLimits& ReadLimits() const { return FReadLimits; }
    void SetReadLimits(const TDacReadLimits& pLimits) { FReadLimits = pLimits; }

    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool pBoValue);
    const QString& UpdateTableName() const { return FUpdateTableName; }
    void SetUpdateTableName(const QString& pStTable);
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& pStFields) { FKeyFields = pStFields; }
    TDacUpdateSQL* UpdateObject() const { return FUpdateObject.data(); }
    void SetUpdateObject(TDacUpdateSQL* pUpdate) { FUpdateObject = pUpdate; }

    // pInMaxErrors < 0: no limit; otherwise stops once more than pInMaxErrors failed.
    // Returns the number of failures. Does nothing (0) without pending changes.
    int ApplyUpdates(int pInMaxErrors = -1);
    void CommitUpdates(); // empties the change log
    void CancelUpdates(); // back to the values at the last commit
    int ChangeCount() const; // changes not yet applied
    bool UpdatesPending() const { return ChangeCount() > 0; }
    const QStringList& ApplyErrors() const { return FApplyErrors; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost(data::TUpdateKind pKind, int pInRecord, const std::vector<core::Variant>& pValues) override;
    void InternalDelete(int pInRecord) override;
    void FieldsCreated(const std::vector<data::TField*>& pNewFields) override;

private:
    void SqlChanged();
    void RebuildParams(const TSqlCommand& pCommand);
    const TSqlCommand& Command();
    TDacConnection& RequireConnection() const;
    QSqlQuery& Execute();
    void ReleaseStatement();
    QString EffectiveTable() const;
    const std::vector<TTableColumn>& TableColumns();
    void ApplyColumnFlags(const std::vector<data::TField*>& pFields);
    void WriteChange(data::TUpdateKind pKind, const std::vector<core::Variant>& pNew, const std::vector<core::Variant>& pOld);
    bool WriteWithUpdateObject(data::TUpdateKind pKind, const std::vector<core::Variant>& pNew,
                               const std::vector<core::Variant>& pOld);
    void WriteGenerated(data::TUpdateKind pKind, const std::vector<core::Variant>& pNew, const std::vector<core::Variant>& pOld);
    std::vector<int> KeyFieldIndexes();

    QPointer<TDacConnection> FConnection;
    QMetaObject::Connection FClosingLink;
    TDacSQLStrings FSQL;
    data::TParams FParams;
    std::optional<TSqlCommand> FCommand; // empty while the text does not parse
    QString FCommandDriver;
    QString FParseError;
    std::unique_ptr<QSqlQuery> FStatement;
    QString FStatementText;
    int FRowsAffected = 0;
    TDacReadLimits FReadLimits;

    bool FCachedUpdates = false;
    QString FUpdateTableName;
    QString FKeyFields;
    QPointer<TDacUpdateSQL> FUpdateObject;
    std::unique_ptr<std::vector<TTableColumn>> FTableColumns;
    QStringList FApplyErrors;
};

} // namespace zafiro::dac
