#include "platform/dac/DacQuery.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacQuery_p.h"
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

} // namespace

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

} // namespace zafiro::dac
