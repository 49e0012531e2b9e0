#include "server/ConsultaCliente.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacPgStatement.h"
#include "platform/dac/DacResultReader.h"
#include "server/AccesoConsultas.h"
#include "server/AutorizadorSqlite_p.h"
#include "server/ConexionPg_p.h"
#include "server/LimiteTiempo_p.h"
#include "server/Schema.h"
#include "server/SentenciaBalanceada.h"
#include "server/SentenciaPares.h"
#include "server/ServerDb.h"
#include "server/SqlGuard.h"
#include "server/TemporalesSqlite_p.h"

#include <QStringList>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

namespace zafiro::server {

namespace {

// SQLite builds a value whole before any row reaches the reader: a text or blob longer
// than the result may be is refused by SQLite itself ("string or blob too big"). Only
// ever lowers the connection's own length limit.
void LimitarLargoSqlite(const QSqlDatabase& pDb, qint64 pInMaxBytes)
{
    if (pInMaxBytes <= 0)
        return;
    if (sqlite3* s = ManejadorSqlite(pDb)) {
        const int actual = sqlite3_limit(s, SQLITE_LIMIT_LENGTH, -1);
        sqlite3_limit(s, SQLITE_LIMIT_LENGTH, int(std::min<qint64>({pInMaxBytes, qint64(actual), qint64(INT32_MAX)})));
    }
}

// Each session thread has its own malloc arena, which keeps what a big result freed
// unless asked to give it back; a refused result must not leave the server that large.
class TDevolverMemoria {
public:
    explicit TDevolverMemoria(const dac::TDacResultReader& pLector) : FLector(pLector) {}
    ~TDevolverMemoria()
    {
        if (FLector.MemoryCount() > 8LL * 1024 * 1024)
            malloc_trim(0);
    }
    TDevolverMemoria(const TDevolverMemoria&) = delete;
    TDevolverMemoria& operator=(const TDevolverMemoria&) = delete;

private:
    const dac::TDacResultReader& FLector;
};

// The refusal of a statement that passed the temporary storage allowed to it (SQLITE_FULL
// from TemporalesSqlite_p.h, PostgreSQL's temp_file_limit).
core::EDatabaseError SinEspacioTemporal()
{
    return core::EDatabaseError(QStringLiteral("La consulta superó el espacio temporal permitido (ordenaciones y resultados intermedios): "
                                               "restrinja la consulta."));
}

[[noreturn]] void FallaBd(const QSqlQuery& pQuery)
{
    throw core::EDatabaseError(TextoDeError(pQuery.lastError()));
}

// The client statements' own SQLite connection. It is not opened with the read-only flag:
// such a connection met "database is locked" at once, past the busy timeout, while another
// session of the same file was settling. What keeps it from writing is query_only and,
// during every client statement, the authorizer, which allows nothing but reads.
QSqlDatabase AbrirSqliteSoloLectura(const QString& pStArchivo, const QString& pStConexion)
{
    dac::PrepareQtSql();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), pStConexion);
    db.setDatabaseName(UriConTemporalesAcotados(pStArchivo));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000;QSQLITE_OPEN_URI"));
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(pStConexion);
        throw core::EDatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(pStArchivo, why));
    }
    return db;
}

} // namespace

struct TConsultaCliente::Private {
    QString StUbicacion;
    QString StConexion;
    int InLimiteMs = 0;
    std::function<QSqlDatabase&()> DbServidor;
    bool BoAbierta = false;
    bool BoDescartada = false; // closed after a refused read; removed at the next call
    bool BoSqlite = true;
    int InPid = 0; // PostgreSQL: the backend of this connection, key of its company
    QString StClaveVistas = NuevaClaveVistas(); // SQLite: the key in the names of the inner views
    int InEmpresaVistas = -1;
    dac::TDacReadLimits Limites;

    QSqlDatabase Db() const { return QSqlDatabase::database(StConexion, false); }
    void Abrir();
    void Cerrar();
    void Ejecutar(const QString& pStSql);
    void PrepararVistas(int16_t pSmEmpresa);
};

void TConsultaCliente::Private::Ejecutar(const QString& pStSql)
{
    QSqlQuery q(Db());
    if (!q.exec(pStSql))
        FallaBd(q);
}

void TConsultaCliente::Private::Abrir()
{
    if (BoDescartada) {
        BoDescartada = false;
        Cerrar();
    }
    // After a restart of PostgreSQL the statement has not started yet: open again, once.
    if (BoAbierta && ConexionPerdida(Db()))
        Cerrar();
    if (BoAbierta)
        return;
    BoSqlite = !StUbicacion.startsWith(QStringLiteral("postgres"));
    QSqlDatabase db = BoSqlite ? AbrirSqliteSoloLectura(StUbicacion, StConexion) : OpenDatabase(StUbicacion, StConexion);
    BoAbierta = true;
    InEmpresaVistas = -1;
    if (BoSqlite) {
        LimitarConexionSqlite(db);
        Ejecutar(QStringLiteral("PRAGMA query_only = 1"));
        LimitarLargoSqlite(db, Limites.MaxBytes);
        return;
    }
    try {
        ComprobarRolConsultas(db);
        Ejecutar(QStringLiteral("SET search_path = %1").arg(QString::fromLatin1(kEsquemaConsultas)));
        Ejecutar(QStringLiteral("SET default_transaction_read_only = on"));
        Ejecutar(QStringLiteral("SET standard_conforming_strings = on"));
        Ejecutar(QStringLiteral("SET statement_timeout = %1").arg(InLimiteMs));
        // A backend left in a transaction (a server thread gone) ends on its own.
        if (InLimiteMs > 0)
            Ejecutar(QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(qint64(InLimiteMs) * 2 + 10000));
        QSqlQuery q(db);
        std::vector<core::Variant> fila;
        if (!q.exec(QStringLiteral("SELECT pg_catalog.pg_backend_pid()")) || !dac::ReadFirstRow(q, fila))
            FallaBd(q);
        InPid = fila[0].ToInt();
    } catch (...) {
        Cerrar();
        throw;
    }
}

void TConsultaCliente::Private::Cerrar()
{
    if (!BoAbierta)
        return;
    BoAbierta = false;
    if (InPid != 0) {
        try {
            LiberarConexionConsultas(DbServidor(), InPid);
        } catch (const core::Exception&) {
            // A mapping left behind is replaced when the backend number is reused.
        }
        InPid = 0;
    }
    CloseDatabase(StConexion);
}

// The company is the server's own 16-bit number, never client text.
void TConsultaCliente::Private::PrepararVistas(int16_t pSmEmpresa)
{
    if (BoSqlite && InEmpresaVistas == pSmEmpresa)
        return;
    InEmpresaVistas = -1;
    if (!BoSqlite) {
        // Written before every statement: a mapping of this backend number that another
        // connection removed (after a restart reused the number) must not leave it empty.
        AsignarEmpresaConexion(DbServidor(), InPid, pSmEmpresa);
        return;
    }
    QStringList sentencias;
    for (const TTableInfo& t : SuiteTables()) {
        if (!TablaConVista(t.Name))
            continue;
        const QString interna = NombreVistaInterna(StClaveVistas, t.Name);
        sentencias << QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(t.Name) << QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(interna)
                   << QStringLiteral("CREATE TEMP VIEW %1 AS %2")
                          .arg(interna, SelectDeVista(t, QStringLiteral("main.%1").arg(t.Name), QString::number(int(pSmEmpresa))))
                   << QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM temp.%2").arg(t.Name, interna);
    }
    Ejecutar(QStringLiteral("PRAGMA query_only = 0"));
    try {
        Ejecutar(QStringLiteral("BEGIN"));
        for (const QString& s : sentencias)
            Ejecutar(s);
        Ejecutar(QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
        QSqlQuery(Db()).exec(QStringLiteral("PRAGMA query_only = 1"));
        throw;
    }
    Ejecutar(QStringLiteral("PRAGMA query_only = 1"));
    InEmpresaVistas = pSmEmpresa;
}

TConsultaCliente::TConsultaCliente(QString pStUbicacion, QString pStNombreConexion, int pInLimiteMs,
                                   std::function<QSqlDatabase&()> pDbServidor, dac::TDacReadLimits pLimites)
    : d(std::make_unique<Private>())
{
    d->Limites = std::move(pLimites);
    d->StUbicacion = std::move(pStUbicacion);
    d->StConexion = std::move(pStNombreConexion);
    d->InLimiteMs = pInLimiteMs;
    d->DbServidor = std::move(pDbServidor);
}

TConsultaCliente::~TConsultaCliente()
{
    d->Cerrar();
}

int TConsultaCliente::LimiteMs() const
{
    return d->InLimiteMs;
}

core::Variant TConsultaCliente::Consultar(const QString& pStSql, const TValoresParametros& pParametros, int16_t pSmEmpresa)
{
    d->Abrir();
    const TSentenciaRevisada revisada =
        d->BoSqlite ? RevisarSelectCliente(pStSql)
                    : RevisarSelectCliente(pStSql, {QString::fromLatin1(kEsquemaConsultas)}, TMarcadores::Numerados);
    QSqlDatabase db = d->Db();
    QVariantList valores;
    for (const QString& nombre : revisada.SlParametros) {
        const auto it = pParametros.constFind(nombre);
        if (it == pParametros.constEnd())
            throw core::Exception(QStringLiteral("Falta el valor del parámetro %1 de la consulta.").arg(nombre));
        valores << BindValue(db, it.value());
    }
    d->PrepararVistas(pSmEmpresa);

    d->Ejecutar(d->BoSqlite ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"));
    try {
        core::Variant paquete;
        {
            // From before the statement is prepared: on PostgreSQL preparing is a round
            // trip of its own that the limit must cover as well.
            TLimiteTiempo limite(db, d->InLimiteMs);
            const auto vencido = [&] {
                return core::Exception(QStringLiteral("La consulta superó el tiempo límite de %1 ms.").arg(d->InLimiteMs));
            };
            // Long OR chains (one term per employee of a batch) would pass SQLite's
            // expression depth limit; the balanced form is the same predicate. On SQLite
            // a batch's pairs become one membership test (SentenciaPares.h).
            const QString texto = BalancearSentencia(d->BoSqlite ? ParesEnFilas(revisada.StTexto) : revisada.StTexto);
            // A failure of the database, told in the server's words (pStCodigo: the
            // SQLSTATE on PostgreSQL, SQLite's result code; empty for the server's own).
            const auto traducir = [&](const core::EDatabaseError& e, const QString& pStCodigo) -> core::EDatabaseError {
                if (pStCodigo == QLatin1String(d->BoSqlite ? "13" : "53400")) // SQLITE_FULL, temp_file_limit
                    return SinEspacioTemporal();
                if (pStCodigo.isEmpty())
                    return e;
                return core::EDatabaseError(QStringLiteral("La base de datos rechazó la consulta: %1").arg(e.Message()));
            };
            const auto fallaSqlite = [&](const QSqlQuery& q) {
                return traducir(core::EDatabaseError(TextoDeError(q.lastError())),
                                q.lastError().nativeErrorCode().isEmpty() ? QStringLiteral("-") : q.lastError().nativeErrorCode());
            };
            const auto leer = [&](dac::TDacResultReader& pLector, const std::function<QString()>& pCodigo,
                                  const std::function<bool()>& pDescartar) {
                const TDevolverMemoria devolver(pLector);
                try {
                    paquete = dac::PacketOf(pLector.ReadAll());
                } catch (const core::EDatabaseError& e) {
                    // The statement of a refused result is cancelled and what it had sent
                    // already read away (DacPgStatement.h); after COPY the connection goes,
                    // and the next call opens a fresh one.
                    if (pDescartar()) {
                        db.close();
                        d->BoDescartada = true;
                    }
                    if (limite.Vencido() || pCodigo() == QLatin1String("57014"))
                        throw vencido();
                    throw traducir(e, pCodigo());
                }
            };
            if (d->BoSqlite) {
                const TAutorizadorSqlite autorizador(db, d->StClaveVistas);
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (!q.prepare(texto))
                    throw fallaSqlite(q);
                for (const QVariant& v : valores)
                    q.addBindValue(v);
                dac::BindTextsAsText(q);
                if (!q.exec()) {
                    if (limite.Vencido())
                        throw vencido();
                    throw fallaSqlite(q);
                }
                dac::TDacResultReader lector(q, d->Limites);
                leer(lector, [&] { return q.lastError().nativeErrorCode(); }, [] { return false; });
            } else {
                // The extended protocol: exactly one statement, whatever the text says.
                dac::TDacPgStatement sentencia(db);
                try {
                    sentencia.Execute(texto, valores);
                } catch (const core::EDatabaseError& e) {
                    // After COPY the connection cannot serve another statement.
                    if (sentencia.Broken()) {
                        db.close();
                        d->BoDescartada = true;
                    }
                    if (limite.Vencido() || sentencia.ErrorCode() == QLatin1String("57014"))
                        throw vencido();
                    throw traducir(e, sentencia.ErrorCode());
                }
                dac::TDacResultReader lector(sentencia, d->Limites);
                leer(lector, [&] { return sentencia.ErrorCode(); }, [&] { return sentencia.Broken(); });
            }
        }
        // Nothing a client statement did is kept (large objects, settings).
        d->Ejecutar(QStringLiteral("ROLLBACK"));
        return paquete;
    } catch (...) {
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

int ColumnaDelPaquete(const core::Variant& pPaquete, const QString& pStNombre)
{
    const core::Variant& campos = pPaquete[0];
    for (int i = 0; i < campos.ArrayLength(); ++i)
        if (campos[i][0].ToString().compare(pStNombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const std::vector<core::Variant>& FilasDelPaquete(const core::Variant& pPaquete)
{
    return pPaquete[1].Elements();
}

} // namespace zafiro::server
