#include "server/Schema.h"

#include "platform/core/Exceptions.h"
#include "server/AccesoConsultas.h"
#include "server/ServerDb.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

// Resources of a static library are only linked when something refers to them.
static void InitSchemaResource()
{
    // Q_INIT_RESOURCE declares a global function, so it must not be used inside a namespace; that
    // is why this wrapper stands outside.
    Q_INIT_RESOURCE(schema);
}

namespace zafiro::server {

namespace {

QString ResourcePath(bool pBoSqlite)
{
    return pBoSqlite ? QStringLiteral(":/zafiro/server/schema/sqlite.sql") : QStringLiteral(":/zafiro/server/schema/postgresql.sql");
}

// The statements of a schema file: comment lines dropped, split at ';'. The schema files
// are ours and keep ';' out of comments and texts.
QStringList Statements(const QString& pStText)
{
    QString body;
    for (const QString& line : pStText.split(QLatin1Char('\n'))) {
        // A line is dropped only when it begins with the comment mark; a comment after code on the
        // same line stays in the statement.
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            body += line + QLatin1Char('\n');
    }
    QStringList out;
    for (const QString& s : body.split(QLatin1Char(';'))) {
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    }
    return out;
}

std::vector<TTableInfo> ParseTables(const QString& pStText)
{
    // Statements come without their semicolon and trimmed, so the anchors fit. The dot also
    // matches line breaks, and the greedy group runs to the last parenthesis, past those of
    // VARCHAR lengths.
    static const QRegularExpression createRe(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // Expects one column per line. A line such as "NOMBRE VARCHAR(40) NOT NULL" gives the name,
    // the type VARCHAR, the size 40 and the rest, where NOT NULL is looked for; without a length
    // the size group is empty and toInt gives 0.
    static const QRegularExpression colRe(QStringLiteral("^(\\w+)\\s+([A-Z]+)(?:\\((\\d+)\\))?(.*)$"));
    std::vector<TTableInfo> tables;
    for (const QString& st : Statements(pStText)) {
        const auto m = createRe.match(st);
        if (!m.hasMatch())
            continue;
        TTableInfo t;
        t.Name = m.captured(1);
        for (QString line : m.captured(2).split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.endsWith(QLatin1Char(',')))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(QStringLiteral("PRIMARY KEY")))
                continue;
            const auto c = colRe.match(line);
            if (!c.hasMatch())
                continue;
            TColumnInfo col;
            col.Name = c.captured(1);
            col.Type = c.captured(2).toUpper();
            col.Size = c.captured(3).toInt();
            col.NotNull = c.captured(4).contains(QStringLiteral("NOT NULL")) || c.captured(4).contains(QStringLiteral("PRIMARY KEY"));
            if (col.Name.compare(QStringLiteral("COD_EMPR"), Qt::CaseInsensitive) == 0)
                t.HasCompany = true;
            t.Columns.push_back(col);
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

// A statement of the schema failed: the usual cause on PostgreSQL is a database that the
// server's role does not own.
QString FalloDelEsquema(const QSqlDatabase& pDb, const QString& pStTexto)
{
    const QString motor = IsSqlite(pDb) ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    const QString texto = QStringLiteral("(mensaje de %1: %2)").arg(motor, pStTexto.simplified());
    if (!IsSqlite(pDb) && pStTexto.contains(QStringLiteral("permission denied")))
        return QStringLiteral("El rol %1 no puede crear las tablas en la base de datos %2: debe ser su dueño (un superusuario: "
                              "ALTER DATABASE %2 OWNER TO %1;) %3")
            .arg(pDb.userName(), pDb.databaseName(), texto);
    return QStringLiteral("No se pudo aplicar el esquema en la base de datos %1 %2").arg(pDb.databaseName(), texto);
}

QSet<QString> ExistingTables(const QSqlDatabase& pDb)
{
    QSet<QString> out;
    // A driver may put the schema before the name: "public.gn_empre" becomes "GN_EMPRE". Upper
    // case makes the names comparable across databases.
    for (const QString& t : pDb.tables(QSql::Tables))
        out.insert(t.section(QLatin1Char('.'), -1).toUpper());
    return out;
}

} // namespace

QString SchemaText(bool pBoSqlite)
{
    InitSchemaResource();
    QFile f(ResourcePath(pBoSqlite));
    if (!f.open(QIODevice::ReadOnly))
        throw core::EInOutError(QStringLiteral("No se encontró el esquema de la base de datos en el programa."));
    return QString::fromUtf8(f.readAll());
}

const std::vector<TTableInfo>& SuiteTables()
{
    // Built at the first call and unchanged afterwards, so the pointers that FindTable and
    // FindColumn return stay valid while the program runs and must not be deleted. If reading the
    // schema throws, the next call tries again.
    static const std::vector<TTableInfo> tables = ParseTables(SchemaText(true));
    return tables;
}

const TTableInfo* FindTable(const QString& pStTable)
{
    for (const TTableInfo& t : SuiteTables())
        if (t.Name.compare(pStTable, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TColumnInfo* FindColumn(const QString& pStTable, const QString& pStColumn)
{
    const TTableInfo* t = FindTable(pStTable);
    if (!t)
        return nullptr;
    for (const TColumnInfo& c : t->Columns)
        if (c.Name.compare(pStColumn, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool IsTimestampColumnName(const QString& pStColumn)
{
    // Names are gathered over all tables, so the answer depends on the name alone: one TIMESTAMP
    // declaration is enough, even if another table gives that name a different type.
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const TTableInfo& t : SuiteTables())
            for (const TColumnInfo& c : t.Columns)
                if (c.Type == QStringLiteral("TIMESTAMP"))
                    s.insert(c.Name.toUpper());
        return s;
    }();
    return names.contains(pStColumn.toUpper());
}

TSchemaResult ApplySchema(QSqlDatabase& pDb)
{
    static const QRegularExpression tableRe(QStringLiteral("^CREATE TABLE (\\w+)"));
    static const QRegularExpression indexRe(QStringLiteral("^CREATE INDEX "));
    const QSet<QString> existing = ExistingTables(pDb);
    TSchemaResult r;
    if (!pDb.transaction())
        throw core::EDatabaseError(QStringLiteral("No se pudo iniciar la transacción del esquema."));
    try {
        QSqlQuery q(pDb);
        for (QString st : Statements(SchemaText(IsSqlite(pDb)))) {
            const auto m = tableRe.match(st);
            if (m.hasMatch()) {
                if (existing.contains(m.captured(1).toUpper())) {
                    ++r.InExistentes;
                    continue;
                }
                ++r.InCreadas;
            } else if (indexRe.match(st).hasMatch()) {
                st.replace(0, 13, QStringLiteral("CREATE INDEX IF NOT EXISTS "));
            }
            try {
                Exec(q, st);
            } catch (const core::EDatabaseError& e) {
                throw core::EDatabaseError(FalloDelEsquema(pDb, e.Message()));
            }
        }
        if (!pDb.commit())
            throw core::EDatabaseError(QStringLiteral("No se pudo confirmar el esquema."));
    } catch (...) {
        pDb.rollback();
        throw;
    }
    if (!IsSqlite(pDb))
        PrepararAccesoConsultas(pDb);
    return r;
}

bool SchemaPresent(const QSqlDatabase& pDb)
{
    const QSet<QString> existing = ExistingTables(pDb);
    // The names come from the SQLite text even for PostgreSQL, so both schema files must declare
    // the same tables. Only table names are compared, not columns or indexes.
    for (const TTableInfo& t : SuiteTables())
        if (!existing.contains(t.Name.toUpper()))
            return false;
    return IsSqlite(pDb) || AccesoConsultasPresente(pDb);
}

} // namespace zafiro::server
