#include "server/DataPacket.h"

#include "platform/core/Exceptions.h"
#include "platform/data/FieldTypes.h"
#include "server/Schema.h"
#include "server/ServerDb.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace zafiro::server {

namespace {

using data::TFieldType;

struct TColumna {
    QString StNombre;
    TFieldType Tipo = TFieldType::ftUnknown; // ftUnknown: decided from the values
    int InTamano = 0;
};

// A declared SQL type ("VARCHAR(8)", "SMALLINT", "TIMESTAMP(3)") as a field type.
TColumna DesdeDeclaracion(const QString& pStNombre, const QString& pStTipo)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z ]+?)\\s*(?:\\(\\s*(\\d+)[^)]*\\))?\\s*$"));
    TColumna c{pStNombre, TFieldType::ftUnknown, 0};
    const auto m = re.match(pStTipo);
    if (!m.hasMatch())
        return c;
    const QString tipo = m.captured(1).toUpper();
    const int tamano = m.captured(2).toInt();
    if (tipo == u"SMALLINT" || tipo == u"INT2")
        c.Tipo = TFieldType::ftSmallint;
    else if (tipo == u"INTEGER" || tipo == u"INT" || tipo == u"INT4")
        c.Tipo = TFieldType::ftInteger;
    else if (tipo == u"BIGINT" || tipo == u"INT8")
        c.Tipo = TFieldType::ftLargeint;
    else if (tipo == u"DOUBLE" || tipo == u"DOUBLE PRECISION" || tipo == u"REAL" || tipo == u"FLOAT" || tipo == u"NUMERIC"
             || tipo == u"DECIMAL")
        c.Tipo = TFieldType::ftFloat;
    else if (tipo == u"TIMESTAMP" || tipo == u"DATETIME")
        c.Tipo = TFieldType::ftDateTime;
    else if (tipo == u"DATE")
        c.Tipo = TFieldType::ftDate;
    else if (tipo == u"VARCHAR" || tipo == u"CHAR" || tipo == u"CHARACTER" || tipo == u"CHARACTER VARYING") {
        c.Tipo = TFieldType::ftString;
        c.InTamano = tamano;
    } else if (tipo == u"TEXT")
        c.Tipo = TFieldType::ftMemo;
    else if (tipo == u"BLOB" || tipo == u"BYTEA")
        c.Tipo = TFieldType::ftBlob;
    else if (tipo == u"BOOLEAN")
        c.Tipo = TFieldType::ftBoolean;
    return c;
}

sqlite3_stmt* SentenciaSqlite(const QSqlQuery& pQuery)
{
    const QVariant h = pQuery.result() ? pQuery.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(h.constData());
}

// PostgreSQL reports smallint and integer alike; the schema tells them apart.
TFieldType TipoEnteroPorEsquema(const QString& pStNombre)
{
    for (const TTableInfo& t : SuiteTables())
        for (const TColumnInfo& c : t.Columns)
            if (c.Name.compare(pStNombre, Qt::CaseInsensitive) == 0)
                return c.Type == u"SMALLINT" ? TFieldType::ftSmallint : TFieldType::ftInteger;
    return TFieldType::ftInteger;
}

int TamanoPorEsquema(const QString& pStNombre)
{
    for (const TTableInfo& t : SuiteTables())
        for (const TColumnInfo& c : t.Columns)
            if (c.Name.compare(pStNombre, Qt::CaseInsensitive) == 0 && c.Size > 0)
                return c.Size;
    return 0;
}

TColumna DesdeCampoPg(const QSqlField& pField)
{
    TColumna c{pField.name().toUpper(), TFieldType::ftUnknown, 0};
    switch (pField.metaType().id()) {
    case QMetaType::Short:
        c.Tipo = TFieldType::ftSmallint;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        c.Tipo = TipoEnteroPorEsquema(pField.name());
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        c.Tipo = TFieldType::ftLargeint;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        c.Tipo = TFieldType::ftFloat;
        break;
    case QMetaType::Bool:
        c.Tipo = TFieldType::ftBoolean;
        break;
    case QMetaType::QDateTime:
        c.Tipo = TFieldType::ftDateTime;
        break;
    case QMetaType::QDate:
        c.Tipo = TFieldType::ftDate;
        break;
    case QMetaType::QTime:
        c.Tipo = TFieldType::ftTime;
        break;
    case QMetaType::QByteArray:
        c.Tipo = TFieldType::ftBlob;
        break;
    default: {
        const int declarado = pField.length() > 0 ? int(pField.length()) : TamanoPorEsquema(pField.name());
        c.Tipo = declarado > 0 ? TFieldType::ftString : TFieldType::ftMemo;
        c.InTamano = declarado;
    }
    }
    return c;
}

// The type of an expression column from the values it produced.
void DecidirPorValores(TColumna& pCol, const std::vector<std::vector<QVariant>>& pFilas, int pInIndice)
{
    bool entero = true, numero = true, bytes = true, alguno = false;
    int largo = 0;
    for (const auto& fila : pFilas) {
        const QVariant& v = fila[size_t(pInIndice)];
        if (v.isNull())
            continue;
        alguno = true;
        const int id = v.metaType().id();
        entero = entero && (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Short);
        numero = numero && (entero || id == QMetaType::Double);
        bytes = bytes && id == QMetaType::QByteArray;
        largo = std::max(largo, int(v.toString().size()));
    }
    if (alguno && entero) {
        pCol.Tipo = TFieldType::ftInteger;
        for (const auto& fila : pFilas) {
            const qlonglong x = fila[size_t(pInIndice)].toLongLong();
            if (x > INT32_MAX || x < INT32_MIN)
                pCol.Tipo = TFieldType::ftLargeint;
        }
    } else if (alguno && numero)
        pCol.Tipo = TFieldType::ftFloat;
    else if (alguno && bytes)
        pCol.Tipo = TFieldType::ftBlob;
    else {
        pCol.Tipo = TFieldType::ftString;
        pCol.InTamano = std::max(largo, 1);
    }
}

core::Variant Valor(const QVariant& v, TFieldType pTipo)
{
    if (v.isNull() || !v.isValid())
        return core::Variant::Null();
    switch (pTipo) {
    case TFieldType::ftSmallint:
        return core::Variant(int16_t(v.toInt()));
    case TFieldType::ftInteger:
        return core::Variant(int32_t(v.toInt()));
    case TFieldType::ftLargeint:
        return core::Variant(static_cast<long long>(v.toLongLong()));
    case TFieldType::ftFloat:
        return core::Variant(v.toDouble());
    case TFieldType::ftBoolean:
        return core::Variant(v.toBool());
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
        return core::Variant(ReadDate(v));
    case TFieldType::ftBlob:
        return core::Variant::Bytes(v.toByteArray());
    default:
        return core::Variant(v.toString());
    }
}

} // namespace

core::Variant BuildPacket(QSqlQuery& pQuery)
{
    const QSqlRecord registro = pQuery.record();
    const int n = registro.count();
    const bool sqlite = pQuery.driver() && pQuery.driver()->dbmsType() == QSqlDriver::SQLite;
    std::vector<TColumna> columnas(static_cast<size_t>(n));
    sqlite3_stmt* stmt = sqlite ? SentenciaSqlite(pQuery) : nullptr;
    for (int i = 0; i < n; ++i) {
        if (sqlite) {
            const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            columnas[size_t(i)] = DesdeDeclaracion(registro.fieldName(i).toUpper(), decl ? QString::fromUtf8(decl) : QString());
        } else {
            columnas[size_t(i)] = DesdeCampoPg(registro.field(i));
        }
    }

    std::vector<std::vector<QVariant>> filas;
    while (pQuery.next()) {
        std::vector<QVariant> fila(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            fila[size_t(i)] = pQuery.value(i);
        filas.push_back(std::move(fila));
    }
    if (pQuery.lastError().isValid())
        throw core::EDatabaseError(pQuery.lastError().databaseText().isEmpty() ? pQuery.lastError().text()
                                                                               : pQuery.lastError().databaseText());

    std::vector<core::Variant> campos;
    for (int i = 0; i < n; ++i) {
        TColumna& c = columnas[size_t(i)];
        if (c.Tipo == TFieldType::ftUnknown)
            DecidirPorValores(c, filas, i);
        campos.push_back(MakeField(c.StNombre, int(c.Tipo), c.InTamano));
    }
    std::vector<core::Variant> salida;
    salida.reserve(filas.size());
    for (const auto& fila : filas) {
        std::vector<core::Variant> valores;
        valores.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            valores.push_back(Valor(fila[size_t(i)], columnas[size_t(i)].Tipo));
        salida.push_back(core::Variant::Array(std::move(valores)));
    }
    return MakePacket(campos, std::move(salida));
}

core::Variant MakePacket(const std::vector<core::Variant>& pFields, std::vector<core::Variant> pRows)
{
    return core::Variant::ArrayOf({core::Variant::Array(pFields), core::Variant::Array(std::move(pRows))});
}

core::Variant MakeField(const QString& pStName, int pInFieldType, int pInSize, bool pBoRequired)
{
    return core::Variant::ArrayOf({core::Variant(pStName.toUpper()), core::Variant(int32_t(pInFieldType)),
                                   core::Variant(int32_t(pInSize)), core::Variant(pBoRequired)});
}

} // namespace zafiro::server
