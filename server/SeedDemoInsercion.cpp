/*
 * Buffers rows for one table and writes them in batches through prepared statements that are
 * reused from batch to batch. The constructor chooses between arrays and VALUES rows and sets the
 * batch size; Agregar collects values and, when a batch is full, has Escribir bind and run the
 * statement that Sentencia supplies. Terminar must be called at the end, because the destructor
 * writes nothing and rows still held would be lost. Transactions are left to the caller, whose
 * connection must outlive the object.
 */
#include "server/SeedDemo_p.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "server/Schema.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <algorithm>

namespace zafiro::server::semilla {

namespace {

// SQLite: below the oldest limit of bound values per statement (999), so that every
// build of the library takes the statement.
constexpr int kMaxValoresSqlite = 990;
// Caps narrow tables: with 3 columns the value limit alone would allow 330 rows in one statement.
constexpr int kMaxFilasSqlite = 100;
// PostgreSQL: one array per column, unnested on the server. The driver sends bound
// values as literals that the server parses one by one; an array literal per column
// costs a fraction of that.
constexpr int kMaxFilasPg = 5000;

// The array type of a column for unnest(), or empty when the column cannot go in an
// array literal as text (binary data).
QString TipoArreglo(const QString& pStTabla, const QString& pStColumna)
{
    // A column the schema does not know gives an empty type, as binary data does, and one such
    // column sends the whole table to VALUES rows.
    const TColumnInfo* c = FindColumn(pStTabla, pStColumna);
    if (!c)
        return QString();
    if (c->Type == QLatin1String("SMALLINT"))
        return QStringLiteral("smallint[]");
    if (c->Type == QLatin1String("INTEGER"))
        return QStringLiteral("integer[]");
    if (c->Type == QLatin1String("DOUBLE"))
        return QStringLiteral("double precision[]");
    if (c->Type == QLatin1String("TIMESTAMP"))
        return QStringLiteral("timestamp(3)[]");
    if (c->Type == QLatin1String("VARCHAR") || c->Type == QLatin1String("TEXT"))
        return QStringLiteral("text[]");
    return QString();
}

// Expects the text to start as a lone "{", which is why a length above 1 means an element is
// already there. The values 5, null and a"b build {"5",NULL,"a\"b"}; NULL without quotes is the
// SQL null.
void AgregarElemento(QString& pStArreglo, const QVariant& pValor)
{
    if (pStArreglo.size() > 1)
        pStArreglo += QLatin1Char(',');
    if (pValor.isNull() || !pValor.isValid()) {
        pStArreglo += QLatin1String("NULL");
        return;
    }
    QString texto;
    switch (pValor.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits are enough for any double to be read back to the same
        // value.
        texto = QString::number(pValor.toDouble(), 'g', 17);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        texto = QString::number(pValor.toLongLong());
        break;
    default:
        texto = pValor.toString();
        break;
    }
    // Every element quoted, so that no text is taken for NULL or splits the array.
    pStArreglo += QLatin1Char('"');
    for (const QChar ch : texto) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            pStArreglo += QLatin1Char('\\');
        pStArreglo += ch;
    }
    pStArreglo += QLatin1Char('"');
}

} // namespace

// The array types are kept for all the columns or for none, since Sentencia and Escribir choose
// the form by whether the list is empty.
TInsercion::TInsercion(QSqlDatabase& pDb, const QString& pStTabla, const QStringList& pSlColumnas, const QString& pStFinal)
    : FDb(pDb), FStTabla(pStTabla), FSlColumnas(pSlColumnas), FStFinal(pStFinal)
{
    if (!IsSqlite(pDb)) {
        for (const QString& c : pSlColumnas) {
            const QString tipo = TipoArreglo(pStTabla, c);
            if (tipo.isEmpty()) {
                FSlTiposArreglo.clear();
                break;
            }
            FSlTiposArreglo << tipo;
        }
    }
    // With 12 columns a batch is 990 / 12 = 82 rows, or 984 values. The inner max avoids dividing
    // by zero, and the lower bound of 1 lets a very wide table still go row by row.
    FInPorSentencia = FSlTiposArreglo.isEmpty()
                          ? std::clamp(kMaxValoresSqlite / std::max(1, int(pSlColumnas.size())), 1, kMaxFilasSqlite)
                          : kMaxFilasPg;
    FValores.reserve(size_t(FInPorSentencia) * size_t(FSlColumnas.size()));
}

TInsercion::~TInsercion() = default;

// Keeps two statements: one for full batches and one for a shorter last batch, which is rebuilt
// when its row count changes. With arrays the text is the same for any count, so the first serves
// them all.
QSqlQuery& TInsercion::Sentencia(int pInFilas)
{
    // Arrays carry any number of rows in one text.
    const bool llena = pInFilas == FInPorSentencia || !FSlTiposArreglo.isEmpty();
    std::unique_ptr<QSqlQuery>& q = llena ? FQryLlena : FQryResto;
    if (q && (llena || FInFilasResto == pInFilas))
        return *q;
    QString texto = QStringLiteral("INSERT INTO %1 (%2) ").arg(FStTabla, FSlColumnas.join(QStringLiteral(", ")));
    if (!FSlTiposArreglo.isEmpty()) {
        QStringList arreglos;
        for (const QString& tipo : FSlTiposArreglo)
            arreglos << QStringLiteral("CAST(? AS %1)").arg(tipo);
        // Given several arrays, unnest pairs them by position: {1,2} and {a,b} give the rows (1,a)
        // and (2,b).
        texto += QStringLiteral("SELECT * FROM unnest(%1)").arg(arreglos.join(QStringLiteral(", ")));
    } else {
        QString fila = QStringLiteral("(");
        for (int c = 0; c < FSlColumnas.size(); ++c)
            fila += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        fila += QLatin1Char(')');
        QStringList filas;
        for (int f = 0; f < pInFilas; ++f)
            filas << fila;
        texto += QStringLiteral("VALUES ") + filas.join(QStringLiteral(", "));
    }
    if (!FStFinal.isEmpty())
        texto += QLatin1Char(' ') + FStFinal;
    auto nueva = std::make_unique<QSqlQuery>(FDb);
    if (!nueva->prepare(texto))
        throw core::EDatabaseError(QStringLiteral("No se pudo preparar la inserción en %1: %2").arg(FStTabla, nueva->lastError().text()));
    // The old statement is replaced only after the new one has been prepared, so a failure leaves
    // the cache as it was.
    q = std::move(nueva);
    if (!llena)
        FInFilasResto = pInFilas;
    return *q;
}

void TInsercion::Agregar(std::initializer_list<QVariant> pValores)
{
    // Values are held in one flat list, so a row of the wrong length would shift every row after
    // it into the wrong columns.
    if (qsizetype(pValores.size()) != FSlColumnas.size())
        throw core::EDatabaseError(QStringLiteral("La fila de %1 no tiene %2 valores.").arg(FStTabla).arg(FSlColumnas.size()));
    FValores.insert(FValores.end(), pValores.begin(), pValores.end());
    if (++FInPendientes == FInPorSentencia)
        Escribir(FInPendientes);
}

void TInsercion::Terminar()
{
    if (FInPendientes > 0)
        Escribir(FInPendientes);
}

void TInsercion::Escribir(int pInFilas)
{
    QSqlQuery& q = Sentencia(pInFilas);
    const size_t columnas = size_t(FSlColumnas.size());
    if (!FSlTiposArreglo.isEmpty()) {
        // Turns rows into columns: value c of row f is at f * columnas + c, so with 3 columns row
        // 2, column 1 is at index 7.
        for (size_t c = 0; c < columnas; ++c) {
            QString arreglo = QStringLiteral("{");
            for (size_t f = 0; f < size_t(pInFilas); ++f)
                AgregarElemento(arreglo, FValores[f * columnas + c]);
            arreglo += QLatin1Char('}');
            q.bindValue(int(c), arreglo);
        }
    } else {
        for (size_t i = 0; i < FValores.size(); ++i)
            q.bindValue(int(i), FValores[i]);
    }
    dac::BindTextsAsText(q);
    if (!q.exec())
        throw core::EDatabaseError(QStringLiteral("No se pudo insertar en %1: %2").arg(FStTabla, q.lastError().text()));
    // Counts the rows sent. Those the database skips under an "ON CONFLICT DO NOTHING" ending are
    // included.
    FInFilas += pInFilas;
    FInPendientes = 0;
    FValores.clear();
}

} // namespace zafiro::server::semilla
