// PostgreSQL through QPSQL (libpq).
#include "platform/dac/DacBackend_p.h"
#include "platform/dac/DacRowSource_p.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacSqlError_p.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <libpq-fe.h>

namespace zafiro::dac {

namespace {

using data::TFieldType;

// Type identifiers of pg_type that the suite's schema uses.
enum : int {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

// Maps a column's type identifier to the field type, with a size for character types only. A
// length that is not positive, as for a varchar without a limit, becomes 0. Types not listed are
// treated as strings.
TColumnType FromTypeId(int pInOid, int pInLength)
{
    TColumnType t;
    switch (pInOid) {
    case kBool: t.DataType = TFieldType::ftBoolean; break;
    case kBytea: t.DataType = TFieldType::ftBlob; break;
    case kInt2: t.DataType = TFieldType::ftSmallint; break;
    case kInt4: case kOid: t.DataType = TFieldType::ftInteger; break;
    case kInt8: t.DataType = TFieldType::ftLargeint; break;
    case kFloat4: case kFloat8: case kNumeric: t.DataType = TFieldType::ftFloat; break;
    case kDate: t.DataType = TFieldType::ftDate; break;
    case kTime: t.DataType = TFieldType::ftTime; break;
    case kTimestamp: case kTimestampTz: t.DataType = TFieldType::ftDateTime; break;
    case kText: t.DataType = TFieldType::ftMemo; break;
    case kBpchar: case kChar:
        t.DataType = TFieldType::ftFixedChar;
        t.Size = pInLength > 0 ? pInLength : 0;
        break;
    case kVarchar: case kName:
        t.DataType = TFieldType::ftString;
        t.Size = pInLength > 0 ? pInLength : 0;
        break;
    default: t.DataType = TFieldType::ftString; break;
    }
    return t;
}

// Holds no state of its own: each method works on the connection, query or parameters passed to
// it.
class TPgBackend final : public TDacBackend {
public:
    QString Identifier() const override { return QStringLiteral("PG"); }
    QString QtDriver() const override { return QStringLiteral("QPSQL"); }

    void Configure(QSqlDatabase& pDb, const TDacConnectionParams& pParams, const QString& pStPassword) const override
    {
        const QString database = pParams.Value(QStringLiteral("Database"));
        // Checked before pDb is touched, so a missing name leaves the connection settings
        // unchanged.
        if (database.trimmed().isEmpty())
            throw core::EDatabaseError(QStringLiteral("No se indicó la base de datos (parámetro Database)"));
        pDb.setDatabaseName(database);
        pDb.setHostName(pParams.ValueOf({"Server", "HostName"}));
        const QString port = pParams.Value(QStringLiteral("Port"));
        // Without a Port parameter setPort is not called and the driver's default applies.
        // Otherwise 1 to 65535 is accepted; "0", "65536" and "abc" raise.
        if (!port.isEmpty()) {
            bool ok = false;
            const int n = port.toInt(&ok);
            if (!ok || n <= 0 || n > 65535)
                throw core::EDatabaseError(QStringLiteral("Puerto de base de datos no válido: %1").arg(port));
            pDb.setPort(n);
        }
        pDb.setUserName(pParams.ValueOf({"User_Name", "UserName", "User"}));
        pDb.setPassword(pStPassword);
        bool ok = false;
        int timeout = pParams.Value(QStringLiteral("ConnectTimeout")).toInt(&ok);
        // A missing, non-numeric or non-positive value becomes 15 seconds. Zero is replaced too,
        // because libpq takes it as waiting without limit.
        if (!ok || timeout <= 0)
            timeout = 15;
        pDb.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(timeout));
    }

    void Prepare(QSqlDatabase&) const override {}

    QString Describe(const TDacConnectionParams& pParams) const override
    {
        const QString host = pParams.ValueOf({"Server", "HostName"});
        const QString db = pParams.Value(QStringLiteral("Database"));
        // Gives "ventas en srv1" for database ventas on host srv1, or just the database name
        // without a host.
        return host.isEmpty() ? db : QStringLiteral("%1 en %2").arg(db, host);
    }

    // The flag is ignored: the same statement opens every transaction.
    QString BeginStatement(bool) const override { return QStringLiteral("BEGIN"); }

    std::vector<TColumnType> ColumnTypes(const QSqlQuery& pQuery, int pInCount) const override
    {
        // pInCount must not be negative, as the cast would turn it into a huge size. If the record
        // has fewer fields, the remaining entries keep their default type.
        std::vector<TColumnType> types(static_cast<size_t>(pInCount));
        const QSqlRecord rec = pQuery.record();
        for (int i = 0; i < pInCount && i < rec.count(); ++i)
            types[size_t(i)] = FromTypeId(rec.field(i).typeID(), rec.field(i).length());
        return types;
    }

    void Cancel(const QSqlQuery& pQuery) const override
    {
        const QVariant h = pQuery.driver() ? pQuery.driver()->handle() : QVariant();
        // constData() returns an untyped pointer, so the type name is checked before the cast; a
        // handle of another kind makes the call do nothing.
        if (!h.isValid() || qstrcmp(h.typeName(), "pg_conn*") != 0)
            return;
        // The variant stores the connection pointer itself, so its data is a pointer to that
        // pointer, hence the extra dereference. The connection still belongs to the driver and is
        // not closed here.
        PGconn* conn = *static_cast<PGconn* const*>(h.constData());
        PGcancel* cancel = conn ? PQgetCancel(conn) : nullptr;
        if (!cancel)
            return;
        char why[256];
        // Sends the request over a separate connection, so it can reach the server while the
        // statement occupies this one. It does not wait for the statement to end; a statement that
        // is cancelled fails in its own call.
        PQcancel(cancel, why, int(sizeof why));
        // The cancel object belongs to this method, unlike the connection, and must be released.
        PQfreeCancel(cancel);
    }

    std::vector<TTableColumn> TableColumns(QSqlDatabase& pDb, const QString& pStTable) const override
    {
        QString schema;
        QString table = pStTable.trimmed();
        const int dot = table.indexOf(QLatin1Char('.'));
        // Splits at the first dot: "Ventas.Clientes" gives schema "ventas" and table "Clientes",
        // which the query lowers. Without a dot the schema stays empty and the query falls back to
        // current_schema().
        if (dot >= 0) {
            schema = table.left(dot).toLower();
            table = table.mid(dot + 1);
        }
        QSqlQuery q(pDb);
        q.setForwardOnly(true);
        // Names are matched in lower case, as PostgreSQL folds unquoted identifiers, and column
        // names come back in upper case. A column counts as generated if its default calls nextval
        // or it is an identity column; the coalesce covers columns with no default, where LIKE
        // yields null. In a composite primary key each member column is flagged.
        const QString sql = QStringLiteral(
            "SELECT upper(c.column_name), c.is_nullable = 'NO', "
            "       coalesce(c.column_default LIKE 'nextval(%', false) OR c.is_identity = 'YES', "
            "       EXISTS (SELECT 1 FROM information_schema.table_constraints t "
            "               JOIN information_schema.key_column_usage k "
            "                 ON k.constraint_name = t.constraint_name AND k.table_schema = t.table_schema "
            "                AND k.table_name = t.table_name "
            "              WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = c.table_schema "
            "                AND t.table_name = c.table_name AND k.column_name = c.column_name) "
            "  FROM information_schema.columns c "
            " WHERE c.table_schema = coalesce(nullif(?, ''), current_schema()) AND c.table_name = lower(?) "
            " ORDER BY c.ordinal_position");
        if (!q.prepare(sql))
            throw core::EDatabaseError(SqlErrorText(q.lastError()));
        // Values bind by position, so the schema must come before the table, as in the WHERE
        // clause.
        q.addBindValue(schema);
        q.addBindValue(table);
        if (!q.exec())
            throw core::EDatabaseError(SqlErrorText(q.lastError()));
        std::vector<TTableColumn> cols;
        // The value indexes follow the order of the SELECT list. An unknown table raises nothing
        // and returns an empty list.
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(0).toString();
            c.NotNull = q.value(1).toBool();
            c.Generated = q.value(2).toBool();
            c.Key = q.value(3).toBool();
            cols.push_back(c);
        }
        return cols;
    }
};

} // namespace

TColumnType PgColumnType(int pInOid, int pInModifier)
{
    // A variable-length type carries its length in the modifier, after a 4-byte header.
    return FromTypeId(pInOid, pInModifier >= 4 ? pInModifier - 4 : 0);
}

std::unique_ptr<TDacBackend> MakePgBackend()
{
    return std::make_unique<TPgBackend>();
}

} // namespace zafiro::dac
