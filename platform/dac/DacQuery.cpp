/*
 * Runs SQL text against a connection and writes edits of the loaded rows back to the database. A
 * change to the text or connection drops the parsed command, the prepared statement and the cached
 * table columns; Command, Prepare and TableColumns rebuild them on demand. Opening goes through
 * Execute, reads the whole result into memory and finishes the statement, so later edits work on
 * stored rows rather than a live cursor. Edits reach WriteChange either at once from the post and
 * delete hooks or later from ApplyUpdates, and it tries the update object before generated SQL.
 */
#include "platform/dac/DacQuery.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacSqlError_p.h"
#include "platform/dac/DacResultReader.h"
#include "platform/dac/DacUpdateSQL.h"
#include "platform/dac/DacValues.h"
#include "platform/data/Field.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zafiro::dac {

using core::Variant;
using data::TField;
using data::TFieldType;
using data::TProviderFlag;
using data::TUpdateKind;

namespace {

// The list is compared with letter case, so the keyword must arrive in upper case. A keyword
// outside the list, such as WITH, proves nothing; InternalOpen tests those statements again after
// running them.
bool ChangesRows(const QString& pStKeyword)
{
    static const QStringList kWriters = {
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("CREATE"),
        QStringLiteral("DROP"),   QStringLiteral("ALTER"),  QStringLiteral("TRUNCATE"), QStringLiteral("MERGE"),
        QStringLiteral("GRANT"),  QStringLiteral("REVOKE"), QStringLiteral("REPLACE"),
    };
    return kWriters.contains(pStKeyword);
}

// Names that generated statements write into their text: plain identifiers only, so
// that nothing but a table or column name can end up there.
void CheckIdentifier(const QString& pStName)
{
    // One optional qualifier is allowed: "ventas.cliente" passes, while "a.b.c", quoted names and
    // names with spaces are refused.
    static const QRegularExpression kIdent(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    if (!kIdent.match(pStName).hasMatch())
        throw core::EDatabaseError(QStringLiteral("Nombre de tabla o columna no válido: '%1'").arg(pStName));
}

// Decides whether a column goes into the SET list of an UPDATE. Empty and Null count as the same
// value. Values that cannot be compared count as different, so a doubtful column is written rather
// than silently dropped.
bool SameValue(const Variant& a, const Variant& b)
{
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    try {
        return a.BaseType() == b.BaseType() ? a.Identical(b) : core::VarEquals(a, b);
    } catch (const core::Exception&) {
        return false;
    }
}

// Runs one statement with values bound by position, so pValues must follow the order of the
// placeholders. The result is -1 when the driver cannot tell the number of rows; callers test for
// exactly 0, so an unknown count is not taken as a missing record.
int RunWrite(QSqlDatabase pDb, const QString& pStSql, const std::vector<QVariant>& pValues)
{
    QSqlQuery q(pDb);
    q.setForwardOnly(true);
    if (!q.prepare(pStSql))
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    for (const QVariant& v : pValues)
        q.addBindValue(v);
    if (!q.exec())
        throw core::EDatabaseError(SqlErrorText(q.lastError()));
    return q.numRowsAffected();
}

} // namespace

TDacQuery::TDacQuery(QObject* pOwner) : TDataSet(pOwner), FSQL([this] { SqlChanged(); }) {}

TDacQuery::~TDacQuery()
{
    ReleaseStatement();
}

void TDacQuery::SetConnection(TDacConnection* pConnection)
{
    if (pConnection == FConnection.data())
        return;
    // The dataset is closed and the statement released while FConnection still points to the old
    // connection that the statement was made on. The old Closing link must go too, or that
    // connection could later drop a statement belonging to the new one.
    if (Active())
        Close();
    ReleaseStatement();
    QObject::disconnect(FClosingLink);
    FConnection = pConnection;
    // A statement must not outlive the database connection it was created on, so it is dropped on
    // Closing. Loaded rows are left alone by this handler.
    if (pConnection)
        FClosingLink = connect(pConnection, &TDacConnection::Closing, this, [this] { ReleaseStatement(); });
    FTableColumns.reset();
    SqlChanged();
}

void TDacQuery::SqlChanged()
{
    if (Active())
        Close();
    ReleaseStatement();
    FTableColumns.reset();
    const QString driver = FConnection ? FConnection->DriverName() : QString();
    try {
        // Parsing comes before RebuildParams: if it raises, FParams keeps its values while the
        // text is incomplete. The error is held back here, and Command() parses again and raises
        // it when the statement is really needed.
        TSqlCommand cmd = PrepareCommand(FSQL.Text(), driver);
        RebuildParams(cmd);
        FCommand = std::move(cmd);
        FCommandDriver = driver;
        FParseError.clear();
    } catch (const core::EDatabaseError& e) {
        // Lines are often added one by one: a block or quote may close on a later line.
        FCommand.reset();
        FParseError = e.Message();
    }
}

// Builds a new list in the order of the command's names. A parameter whose name remains is copied
// whole, with its type and value; a new one starts as ftUnknown, which Execute refuses until it is
// assigned; names that are gone are dropped.
void TDacQuery::RebuildParams(const TSqlCommand& pCommand)
{
    data::TParams fresh;
    for (const QString& name : pCommand.Names) {
        if (const data::TParam* old = FParams.FindParam(name))
            fresh.Add(*old);
        else
            fresh.CreateParam(TFieldType::ftUnknown, name, data::TParamType::ptInput);
    }
    FParams = std::move(fresh);
}

// Returns the cached command, parsing again when there is none or the driver name has changed,
// since conditional text can resolve differently per driver. The reference points into FCommand,
// so it must not be kept across a change of the text.
const TSqlCommand& TDacQuery::Command()
{
    const QString driver = FConnection ? FConnection->DriverName() : QString();
    if (!FCommand || FCommandDriver != driver) {
        TSqlCommand cmd = PrepareCommand(FSQL.Text(), driver); // raises what does not parse
        if (!FCommand || FCommand->Names != cmd.Names)
            RebuildParams(cmd);
        // The prepared statement survives a new parse only if the native text came out the same.
        if (FCommand && FCommand->Native != cmd.Native)
            ReleaseStatement();
        FCommand = std::move(cmd);
        FCommandDriver = driver;
        FParseError.clear();
    }
    return *FCommand;
}

QString TDacQuery::ResolvedText() const
{
    return ResolveConditionalText(FSQL.Text(), FConnection ? FConnection->DriverName() : QString());
}

TDacConnection& TDacQuery::RequireConnection() const
{
    // FConnection is a QPointer, so it turns null when the connection object is destroyed and the
    // query then fails here instead of using a dangling pointer.
    if (!FConnection)
        throw core::EDatabaseError(QStringLiteral("La consulta %1 no tiene conexión").arg(Name()));
    return *FConnection;
}

void TDacQuery::ReleaseStatement()
{
    FStatement.reset();
    FStatementText.clear();
}

void TDacQuery::Prepare()
{
    TDacConnection& conn = RequireConnection();
    QSqlDatabase db = conn.Database();
    const TSqlCommand& cmd = Command();
    // Repeated runs reuse the statement as long as the native text is the same; only the bound
    // values change.
    if (FStatement && FStatementText == cmd.Native)
        return;
    if (cmd.Native.trimmed().isEmpty())
        throw core::EDatabaseError(QStringLiteral("La consulta %1 no tiene sentencia SQL").arg(Name()));
    auto statement = std::make_unique<QSqlQuery>(db);
    // Rows are read once from first to last, so the driver need not keep earlier ones for
    // scrolling back.
    statement->setForwardOnly(true);
    // A text without parameters runs as it is (PostgreSQL prepares only data statements).
    if (!cmd.Uses.empty() && !statement->prepare(cmd.Native))
        throw core::EDatabaseError(SqlErrorText(statement->lastError()));
    // Stored only after prepare succeeded, so a failure leaves both members as they were.
    FStatement = std::move(statement);
    FStatementText = cmd.Native;
}

void TDacQuery::Unprepare()
{
    ReleaseStatement();
}

bool TDacQuery::Prepared() const
{
    // Also true for a text without parameters, for which Prepare creates the query object but has
    // the driver prepare nothing.
    return FStatement != nullptr;
}

QSqlQuery& TDacQuery::Execute()
{
    Prepare();
    const TSqlCommand& cmd = *FCommand;
    // Uses has one entry per placeholder, each an index into Names. With Names {A, B} and Uses {0,
    // 1, 0}, positions 0, 1 and 2 receive the values of A, B and A.
    for (size_t i = 0; i < cmd.Uses.size(); ++i) {
        const QString& name = cmd.Names[cmd.Uses[i]];
        const data::TParam* p = FParams.FindParam(name);
        // All three signs of a forgotten parameter must be present: not bound, unknown type and
        // Empty value. Giving it a type or assigning Null is enough to let it through.
        if (!p || (!p->Bound() && p->DataType() == TFieldType::ftUnknown && p->Value().IsEmpty()))
            throw core::EDatabaseError(QStringLiteral("No se ha asignado el parámetro '%1'").arg(name));
        FStatement->bindValue(int(i), ToQtValue(p->Value(), p->DataType(), name));
    }
    if (!(cmd.Uses.empty() ? FStatement->exec(cmd.Native) : FStatement->exec())) {
        // The error text is taken before finish(), and the statement object is kept so that the
        // next run can reuse it.
        const QString why = SqlErrorText(FStatement->lastError());
        FStatement->finish();
        throw core::EDatabaseError(why);
    }
    return *FStatement;
}

void TDacQuery::ExecSQL()
{
    QSqlQuery& q = Execute();
    // The count must be read before finish(). Row-returning statements and an unknown count (-1)
    // both end up as 0; if Execute raises, the previous count stays.
    const int rows = q.isSelect() ? 0 : q.numRowsAffected();
    q.finish();
    FRowsAffected = rows < 0 ? 0 : rows;
}

void TDacQuery::InternalOpen()
{
    TDacConnection& conn = RequireConnection();
    conn.Open();
    // Tested before running, because a refusal after Execute would come when the rows had already
    // been changed.
    if (ChangesRows(Command().FirstKeyword))
        throw core::EDatabaseError(QStringLiteral("La sentencia de la consulta %1 no devuelve filas; use ExecSQL").arg(Name()));
    QSqlQuery& q = Execute();
    // Catches what the keyword list does not know; by now the statement has run.
    if (!q.isSelect()) {
        q.finish();
        throw core::EDatabaseError(QStringLiteral("La sentencia de la consulta %1 no devuelve filas; use ExecSQL").arg(Name()));
    }
    TDacResult result;
    try {
        result = TDacResultReader(q, FReadLimits).ReadAll();
    } catch (...) {
        q.finish();
        throw;
    }
    q.finish();
    data::TFieldDefs defs;
    for (const TDacColumn& c : result.Columns)
        defs.Add(c.Name, c.DataType, c.Size);
    // FieldsCreated sets column flags only when the columns are already loaded, so this must come
    // before ReplaceData. A query showing no sign of being edited skips the catalog lookup;
    // WriteGenerated makes it on the first write if needed.
    if (FCachedUpdates || !FUpdateTableName.isEmpty() || FUpdateObject)
        TableColumns();
    ReplaceData(defs, std::move(result.Rows));
}

void TDacQuery::InternalClose()
{
    ClearRecords();
}

void TDacQuery::FieldsCreated(const std::vector<TField*>& pNewFields)
{
    if (FTableColumns)
        ApplyColumnFlags(pNewFields);
}

// Names the table that generated statements write to, or returns empty when the text does not
// clearly read from a single one. "SELECT * FROM cliente c WHERE id = 1" gives "cliente", with c
// taken as the alias; "FROM a, b" gives nothing, because a comma may not follow the table.
QString TDacQuery::EffectiveTable() const
{
    if (!FUpdateTableName.isEmpty())
        return FUpdateTableName;
    if (!FCommand || FCommand->FirstKeyword != QLatin1String("SELECT"))
        return {};
    // One table, optionally aliased, and nothing joined to it.
    static const QRegularExpression kFrom(
        QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_$#]*(?:\\.[A-Za-z_][A-Za-z0-9_$#]*)?)"
                       "(?:\\s+(?!WHERE\\b|ORDER\\b|GROUP\\b|HAVING\\b|LIMIT\\b|UNION\\b|FOR\\b)(?:AS\\s+)?[A-Za-z_][A-Za-z0-9_]*)?"
                       "\\s*(?:$|;|WHERE\\b|ORDER\\b|GROUP\\b|HAVING\\b|LIMIT\\b|FOR\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString& text = FCommand->Native;
    const QRegularExpressionMatch m = kFrom.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern takes the first FROM that fits, which may be an inner one: in "FROM a JOIN
    // (SELECT id FROM b WHERE …)" it lands on b. The JOIN test rejects such a match.
    if (text.contains(QRegularExpression(QStringLiteral("\\bJOIN\\b"), QRegularExpression::CaseInsensitiveOption)))
        return {};
    if (text.indexOf(QRegularExpression(QStringLiteral("\\bFROM\\b"), QRegularExpression::CaseInsensitiveOption), m.capturedEnd())
        >= 0)
        return {}; // a second FROM: a sub-query or a union
    return m.captured(1);
}

// Loads the columns once per table. An empty list is cached too, when the table is unknown, so the
// lookup is not repeated; if the lookup raises, nothing is cached and the next call tries again.
const std::vector<TTableColumn>& TDacQuery::TableColumns()
{
    if (!FTableColumns) {
        auto cols = std::make_unique<std::vector<TTableColumn>>();
        const QString table = EffectiveTable();
        if (!table.isEmpty()) {
            CheckIdentifier(table);
            TDacConnection& conn = RequireConnection();
            QSqlDatabase db = conn.Database();
            *cols = conn.Backend().TableColumns(db, table);
        }
        FTableColumns = std::move(cols);
    }
    return *FTableColumns;
}

// Matches fields to table columns by name, ignoring case. A column selected under an alias that is
// not itself a column name therefore counts as an expression and is not written. With no known
// columns the flags stay as they are.
void TDacQuery::ApplyColumnFlags(const std::vector<TField*>& pFields)
{
    if (!FTableColumns || FTableColumns->empty())
        return;
    for (TField* f : pFields) {
        const TTableColumn* col = nullptr;
        for (const TTableColumn& c : *FTableColumns)
            if (c.Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                col = &c;
                break;
            }
        data::TProviderFlags flags = f->ProviderFlags();
        if (!col) {
            // An expression: nothing to write back.
            flags &= ~data::TProviderFlags(TProviderFlag::pfInUpdate);
            flags &= ~data::TProviderFlags(TProviderFlag::pfInWhere);
            f->SetProviderFlags(flags);
            continue;
        }
        // The key flag is only added, never removed, so pfInKey set by the application survives.
        if (col->Key)
            flags |= TProviderFlag::pfInKey;
        f->SetProviderFlags(flags);
        if (col->Generated)
            f->SetGeneratedByDatabase(true);
    }
}

void TDacQuery::SetUpdateTableName(const QString& pStTable)
{
    FUpdateTableName = pStTable.trimmed();
    FTableColumns.reset();
}

void TDacQuery::SetCachedUpdates(bool pBoValue)
{
    FCachedUpdates = pBoValue;
    // The change log must run exactly while updates are cached, since ApplyUpdates and ChangeCount
    // work from it.
    SetLogChanges(pBoValue);
}

int TDacQuery::ChangeCount() const
{
    int n = 0;
    for (const data::TChangeEntry& e : ChangeLog())
        if (!e.Applied)
            ++n;
    return n;
}

void TDacQuery::CommitUpdates()
{
    MergeChanges();
}

void TDacQuery::CancelUpdates()
{
    RevertChanges();
}

int TDacQuery::ApplyUpdates(int pInMaxErrors)
{
    FApplyErrors.clear();
    if (!Active() || ChangeCount() == 0)
        return 0;
    if (!FCachedUpdates)
        throw core::EDatabaseError(QStringLiteral("La consulta %1 no está en modo de actualizaciones en caché").arg(Name()));
    CheckBrowseMode();
    TDacConnection& conn = RequireConnection();
    QSqlDatabase db = conn.Database();
    // Only a transaction begun here is committed or rolled back here; one started by the caller
    // stays under the caller's control.
    const bool ownTransaction = !conn.InTransaction();
    if (ownTransaction)
        conn.StartTransaction();
    std::vector<size_t> appliedNow;
    int errors = 0;
    try {
        std::vector<data::TChangeEntry>& log = ChangeLogRef();
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].Applied)
                continue;
            // With pInMaxErrors 0 the loop stops after the first failure, with 2 after the third.
            // Changes written before the stop are still committed below, and the rest stay
            // pending.
            if (pInMaxErrors >= 0 && errors > pInMaxErrors)
                break;
            const int record = StoreIndexOf(log[i].Record);
            // An entry whose record is no longer in the store is skipped: it stays pending and is
            // not counted as an error.
            if (record < 0)
                continue;
            const std::vector<Variant> current = StoreValues(record);
            // An entry without original values uses the current ones, so WriteChange always gets a
            // full row on both sides.
            const std::vector<Variant> original = log[i].Original.empty() ? current : log[i].Original;
            // A savepoint per change: on PostgreSQL a failed statement would otherwise
            // spoil the rest of the transaction.
            QSqlQuery sp(db);
            ExecOrThrow(sp, QStringLiteral("SAVEPOINT zafiro_dac_apply"));
            try {
                WriteChange(log[i].Kind, log[i].Kind == TUpdateKind::ukDelete ? original : current, original);
                ExecOrThrow(sp, QStringLiteral("RELEASE SAVEPOINT zafiro_dac_apply"));
                // Marked only after the savepoint is released, so a failure in either step leaves
                // the change pending.
                log[i].Applied = true;
                appliedNow.push_back(i);
            } catch (const core::Exception& e) {
                ++errors;
                FApplyErrors.append(e.Message());
                ExecOrThrow(sp, QStringLiteral("ROLLBACK TO SAVEPOINT zafiro_dac_apply"));
                // ROLLBACK TO undoes the change but keeps the savepoint itself; without this
                // release, one would pile up for each failure. If either statement fails, the
                // error leaves the loop for the outer handler.
                ExecOrThrow(sp, QStringLiteral("RELEASE SAVEPOINT zafiro_dac_apply"));
            }
        }
        if (ownTransaction)
            conn.Commit();
    } catch (...) {
        std::vector<data::TChangeEntry>& log = ChangeLogRef();
        // Takes back only the marks set in this run, so these changes are sent again next time;
        // marks from earlier runs stay.
        for (size_t i : appliedNow)
            if (i < log.size())
                log[i].Applied = false;
        if (ownTransaction && conn.InTransaction()) {
            try {
                conn.Rollback();
            } catch (const core::Exception&) {
                // the first error is the one to report
            }
        }
        throw;
    }
    return errors;
}

void TDacQuery::InternalPost(TUpdateKind pKind, int pInRecord, const std::vector<Variant>& pValues)
{
    if (FCachedUpdates)
        return;
    // The old values come from the store, so this hook relies on the store not yet holding the
    // edited row. An exception from the write passes to the caller.
    if (pKind == TUpdateKind::ukInsert || pInRecord < 0)
        WriteChange(TUpdateKind::ukInsert, pValues, pValues);
    else
        WriteChange(TUpdateKind::ukModify, pValues, StoreValues(pInRecord));
}

void TDacQuery::InternalDelete(int pInRecord)
{
    if (FCachedUpdates)
        return;
    const std::vector<Variant> values = StoreValues(pInRecord);
    WriteChange(TUpdateKind::ukDelete, values, values);
}

void TDacQuery::WriteChange(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    if (!WriteWithUpdateObject(pKind, pNew, pOld))
        WriteGenerated(pKind, pNew, pOld);
}

// Returns false when there is no update object or its text for this kind is blank, which hands the
// change to WriteGenerated. One object can thus supply only, say, the delete statement.
bool TDacQuery::WriteWithUpdateObject(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    if (!FUpdateObject)
        return false;
    const TDacSQLStrings& lines = pKind == TUpdateKind::ukInsert   ? FUpdateObject->InsertSQL()
                                  : pKind == TUpdateKind::ukModify ? FUpdateObject->ModifySQL()
                                                                   : FUpdateObject->DeleteSQL();
    if (lines.Text().trimmed().isEmpty())
        return false;
    TDacConnection& conn = RequireConnection();
    const TSqlCommand cmd = PrepareCommand(lines.Text(), conn.DriverName());
    std::vector<QVariant> values;
    for (int use : cmd.Uses) {
        const QString& name = cmd.Names[use];
        const TField* f = FindField(name);
        const std::vector<Variant>* source = &pNew;
        // An exact field name wins over the prefix, so a field really called OLD_ID is found as
        // itself. Otherwise :OLD_ID reads field ID from the old values, and :ID or :NEW_ID reads
        // it from the new ones.
        if (!f && name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            f = FindField(name.mid(4));
            source = &pOld;
        } else if (!f && name.startsWith(QLatin1String("NEW_"), Qt::CaseInsensitive)) {
            f = FindField(name.mid(4));
        }
        if (!f)
            throw core::EDatabaseError(
                QStringLiteral("El parámetro '%1' de la sentencia de actualización no corresponde a ningún campo").arg(name));
        values.push_back(ToQtValue((*source)[size_t(f->Index())], f->DataType(), name));
    }
    const int rows = RunWrite(conn.Database(), cmd.Native, values);
    if (pKind != TUpdateKind::ukInsert && rows == 0)
        throw core::EDatabaseError(QStringLiteral("La sentencia de actualización no afectó ningún registro"));
    return true;
}

// Chooses the fields that identify a row, going to the next source only when the one before gave
// nothing. ApplyColumnFlags also sets pfInKey from the table's key columns, so KeyFields counts
// only when no field has that flag. The last resort compares every pfInWhere field except blobs.
std::vector<int> TDacQuery::KeyFieldIndexes()
{
    std::vector<int> keys;
    const data::TFields& fields = Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i].ProviderFlags().testFlag(TProviderFlag::pfInKey))
            keys.push_back(i);
    if (keys.empty() && !FKeyFields.trimmed().isEmpty()) {
        for (const QString& name : FKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys.push_back(FieldByName(name.trimmed()).Index());
    }
    if (keys.empty()) {
        for (int i = 0; i < fields.Count(); ++i)
            if (fields[i].ProviderFlags().testFlag(TProviderFlag::pfInWhere) && !fields[i].IsBlob())
                keys.push_back(i);
    }
    return keys;
}

void TDacQuery::WriteGenerated(TUpdateKind pKind, const std::vector<Variant>& pNew, const std::vector<Variant>& pOld)
{
    const QString table = EffectiveTable();
    if (table.isEmpty())
        throw core::EDatabaseError(
            QStringLiteral("No se puede actualizar la consulta %1: no se conoce su tabla (UpdateTableName)").arg(Name()));
    CheckIdentifier(table);
    // Reached when the query was opened without signs of editing: the flags must be set before
    // writable() and KeyFieldIndexes() read them.
    if (!FTableColumns) {
        TableColumns();
        std::vector<TField*> all;
        for (int i = 0; i < Fields().Count(); ++i)
            all.push_back(&Fields()[i]);
        ApplyColumnFlags(all);
    }
    const data::TFields& fields = Fields();
    QStringList parts;
    std::vector<QVariant> values;
    QString sql;
    auto writable = [&](const TField& f) {
        return f.ProviderFlags().testFlag(TProviderFlag::pfInUpdate) && !f.GeneratedByDatabase();
    };
    auto whereKeys = [&]() {
        QStringList conds;
        for (int i : KeyFieldIndexes()) {
            const TField& f = fields[i];
            CheckIdentifier(f.FieldName());
            // In SQL "= NULL" matches no row, so a null key needs IS NULL and takes no bound
            // value.
            if (pOld[size_t(i)].IsEmptyOrNull()) {
                conds.append(f.FieldName() + QStringLiteral(" IS NULL"));
            } else {
                conds.append(f.FieldName() + QStringLiteral(" = ?"));
                values.push_back(ToQtValue(pOld[size_t(i)], f.DataType(), f.FieldName()));
            }
        }
        // Without this stop the statement would have no condition to limit it to one record.
        if (conds.isEmpty())
            throw core::EDatabaseError(
                QStringLiteral("No se puede identificar el registro de %1: la consulta no tiene campos clave").arg(table));
        return conds.join(QStringLiteral(" AND "));
    };
    switch (pKind) {
    case TUpdateKind::ukInsert: {
        QStringList marks;
        for (int i = 0; i < fields.Count(); ++i) {
            const TField& f = fields[i];
            if (!writable(f))
                continue;
            CheckIdentifier(f.FieldName());
            parts.append(f.FieldName());
            marks.append(QStringLiteral("?"));
            values.push_back(ToQtValue(pNew[size_t(i)], f.DataType(), f.FieldName()));
        }
        // With no writable field there is no column list to write, and "()" would not be valid SQL
        // in SQLite or PostgreSQL.
        sql = parts.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, parts.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        RunWrite(RequireConnection().Database(), sql, values);
        return;
    }
    case TUpdateKind::ukModify: {
        for (int i = 0; i < fields.Count(); ++i) {
            const TField& f = fields[i];
            if (!writable(f) || SameValue(pNew[size_t(i)], pOld[size_t(i)]))
                continue;
            CheckIdentifier(f.FieldName());
            parts.append(f.FieldName() + QStringLiteral(" = ?"));
            values.push_back(ToQtValue(pNew[size_t(i)], f.DataType(), f.FieldName()));
        }
        if (parts.isEmpty())
            return; // nothing changed
        // whereKeys() appends to values, so it must run after the SET values are in. Changing
        // CIUDAD from "Lima" to "Cuzco" on key ID 7 gives "SET CIUDAD = ? WHERE ID = ?" with
        // values {"Cuzco", 7}.
        const QString where = whereKeys();
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, parts.join(QStringLiteral(", ")), where);
        break;
    }
    case TUpdateKind::ukDelete:
        sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, whereKeys());
        break;
    }
    // Zero rows means that no record still matches the old values of the identifying fields.
    // Raising here makes an immediate edit fail and leaves a cached one pending.
    if (RunWrite(RequireConnection().Database(), sql, values) == 0)
        throw core::EDatabaseError(
            QStringLiteral("El registro de %1 no se encontró: otro usuario lo cambió o lo borró").arg(table));
}

} // namespace zafiro::dac
