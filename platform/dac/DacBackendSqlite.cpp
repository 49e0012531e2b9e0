// SQLite through QSQLITE, on the system's libsqlite3 (the one the Qt plugin uses), so
// that functions can be registered on the driver's own handle.
#include "platform/dac/DacBackend_p.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacSqlError_p.h"
#include "platform/dac/SqliteSession.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QVariant>

#include <sqlite3.h>

namespace zafiro::dac {

namespace {

using data::TFieldType;

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which it must because utf8
// is destroyed when this function ends. The length is in bytes, not characters: "ñ" counts as 2.
void ResultText(sqlite3_context* pContext, const QString& pStText)
{
    const QByteArray utf8 = pStText.toUtf8();
    sqlite3_result_text(pContext, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// CHR(n): the character of code n, as the other servers have it (CHR(13)||CHR(10)).
void SqlChr(sqlite3_context* pContext, int, sqlite3_value** pArgs)
{
    // NULL in gives NULL out, as with SQLite's own scalar functions. Without this test
    // sqlite3_value_int64 would read NULL as 0 and the result would be character 0.
    if (sqlite3_value_type(pArgs[0]) == SQLITE_NULL) {
        sqlite3_result_null(pContext);
        return;
    }
    const sqlite3_int64 code = sqlite3_value_int64(pArgs[0]);
    // The value must be a Unicode scalar value: 0 to 0x10FFFF without the surrogates 0xD800 to
    // 0xDFFF, which are no characters by themselves. CHR(241) passes and gives "ñ"; CHR(55296),
    // which is 0xD800, makes the statement fail.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        sqlite3_result_error(pContext, "CHR: código de carácter fuera de rango", -1);
        return;
    }
    const char32_t ch = char32_t(code);
    ResultText(pContext, QString::fromUcs4(&ch, 1));
}

// SQLite's own UPPER and LOWER know only ASCII letters; the suite's texts are Spanish.
template <bool Upper>
void SqlCase(sqlite3_context* pContext, int, sqlite3_value** pArgs)
{
    if (sqlite3_value_type(pArgs[0]) == SQLITE_NULL) {
        sqlite3_result_null(pContext);
        return;
    }
    // The text must be fetched before its length: sqlite3_value_text may convert the value to
    // UTF-8, and sqlite3_value_bytes then gives the size of the converted form. A number is
    // converted too, so UPPER(12) yields the text "12".
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(pArgs[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(pArgs[0]));
    ResultText(pContext, Upper ? s.toUpper() : s.toLower());
}

// The driver's own SQLite connection, or nullptr when its handle is of another type. The variant
// stores the pointer itself, so constData() is the address of that pointer and has to be
// dereferenced once. The type name is compared first because the cast checks nothing. The driver
// keeps ownership: callers must not close it.
sqlite3* Handle(const QSqlDatabase& pDb)
{
    const QVariant v = pDb.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Same technique as Handle, for the prepared statement behind a query. The statement belongs to
// the QSqlResult, so it must not be finalized here or used after the query has gone.
sqlite3_stmt* StatementHandle(const QSqlQuery& pQuery)
{
    const QSqlResult* result = pQuery.result();
    if (!result)
        return nullptr;
    const QVariant v = result->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(v.constData());
}

// The first number in the parentheses, or 0 when there is none or it does not parse. For
// "VARCHAR(30)" open is 7 and close is 10, so two characters from position 8 give 30. In "(10,2)"
// only the 10 is read.
int DeclaredSize(const QString& pStDecl)
{
    const int open = pStDecl.indexOf(QLatin1Char('('));
    const int close = pStDecl.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return 0;
    bool ok = false;
    const int n = pStDecl.mid(open + 1, close - open - 1).section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// SQLite keeps the declared type text; this reads it the way the suite's schema writes
// it (INTEGER, SMALLINT, VARCHAR(n), CHAR(n), TIMESTAMP, DOUBLE, TEXT, BLOB …).
TColumnType FromDeclaration(const QString& pStDecl)
{
    // Upper case once here, so that the comparisons below can be plain ones.
    const QString d = pStDecl.trimmed().toUpper();
    TColumnType t;
    if (d.isEmpty())
        return t;
    const QString head = d.section(QLatin1Char('('), 0, 0).trimmed();
    // The order of the tests matters. INT comes first, as in SQLite's own affinity rules. The
    // exact fixed-length names come before the general CHAR test, which would otherwise take them
    // as variable text: "CHAR(8)" becomes ftFixedChar of size 8, while "CHARACTER VARYING(20)" has
    // another head and becomes ftString of size 20.
    if (d.contains(QLatin1String("INT"))) {
        if (head == QLatin1String("SMALLINT") || head == QLatin1String("TINYINT"))
            t.DataType = TFieldType::ftSmallint;
        else if (head == QLatin1String("BIGINT") || head == QLatin1String("INT8"))
            t.DataType = TFieldType::ftLargeint;
        else
            t.DataType = TFieldType::ftInteger;
    } else if (head == QLatin1String("TIMESTAMP") || head == QLatin1String("DATETIME")) {
        t.DataType = TFieldType::ftDateTime;
    } else if (head == QLatin1String("DATE")) {
        t.DataType = TFieldType::ftDate;
    } else if (head == QLatin1String("TIME")) {
        t.DataType = TFieldType::ftTime;
    } else if (head == QLatin1String("CHAR") || head == QLatin1String("NCHAR") || head == QLatin1String("CHARACTER")) {
        t.DataType = TFieldType::ftFixedChar;
        t.Size = DeclaredSize(d);
    } else if (d.contains(QLatin1String("CHAR"))) {
        t.DataType = TFieldType::ftString;
        t.Size = DeclaredSize(d);
    } else if (d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT"))) {
        t.DataType = TFieldType::ftMemo;
    } else if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BINARY"))) {
        t.DataType = TFieldType::ftBlob;
    } else if (d.contains(QLatin1String("BOOL"))) {
        t.DataType = TFieldType::ftBoolean;
    } else if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB"))
               || d.contains(QLatin1String("NUMERIC")) || d.contains(QLatin1String("DECIMAL"))) {
        t.DataType = TFieldType::ftFloat;
    } else {
        // An unrecognised declaration is treated as text, unlike a missing one, which returned
        // above as ftUnknown.
        t.DataType = TFieldType::ftString;
    }
    return t;
}

// The busy timeout that Configure gave the connection.
int BusyTimeout(const QSqlDatabase& pDb)
{
    const QString options = pDb.connectOptions();
    const QString key = QStringLiteral("QSQLITE_BUSY_TIMEOUT=");
    const auto at = options.indexOf(key);
    // Reads up to the next semicolon, so "QSQLITE_BUSY_TIMEOUT=5000" gives 5000. The fallback
    // equals the default in Configure; change both together.
    return at < 0 ? 30000 : options.mid(at + key.size()).section(u';', 0, 0).trimmed().toInt();
}

// Holds no state, so one object can serve repeated opens. Configure has to run before the database
// opens, since it sets the file and the options; Prepare needs the open driver handle.
class TSqliteBackend final : public TDacBackend {
public:
    QString Identifier() const override { return QStringLiteral("SQLite"); }
    QString QtDriver() const override { return QStringLiteral("QSQLITE"); }

    void Configure(QSqlDatabase& pDb, const TDacConnectionParams& pParams, const QString&) const override
    {
        const QString file = pParams.Value(QStringLiteral("Database"));
        // A name of blanks only counts as missing, but an accepted name is passed on untrimmed.
        if (file.trimmed().isEmpty())
            throw core::EDatabaseError(QStringLiteral("No se indicó la base de datos (parámetro Database)"));
        pDb.setDatabaseName(file);
        bool ok = false;
        // Milliseconds to wait for a lock. A missing, unreadable or negative value becomes 30000;
        // an explicit 0 is kept and means no waiting.
        int busy = pParams.Value(QStringLiteral("BusyTimeout")).toInt(&ok);
        if (!ok || busy < 0)
            busy = 30000;
        pDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy));
    }

    void Prepare(QSqlDatabase& pDb) const override
    {
        // Only pDb arrives here, not the settings, so the timeout is read back from the connect
        // options.
        PrepareSqliteSession(pDb, BusyTimeout(pDb));
        sqlite3* db = Handle(pDb);
        if (!db)
            throw core::EDatabaseError(QStringLiteral("El controlador SQLite no expone su conexión"));
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        // Functions registered this way live and die with the connection, so this is repeated at
        // every open. UPPER and LOWER with one argument replace the built-in ones.
        // SQLITE_DETERMINISTIC promises the same result for the same argument, which lets SQLite
        // use the functions in index expressions. The message is read at once, before another call
        // on db can overwrite it.
        if (sqlite3_create_function(db, "CHR", 1, flags, nullptr, &SqlChr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_create_function(db, "UPPER", 1, flags, nullptr, &SqlCase<true>, nullptr, nullptr) != SQLITE_OK
            || sqlite3_create_function(db, "LOWER", 1, flags, nullptr, &SqlCase<false>, nullptr, nullptr) != SQLITE_OK)
            throw core::EDatabaseError(QStringLiteral("No se pudieron registrar las funciones SQL: %1")
                                           .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }

    QString Describe(const TDacConnectionParams& pParams) const override
    {
        return pParams.Value(QStringLiteral("Database"));
    }

    QString BeginStatement(bool pBoImmediate) const override
    {
        // A plain BEGIN takes no lock until the first statement needs one, so a later write may
        // find the database busy. BEGIN IMMEDIATE meets that conflict at the start.
        return pBoImmediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    }

    std::vector<TColumnType> ColumnTypes(const QSqlQuery& pQuery, int pInCount) const override
    {
        // Each entry starts as ftUnknown and stays so when there is no statement handle, when
        // pInCount exceeds the statement's columns, or when SQLite reports no declared type, as
        // for COUNT(*). The result therefore has pInCount entries in column order.
        std::vector<TColumnType> types(static_cast<size_t>(pInCount));
        sqlite3_stmt* stmt = StatementHandle(pQuery);
        if (!stmt)
            return types;
        for (int i = 0; i < pInCount && i < sqlite3_column_count(stmt); ++i)
            if (const char* decl = sqlite3_column_decltype(stmt, i))
                types[size_t(i)] = FromDeclaration(QString::fromUtf8(decl));
        return types;
    }

    std::vector<TTableColumn> TableColumns(QSqlDatabase& pDb, const QString& pStTable) const override
    {
        QSqlQuery q(pDb);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)")))
            throw core::EDatabaseError(SqlErrorText(q.lastError()));
        q.addBindValue(pStTable);
        if (!q.exec())
            throw core::EDatabaseError(SqlErrorText(q.lastError()));
        std::vector<TTableColumn> cols;
        int keys = 0;
        int rowidAlias = -1;
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(0).toString().toUpper();
            c.NotNull = q.value(2).toInt() != 0;
            // pk is the 1-based position within the primary key and 0 for other columns.
            c.Key = q.value(3).toInt() > 0;
            if (c.Key) {
                ++keys;
                // Only the exact type INTEGER can alias the rowid; INT does not. The index is
                // taken before push_back, so cols.size() is the position this column is about to
                // get.
                if (q.value(1).toString().trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    rowidAlias = int(cols.size());
            }
            cols.push_back(c);
        }
        // An INTEGER PRIMARY KEY is the rowid: SQLite numbers it when it is left out.
        if (keys == 1 && rowidAlias >= 0)
            cols[size_t(rowidAlias)].Generated = true;
        return cols;
    }
};

} // namespace

// The one way to the class from outside, since it sits in the unnamed namespace. The caller owns
// the result.
std::unique_ptr<TDacBackend> MakeSqliteBackend()
{
    return std::make_unique<TSqliteBackend>();
}

} // namespace zafiro::dac
