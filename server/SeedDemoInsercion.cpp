#include "server/SeedDemo_p.h"

#include "platform/core/Exceptions.h"
#include "server/ServerDb.h"

#include <QSqlError>
#include <algorithm>

namespace zafiro::server::semilla {

namespace {

// Below the oldest SQLite limit of bound values per statement (999), so that every
// build of the library takes the statement; enough rows per round trip either way.
constexpr int kMaxValores = 990;
constexpr int kMaxFilas = 100;

} // namespace

TInsercion::TInsercion(QSqlDatabase& pDb, const QString& pStTabla, const QStringList& pSlColumnas, const QString& pStFinal)
    : FDb(pDb),
      FStTabla(pStTabla),
      FSlColumnas(pSlColumnas),
      FStFinal(pStFinal),
      FInPorSentencia(std::clamp(kMaxValores / std::max<int>(1, int(pSlColumnas.size())), 1, kMaxFilas))
{
    FValores.reserve(size_t(FInPorSentencia) * size_t(FSlColumnas.size()));
}

TInsercion::~TInsercion() = default;

QSqlQuery& TInsercion::Sentencia(int pInFilas)
{
    std::unique_ptr<QSqlQuery>& q = pInFilas == FInPorSentencia ? FQryLlena : FQryResto;
    if (q && (pInFilas == FInPorSentencia || FInFilasResto == pInFilas))
        return *q;
    QString fila = QStringLiteral("(");
    for (int c = 0; c < FSlColumnas.size(); ++c)
        fila += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    fila += QLatin1Char(')');
    QStringList filas;
    for (int f = 0; f < pInFilas; ++f)
        filas << fila;
    QString texto = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(FStTabla, FSlColumnas.join(QStringLiteral(", ")),
                                                                       filas.join(QStringLiteral(", ")));
    if (!FStFinal.isEmpty())
        texto += QLatin1Char(' ') + FStFinal;
    auto nueva = std::make_unique<QSqlQuery>(FDb);
    if (!nueva->prepare(texto))
        throw core::EDatabaseError(QStringLiteral("No se pudo preparar la inserción en %1: %2").arg(FStTabla, nueva->lastError().text()));
    q = std::move(nueva);
    if (pInFilas != FInPorSentencia)
        FInFilasResto = pInFilas;
    return *q;
}

void TInsercion::Agregar(std::initializer_list<QVariant> pValores)
{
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
    for (size_t i = 0; i < FValores.size(); ++i)
        q.bindValue(int(i), FValores[i]);
    if (!q.exec())
        throw core::EDatabaseError(QStringLiteral("No se pudo insertar en %1: %2").arg(FStTabla, q.lastError().text()));
    FInFilas += pInFilas;
    FInPendientes = 0;
    FValores.clear();
}

} // namespace zafiro::server::semilla
