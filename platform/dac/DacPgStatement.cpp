#include "platform/dac/DacPgStatement.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacRowSource_p.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <cmath>
#include <libpq-fe.h>
#include <limits>
#include <vector>

namespace zafiro::dac {

namespace {

// Type identifiers of pg_type that the values are read by.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kRegproc = 24, kInt4 = 23, kOid = 26, kXid = 28, kCid = 29,
    kFloat4 = 700, kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTime = 1083, kTimeTz = 1266, kTimestamp = 1114,
    kTimestampTz = 1184,
};

PGconn* HandleOf(const QSqlDatabase& pDb)
{
    if (!pDb.isOpen() || !pDb.driver() || pDb.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    const QVariant h = pDb.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

struct TResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

QString ErrorTextOf(const PGresult* pResult, PGconn* pConn)
{
    QString text = QString::fromUtf8(pResult ? PQresultErrorMessage(pResult) : PQerrorMessage(pConn)).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(pConn)).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    return text.isEmpty() ? QStringLiteral("se perdió la conexión con la base de datos") : text;
}

// A timestamp as QPSQL reads it: ISO text, the offset of a timestamptz completed.
QDateTime StampOf(const char* pText)
{
    QString t = QString::fromLatin1(pText);
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    const int sign = int(std::max(t.lastIndexOf(QLatin1Char('+')), t.lastIndexOf(QLatin1Char('-'))));
    if (sign > 10 && t.size() - sign == 3)
        t += QStringLiteral(":00");
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

// The value of a text-format column, typed as QtSql's PostgreSQL driver types it.
QVariant ValueOf(const PGresult* r, int pInRow, int pInCol)
{
    if (PQgetisnull(r, pInRow, pInCol))
        return QVariant();
    const char* v = PQgetvalue(r, pInRow, pInCol);
    const int length = PQgetlength(r, pInRow, pInCol);
    switch (PQftype(r, pInCol)) {
    case kBool: return QVariant(v[0] == 't');
    case kInt8: return QVariant(QByteArray::fromRawData(v, length).toLongLong());
    case kInt2: case kInt4: case kOid: case kRegproc: case kXid: case kCid:
        return QVariant(QByteArray::fromRawData(v, length).toInt());
    case kFloat4: case kFloat8: case kNumeric: {
        bool ok = false;
        const double d = QByteArray::fromRawData(v, length).toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(v, "NaN") == 0)
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (qstricmp(v, "Infinity") == 0)
            return QVariant(std::numeric_limits<double>::infinity());
        if (qstricmp(v, "-Infinity") == 0)
            return QVariant(-std::numeric_limits<double>::infinity());
        return QVariant();
    }
    case kDate: return QVariant(QDate::fromString(QString::fromLatin1(v, length), Qt::ISODate));
    case kTime: case kTimeTz: return QVariant(QTime::fromString(QString::fromLatin1(v, length).left(12), Qt::ISODateWithMs));
    case kTimestamp: case kTimestampTz: return QVariant(StampOf(v));
    case kBytea: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(v, length));
    }
}

} // namespace

struct TDacPgStatement::Private {
    PGconn* Conn = nullptr;
    TResult Columns; // the description: names and types
    TResult Row;     // the current row
    bool Pending = false; // the statement still sends results
    bool First = false;   // Row holds the first row, not yet handed out
    bool BoBroken = false;
    QString Code;

    [[noreturn]] void Fail(const PGresult* pResult)
    {
        Code = pResult ? QString::fromLatin1(PQresultErrorField(pResult, PG_DIAG_SQLSTATE)) : QString();
        const QString text = ErrorTextOf(pResult, Conn);
        Drain();
        throw core::EDatabaseError(text);
    }
    [[noreturn]] void Refuse(const QString& pStWhy)
    {
        Drain();
        throw core::EDatabaseError(pStWhy);
    }
    // Reads what is left of the statement's answer. COPY would answer forever: the
    // connection is then given up.
    void Drain()
    {
        Row.reset();
        while (Pending && !BoBroken) {
            TResult r(PQgetResult(Conn));
            if (!r) {
                Pending = false;
                break;
            }
            const ExecStatusType s = PQresultStatus(r.get());
            if (s == PGRES_COPY_OUT || s == PGRES_COPY_IN || s == PGRES_COPY_BOTH)
                BoBroken = true;
        }
    }
    // The one result of a step that gives exactly one (prepare, describe).
    TResult Single()
    {
        Pending = true;
        TResult r(PQgetResult(Conn));
        if (!r)
            Refuse(QStringLiteral("La base de datos no respondió a la consulta."));
        const ExecStatusType s = PQresultStatus(r.get());
        if (s == PGRES_COPY_OUT || s == PGRES_COPY_IN || s == PGRES_COPY_BOTH) {
            BoBroken = true;
            Refuse(QStringLiteral("La consulta pidió una copia de datos (COPY), que no se admite."));
        }
        if (s != PGRES_COMMAND_OK)
            Fail(r.get());
        TResult otro(PQgetResult(Conn));
        if (otro)
            Refuse(QStringLiteral("La base de datos dio más de un resultado a la consulta."));
        Pending = false;
        return r;
    }
    bool Step();
    void Cancel()
    {
        if (PGcancel* c = PQgetCancel(Conn)) {
            char why[256];
            PQcancel(c, why, int(sizeof why));
            PQfreeCancel(c);
        }
    }
};

TDacPgStatement::TDacPgStatement(const QSqlDatabase& pDb) : d(std::make_unique<Private>())
{
    d->Conn = HandleOf(pDb);
    if (!d->Conn || PQstatus(d->Conn) != CONNECTION_OK)
        throw core::EDatabaseError(QStringLiteral("La conexión de PostgreSQL no está abierta."));
}

TDacPgStatement::~TDacPgStatement()
{
    if (d->Pending && !d->BoBroken)
        d->Cancel();
    d->Drain();
}

bool TDacPgStatement::Broken() const
{
    return d->BoBroken;
}

QString TDacPgStatement::ErrorCode() const
{
    return d->Code;
}

void TDacPgStatement::Execute(const QString& pStSql, const QVariantList& pValues)
{
    if (d->Pending || d->Columns)
        throw core::EDatabaseError(QStringLiteral("La sentencia ya se ejecutó."));
    const int n = int(pValues.size());
    const size_t m = static_cast<size_t>(n);
    std::vector<Oid> types(m, 0);
    std::vector<QByteArray> texts(m);
    std::vector<const char*> values(m, nullptr);
    std::vector<int> lengths(m, 0);
    std::vector<int> formats(m, 0);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = pValues[i];
        if (!v.isValid() || v.isNull())
            continue;
        QByteArray& t = texts[size_t(i)];
        switch (v.typeId()) {
        case QMetaType::Bool: types[size_t(i)] = kBool; t = v.toBool() ? "t" : "f"; break;
        case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
            types[size_t(i)] = kInt4; t = QByteArray::number(v.toInt()); break;
        case QMetaType::UInt: case QMetaType::LongLong: types[size_t(i)] = kInt8; t = QByteArray::number(v.toLongLong()); break;
        case QMetaType::ULongLong: types[size_t(i)] = kNumeric; t = QByteArray::number(v.toULongLong()); break;
        case QMetaType::Double: case QMetaType::Float: {
            const double x = v.toDouble();
            types[size_t(i)] = kFloat8;
            t = std::isnan(x) ? QByteArray("NaN") : std::isinf(x) ? QByteArray(x > 0 ? "Infinity" : "-Infinity") : QByteArray::number(x, 'g', 17);
            break;
        }
        case QMetaType::QByteArray: types[size_t(i)] = kBytea; t = v.toByteArray(); formats[size_t(i)] = 1; break;
        default: t = v.toString().toUtf8(); break;
        }
        values[size_t(i)] = t.constData();
        lengths[size_t(i)] = int(t.size());
    }
    const QByteArray sql = pStSql.toUtf8();
    if (!PQsendPrepare(d->Conn, "", sql.constData(), n, types.data()))
        d->Fail(nullptr);
    d->Single();
    if (!PQsendDescribePrepared(d->Conn, ""))
        d->Fail(nullptr);
    d->Columns = d->Single();
    if (PQnfields(d->Columns.get()) == 0)
        throw core::EDatabaseError(QStringLiteral("La sentencia no es una consulta: no devuelve filas."));
    if (!PQsendQueryPrepared(d->Conn, "", n, values.data(), lengths.data(), formats.data(), 0))
        d->Fail(nullptr);
    d->Pending = true;
    PQsetSingleRowMode(d->Conn);
    d->First = d->Step();
}

// The next answer of the running statement: true for a row, false at its end.
bool TDacPgStatement::Private::Step()
{
    Row.reset();
    if (!Pending)
        return false;
    TResult r(PQgetResult(Conn));
    if (!r) {
        Pending = false;
        return false;
    }
    switch (PQresultStatus(r.get())) {
    case PGRES_SINGLE_TUPLE:
        Row = std::move(r);
        return true;
    case PGRES_TUPLES_OK: {
        // A command that returns rows (SHOW, EXPLAIN, FETCH) is no query: what it told is
        // not handed out.
        const char* etiqueta = PQcmdStatus(r.get());
        if (qstrncmp(etiqueta, "SELECT", 6) != 0)
            Refuse(QStringLiteral("La sentencia no es una consulta (%1): solo se admiten consultas.")
                       .arg(QString::fromLatin1(etiqueta).section(QLatin1Char(' '), 0, 0)));
        TResult otro(PQgetResult(Conn));
        if (otro)
            Refuse(QStringLiteral("La base de datos dio más de un resultado a la consulta."));
        Pending = false;
        return false;
    }
    case PGRES_FATAL_ERROR: case PGRES_NONFATAL_ERROR: case PGRES_BAD_RESPONSE:
        Fail(r.get());
    case PGRES_COPY_OUT: case PGRES_COPY_IN: case PGRES_COPY_BOTH:
        BoBroken = true;
        Refuse(QStringLiteral("La consulta pidió una copia de datos (COPY), que no se admite."));
    default:
        Refuse(QStringLiteral("La sentencia no es una consulta: no devuelve filas."));
    }
}

namespace {

class TPgSource final : public TDacRowSource {
public:
    explicit TPgSource(TDacPgStatement::Private& p) : FP(p) {}
    int ColumnCount() const override { return FP.Columns ? PQnfields(FP.Columns.get()) : 0; }
    QString ColumnName(int i) const override { return QString::fromUtf8(PQfname(FP.Columns.get(), i)); }
    TColumnType ColumnTypeOf(int i) const override
    {
        return PgColumnType(int(PQftype(FP.Columns.get(), i)), PQfmod(FP.Columns.get(), i));
    }
    bool Next() override
    {
        if (FP.First) {
            FP.First = false;
            return FP.Row != nullptr;
        }
        return FP.Step();
    }
    QVariant Value(int i) const override { return FP.Row ? ValueOf(FP.Row.get(), 0, i) : QVariant(); }
    void Cancel() override { FP.Cancel(); }

private:
    TDacPgStatement::Private& FP;
};

} // namespace

std::unique_ptr<TDacRowSource> PgStatementSource(TDacPgStatement& pStatement)
{
    return std::make_unique<TPgSource>(*pStatement.d);
}

} // namespace zafiro::dac
