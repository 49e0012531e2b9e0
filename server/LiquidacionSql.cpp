#include "server/Liquidacion_p.h"

#include "platform/dac/DacBind.h"
#include "platform/dac/DacResultReader.h"
#include "server/AutorizadorSqlite_p.h"
#include "server/ServerDb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace zafiro::server::liquidacion {

namespace {

[[noreturn]] void Lanzar(const QSqlError& pError)
{
    QString texto = pError.databaseText().trimmed();
    if (texto.isEmpty())
        texto = pError.text().trimmed();
    throw EErrorSql(texto, pError.nativeErrorCode());
}

std::shared_ptr<std::mutex> MutexDeArchivo(const QString& pStArchivo)
{
    static std::mutex registro;
    static std::map<QString, std::weak_ptr<std::mutex>> mutexes;
    // Held over both lookup and creation, so two threads cannot make different mutexes for one
    // file. The weak reference lets a mutex die with its last user; an expired entry is refilled.
    std::lock_guard<std::mutex> guard(registro);
    std::weak_ptr<std::mutex>& ref = mutexes[pStArchivo];
    std::shared_ptr<std::mutex> m = ref.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        ref = m;
    }
    return m;
}

QString ClaveArchivo(const QSqlDatabase& pDb)
{
    const QString nombre = pDb.databaseName();
    // Relative paths and links to one file must give the same key. The canonical path is empty
    // when no such file exists, and the name itself then serves.
    const QString canonico = QFileInfo(nombre).canonicalFilePath();
    return canonico.isEmpty() ? nombre : canonico;
}

// Counts the first attempt too: seven pauses of 5, 20, 45 and so on up to 245 ms, 700 ms in total.
constexpr int kIntentos = 8;

} // namespace

void Preparar(QSqlQuery& pQuery, const QString& pStSql)
{
    pQuery.setForwardOnly(true);
    if (!pQuery.prepare(pStSql))
        Lanzar(pQuery.lastError());
}

void Ejecutar(QSqlQuery& pQuery)
{
    dac::BindTextsAsText(pQuery);
    if (!pQuery.exec())
        Lanzar(pQuery.lastError());
}

void Ejecutar(QSqlDatabase& pDb, const QString& pStSql)
{
    QSqlQuery q(pDb);
    if (!q.exec(pStSql))
        Lanzar(q.lastError());
}

// SQLite codes are masked to the low byte: 517 is 2 * 256 + 5, so it counts as 5 and is retried.
// Text that is not a number is not retried.
bool EsReintentable(const EErrorSql& pError, bool pBoSqlite)
{
    const QString& codigo = pError.Codigo();
    if (pBoSqlite) {
        bool ok = false;
        const int valor = codigo.toInt(&ok);
        // Primary codes, or extended ones whose low byte is the primary.
        return ok && ((valor & 0xff) == 5 || (valor & 0xff) == 6);
    }
    return codigo == QLatin1String("40001") || codigo == QLatin1String("40P01") || codigo == QLatin1String("55P03");
}

TBloqueoEscritura::TBloqueoEscritura(const QSqlDatabase& pDb)
{
    if (IsSqlite(pDb)) {
        FMutex = MutexDeArchivo(ClaveArchivo(pDb));
        // The mutex is not recursive, so a thread already inside EnTransaccion must not start
        // another one on the same file.
        FMutex->lock();
    }
}

TBloqueoEscritura::~TBloqueoEscritura()
{
    if (FMutex)
        FMutex->unlock();
}

namespace {
// Set by TSimulacionLiquidacion (Liquidacion.h) for the thread of a dry run.
thread_local bool tBoSimulacion = false;
} // namespace

void EnTransaccion(QSqlDatabase& pDb, const std::function<void()>& pFnTrabajo, TTiemposLote* pTiempos)
{
    const bool sqlite = IsSqlite(pDb);
    for (int intento = 1;; ++intento) {
        try {
            QElapsedTimer reloj;
            reloj.start();
            TBloqueoEscritura bloqueo(pDb);
            const qint64 conEscritor = reloj.nsecsElapsed();
            const auto contar = qScopeGuard([&] {
                if (pTiempos) {
                    pTiempos->NsEsperaEscritor += conEscritor;
                    pTiempos->NsTransacciones += reloj.nsecsElapsed() - conEscritor;
                    ++pTiempos->InTransacciones;
                }
            });
            Ejecutar(pDb, sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
            try {
                pFnTrabajo();
                const qint64 confirmar = reloj.nsecsElapsed();
                // The dry run's one hook: what the work did is undone.
                Ejecutar(pDb, tBoSimulacion ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));
                if (pTiempos)
                    pTiempos->NsConfirmaciones += reloj.nsecsElapsed() - confirmar;
            } catch (...) {
                QSqlQuery q(pDb);
                q.exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            return;
        } catch (const EErrorSql& e) {
            if (intento >= kIntentos || !EsReintentable(e, sqlite))
                throw;
        }
        // Outside the writer lock, so that the other writer can finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * intento * intento));
    }
}

void EnPuntoDeGuardado(QSqlDatabase& pDb, const QString& pStNombre, const std::function<void()>& pFnTrabajo)
{
    // The name is joined into the SQL text, so it must be a plain identifier.
    Ejecutar(pDb, QStringLiteral("SAVEPOINT ") + pStNombre);
    try {
        pFnTrabajo();
    } catch (...) {
        QSqlQuery q(pDb);
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + pStNombre);
        // Rolling back to a savepoint leaves it open; the release removes it.
        q.exec(QStringLiteral("RELEASE SAVEPOINT ") + pStNombre);
        throw;
    }
    Ejecutar(pDb, QStringLiteral("RELEASE SAVEPOINT ") + pStNombre);
}

TPuntoDeControl::TPuntoDeControl(const QSqlDatabase& pDb) : FHandle(ManejadorSqlite(pDb))
{
    if (!FHandle)
        return;
    QSqlQuery q(pDb);
    std::vector<core::Variant> fila;
    FInLimite = q.exec(QStringLiteral("PRAGMA wal_autocheckpoint")) && dac::ReadFirstRow(q, fila) ? fila[0].ToInt() : 0;
    if (FInLimite <= 0) {
        // No automatic checkpoint to move out of the writer's way.
        FHandle = nullptr;
        return;
    }
    sqlite3_wal_autocheckpoint(FHandle, 0);
    // Takes the place of the automatic checkpoint's own hook.
    sqlite3_wal_hook(
        FHandle,
        [](void* pPaginas, sqlite3*, const char*, int pInPaginas) {
            *static_cast<int*>(pPaginas) = pInPaginas;
            return SQLITE_OK;
        },
        &FInPaginas);
}

TPuntoDeControl::~TPuntoDeControl()
{
    if (FHandle)
        sqlite3_wal_autocheckpoint(FHandle, FInLimite);
}

void TPuntoDeControl::Despues()
{
    if (!FHandle || FInPaginas < FInLimite)
        return;
    FInPaginas = 0;
    // Passive: it copies what no reader still needs and waits for no one; a busy
    // checkpoint is simply left to the next one.
    sqlite3_wal_checkpoint_v2(FHandle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

QSqlQuery& TCacheSentencias::Para(int pInFilas)
{
    std::unique_ptr<QSqlQuery>& q = FSentencias[pInFilas];
    if (!q) {
        // Stored only once prepared: if preparation throws, the entry stays null and the next call
        // tries again.
        auto nueva = std::make_unique<QSqlQuery>(FDb);
        Preparar(*nueva, FFnTexto(pInFilas));
        q = std::move(nueva);
    }
    return *q;
}

QString Marcadores(int pInFilas, int pInColumnas, const QString& pStPrefijo, const QString& pStSufijo)
{
    // Prefix and suffix go inside the parentheses without a separator, so they bring their own
    // commas: two columns with prefix "1, " give "(1, ?, ?)".
    QString fila = QStringLiteral("(") + pStPrefijo;
    for (int c = 0; c < pInColumnas; ++c)
        fila += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    fila += pStSufijo + QStringLiteral(")");
    QString texto;
    texto.reserve((fila.size() + 2) * pInFilas);
    for (int f = 0; f < pInFilas; ++f) {
        if (f > 0)
            texto += QStringLiteral(", ");
        texto += fila;
    }
    return texto;
}

} // namespace zafiro::server::liquidacion

namespace zafiro::server {

TSimulacionLiquidacion::TSimulacionLiquidacion()
{
    liquidacion::tBoSimulacion = true;
}

TSimulacionLiquidacion::~TSimulacionLiquidacion()
{
    liquidacion::tBoSimulacion = false;
}

bool TSimulacionLiquidacion::Activa()
{
    return liquidacion::tBoSimulacion;
}

} // namespace zafiro::server
