#include "server/ConsultaCliente.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacBind.h"
#include "server/DataPacket.h"
#include "server/LimiteTiempo_p.h"
#include "server/Schema.h"
#include "server/SentenciaBalanceada.h"
#include "server/ServerDb.h"
#include "server/SqlGuard.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace zafiro::server {

namespace {

// Columns that no client may read, whatever the statement.
const QSet<QString>& ColumnasSecretas()
{
    static const QSet<QString> s = {QStringLiteral("PAS_HASH"), QStringLiteral("TIC_HASH")};
    return s;
}

QString Comillas(const QString& pStNombre)
{
    return QLatin1Char('"') + QString(pStNombre).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

[[noreturn]] void FallaBd(const QSqlQuery& pQuery)
{
    const QSqlError e = pQuery.lastError();
    throw core::EDatabaseError(e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText().trimmed());
}

} // namespace

struct TConsultaCliente::Private {
    QString StUbicacion;
    QString StConexion;
    int InLimiteMs = 0;
    bool BoAbierta = false;
    bool BoSqlite = true;
    QString StEsquema; // PostgreSQL: the schema of the suite tables
    int InEmpresaVistas = -1;

    QSqlDatabase Db() const { return QSqlDatabase::database(StConexion, false); }
    void Abrir();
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
    if (BoAbierta)
        return;
    QSqlDatabase db = OpenDatabase(StUbicacion, StConexion);
    BoSqlite = IsSqlite(db);
    BoAbierta = true;
    if (BoSqlite) {
        Ejecutar(QStringLiteral("PRAGMA query_only = 1"));
        return;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_schema()")) || !q.next())
        FallaBd(q);
    StEsquema = q.value(0).toString();
    if (StEsquema.isEmpty())
        StEsquema = QStringLiteral("public");
    Ejecutar(QStringLiteral("SET search_path = pg_temp, %1").arg(Comillas(StEsquema)));
    Ejecutar(QStringLiteral("SET statement_timeout = %1").arg(InLimiteMs));
    Ejecutar(QStringLiteral("SET default_transaction_read_only = on"));
}

// The company is the server's own 16-bit number, never client text.
void TConsultaCliente::Private::PrepararVistas(int16_t pSmEmpresa)
{
    if (InEmpresaVistas == pSmEmpresa)
        return;
    InEmpresaVistas = -1;
    QStringList sentencias;
    for (const TTableInfo& t : SuiteTables()) {
        QStringList columnas;
        bool secreta = false;
        for (const TColumnInfo& c : t.Columns) {
            if (ColumnasSecretas().contains(c.Name.toUpper()))
                secreta = true;
            else
                columnas << c.Name;
        }
        if (!t.HasCompany && !secreta)
            continue;
        const QString origen = BoSqlite ? QStringLiteral("main.%1").arg(t.Name) : QStringLiteral("%1.%2").arg(Comillas(StEsquema), t.Name);
        QString vista = QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM %3").arg(t.Name, columnas.join(QStringLiteral(", ")), origen);
        if (t.HasCompany)
            vista += QStringLiteral(" WHERE COD_EMPR = %1").arg(int(pSmEmpresa));
        sentencias << (BoSqlite ? QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(t.Name)
                                : QStringLiteral("DROP VIEW IF EXISTS pg_temp.%1").arg(t.Name))
                   << vista;
    }
    if (BoSqlite) {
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
    } else {
        Ejecutar(QStringLiteral("BEGIN READ WRITE"));
        try {
            for (const QString& s : sentencias)
                Ejecutar(s);
            Ejecutar(QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    InEmpresaVistas = pSmEmpresa;
}

TConsultaCliente::TConsultaCliente(QString pStUbicacion, QString pStNombreConexion, int pInLimiteMs)
    : d(std::make_unique<Private>())
{
    d->StUbicacion = std::move(pStUbicacion);
    d->StConexion = std::move(pStNombreConexion);
    d->InLimiteMs = pInLimiteMs;
}

TConsultaCliente::~TConsultaCliente()
{
    if (d->BoAbierta)
        CloseDatabase(d->StConexion);
}

int TConsultaCliente::LimiteMs() const
{
    return d->InLimiteMs;
}

core::Variant TConsultaCliente::Consultar(const QString& pStSql, const TValoresParametros& pParametros, int16_t pSmEmpresa)
{
    d->Abrir();
    const TSentenciaRevisada revisada =
        RevisarSelectCliente(pStSql, d->BoSqlite ? QStringList() : QStringList{d->StEsquema});
    QSqlDatabase db = d->Db();
    d->PrepararVistas(pSmEmpresa);

    d->Ejecutar(d->BoSqlite ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"));
    try {
        core::Variant paquete;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Long OR chains (one term per employee of a batch) would pass SQLite's
            // expression depth limit; the balanced form is the same predicate.
            if (!q.prepare(BalancearSentencia(revisada.StTexto)))
                FallaBd(q);
            for (const QString& nombre : revisada.SlParametros) {
                const auto it = pParametros.constFind(nombre);
                if (it == pParametros.constEnd())
                    throw core::Exception(QStringLiteral("Falta el valor del parámetro %1 de la consulta.").arg(nombre));
                q.addBindValue(BindValue(db, it.value()));
            }
            TLimiteTiempo limite(db, d->InLimiteMs);
            dac::BindTextsAsText(q);
            if (!q.exec()) {
                if (limite.Vencido() || q.lastError().nativeErrorCode() == QLatin1String("57014"))
                    throw core::Exception(QStringLiteral("La consulta superó el tiempo límite de %1 ms.").arg(d->InLimiteMs));
                FallaBd(q);
            }
            try {
                paquete = BuildPacket(q);
            } catch (const core::EDatabaseError&) {
                if (limite.Vencido())
                    throw core::Exception(QStringLiteral("La consulta superó el tiempo límite de %1 ms.").arg(d->InLimiteMs));
                throw;
            }
        }
        d->Ejecutar(QStringLiteral("COMMIT"));
        return paquete;
    } catch (...) {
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
