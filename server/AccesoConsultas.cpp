#include "server/AccesoConsultas.h"

#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/Schema.h"
#include "server/ServerDb.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

namespace zafiro::server {

namespace {

QString Comillas(const QString& pStNombre)
{
    return QLatin1Char('"') + QString(pStNombre).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Built once, on the first call, so SuiteTables must be complete by then. Names are held in upper
// case because TablaConVista looks them up that way.
const QSet<QString>& TablasConVista()
{
    static const QSet<QString> s = [] {
        QSet<QString> out;
        for (const TTableInfo& t : SuiteTables()) {
            bool secreta = false;
            for (const TColumnInfo& c : t.Columns)
                secreta = secreta || ColumnaSecreta(c.Name);
            if (t.HasCompany || secreta)
                out.insert(t.Name.toUpper());
        }
        return out;
    }();
    return s;
}

void Ejecutar(QSqlQuery& pQuery, const QString& pStSql, const QString& pStQue)
{
    if (!pQuery.exec(pStSql))
        throw core::EDatabaseError(QStringLiteral("%1: %2").arg(pStQue, pQuery.lastError().databaseText().trimmed()));
}

// The one row of a catalog query; empty when it returned none.
std::vector<core::Variant> Fila(QSqlQuery& pQuery, const QString& pStSql, const QString& pStQue)
{
    Ejecutar(pQuery, pStSql, pStQue);
    std::vector<core::Variant> fila;
    if (!dac::ReadFirstRow(pQuery, fila))
        fila.clear();
    return fila;
}

// The role is cluster-wide: the operator normally creates it (docs/SERVER.md); when it is
// missing, a server role with CREATEROLE may create it here.
void CrearRolSiFalta(QSqlQuery& q)
{
    const QString rol = QString::fromLatin1(kRolConsultas);
    const std::vector<core::Variant> cuenta =
        Fila(q, QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_roles WHERE rolname = '%1'").arg(rol), QStringLiteral("Rol de consultas"));
    if (!cuenta.empty() && cuenta[0].ToInt64() > 0)
        return;
    if (!q.exec(QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE").arg(Comillas(rol)))
        && q.lastError().nativeErrorCode() != QLatin1String("42710")) // created meanwhile by another init
        throw core::EDatabaseError(QStringLiteral("No existe el rol de las consultas de los clientes \"%1\" y el usuario del servidor no "
                                                  "puede crearlo: un administrador debe ejecutar CREATE ROLE %1 LOGIN NOINHERIT; (%2)")
                                       .arg(rol, q.lastError().databaseText().trimmed()));
}

} // namespace

bool ColumnaSecreta(const QString& pStColumna)
{
    return pStColumna.compare(u"PAS_HASH", Qt::CaseInsensitive) == 0 || pStColumna.compare(u"TIC_HASH", Qt::CaseInsensitive) == 0;
}

bool TablaConVista(const QString& pStTabla)
{
    return TablasConVista().contains(pStTabla.toUpper());
}

// pStEmpresa goes in unquoted as an SQL expression, so it can be a subquery, as in
// PrepararAccesoConsultas; it must be text the server itself wrote.
QString SelectDeVista(const TTableInfo& pTabla, const QString& pStOrigen, const QString& pStEmpresa)
{
    QStringList columnas;
    for (const TColumnInfo& c : pTabla.Columns)
        if (!ColumnaSecreta(c.Name))
            columnas << c.Name;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columnas.join(QStringLiteral(", ")), pStOrigen);
    if (pTabla.HasCompany)
        sql += QStringLiteral(" WHERE COD_EMPR = %1").arg(pStEmpresa);
    return sql;
}

QString UbicacionConsultas(const QString& pStBaseDatos, const QString& pStConfigurada)
{
    if (!pStConfigurada.trimmed().isEmpty())
        return pStConfigurada.trimmed();
    if (!pStBaseDatos.startsWith(QStringLiteral("postgres")))
        return pStBaseDatos;
    QUrl url(pStBaseDatos);
    url.setUserName(QString::fromLatin1(kRolConsultas));
    // The server's password belongs to the server's user and must not go along with the other
    // role.
    url.setPassword(QString());
    return url.toString();
}

void PrepararAccesoConsultas(QSqlDatabase& pDb)
{
    QSqlQuery q(pDb);
    const std::vector<core::Variant> actual = Fila(q, QStringLiteral("SELECT current_schema()"), QStringLiteral("Esquema de la base de datos"));
    const QString propio = actual.empty() ? QStringLiteral("public") : core::VarToStr(actual[0]);
    const QString esquema = QString::fromLatin1(kEsquemaConsultas);
    const QString rol = Comillas(QString::fromLatin1(kRolConsultas));
    const QString mapa = QStringLiteral("%1.GN_CNXCL").arg(Comillas(propio));
    CrearRolSiFalta(q);
    QStringList s;
    s << QStringLiteral("SET LOCAL client_min_messages = warning") // no notice per view
      << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (NUM_PIDC INTEGER NOT NULL PRIMARY KEY, COD_EMPR SMALLINT NOT NULL)").arg(mapa)
      << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(mapa)
      << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(esquema)
      << QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(esquema);
    const QString empresa = QStringLiteral("(SELECT M.COD_EMPR FROM %1 M WHERE M.NUM_PIDC = pg_catalog.pg_backend_pid())").arg(mapa);
    for (const TTableInfo& t : SuiteTables()) {
        const QString origen = QStringLiteral("%1.%2").arg(Comillas(propio), t.Name);
        // security_barrier: a client's condition never runs on rows the view's own
        // condition has not let through (no leak through errors or costly functions).
        s << QStringLiteral("DROP VIEW IF EXISTS %1.%2").arg(esquema, t.Name)
          << QStringLiteral("CREATE VIEW %1.%2 WITH (security_barrier) AS %3")
                 .arg(esquema, t.Name, TablaConVista(t.Name) ? SelectDeVista(t, origen, empresa) : QStringLiteral("SELECT * FROM %1").arg(origen));
    }
    s << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(esquema, rol)
      << QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(esquema, rol);
    if (!pDb.transaction())
        throw core::EDatabaseError(QStringLiteral("No se pudo iniciar la transacción del acceso de las consultas."));
    try {
        for (const QString& sentencia : s)
            Ejecutar(q, sentencia, QStringLiteral("Acceso de las consultas de los clientes"));
        if (!pDb.commit())
            throw core::EDatabaseError(QStringLiteral("No se pudo confirmar el acceso de las consultas de los clientes."));
    } catch (...) {
        pDb.rollback();
        throw;
    }
}

bool AccesoConsultasPresente(const QSqlDatabase& pDb)
{
    QSqlQuery q(pDb);
    std::vector<core::Variant> fila;
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_namespace WHERE nspname = '%1'").arg(QString::fromLatin1(kEsquemaConsultas)))
           && dac::ReadFirstRow(q, fila) && fila[0].ToInt64() > 0;
}

void AsignarEmpresaConexion(QSqlDatabase& pDb, int pInPid, int16_t pSmEmpresa)
{
    QSqlQuery q(pDb);
    // Process numbers are reused, so a row may be left from an earlier connection; the update
    // replaces its company instead of failing on the key.
    q.prepare(QStringLiteral("INSERT INTO GN_CNXCL (NUM_PIDC, COD_EMPR) VALUES (?, ?)"
                             " ON CONFLICT (NUM_PIDC) DO UPDATE SET COD_EMPR = EXCLUDED.COD_EMPR"));
    q.addBindValue(pInPid);
    q.addBindValue(int(pSmEmpresa));
    Exec(q);
}

void LiberarConexionConsultas(QSqlDatabase& pDb, int pInPid)
{
    QSqlQuery q(pDb);
    q.prepare(QStringLiteral("DELETE FROM GN_CNXCL WHERE NUM_PIDC = ?"));
    q.addBindValue(pInPid);
    // The result is ignored: a row that stays is overwritten when AsignarEmpresaConexion gets the
    // same process number.
    q.exec();
}

void ComprobarRolConsultas(QSqlDatabase& pDbCliente)
{
    QSqlQuery q(pDbCliente);
    const QString sql = QStringLiteral(
        "SELECT r.rolsuper OR r.rolbypassrls, current_user,"
        " (SELECT COUNT(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        "   WHERE c.relkind IN ('r', 'p') AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
        "   AND pg_catalog.has_table_privilege(c.oid, 'SELECT')),"
        " pg_catalog.has_schema_privilege('%1', 'USAGE'),"
        " (SELECT string_agg(p.oid::pg_catalog.regprocedure::text, ', ' ORDER BY 1) FROM pg_catalog.pg_proc p"
        "   WHERE p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace AND p.proname LIKE 'pg\\_%%advisory\\_%%'"
        "   AND pg_catalog.has_function_privilege(p.oid, 'EXECUTE')),"
        " (SELECT string_agg(v, ', ' ORDER BY v) FROM unnest(ARRAY['pg_stat_activity', 'pg_settings', 'pg_locks']) v"
        "   WHERE pg_catalog.has_table_privilege('pg_catalog.' || v, 'SELECT'))"
        " FROM pg_catalog.pg_roles r WHERE r.rolname = current_user")
                            .arg(QString::fromLatin1(kEsquemaConsultas));
    std::vector<core::Variant> fila;
    if (!q.exec(sql) || !dac::ReadFirstRow(q, fila))
        throw core::EDatabaseError(QStringLiteral("No se pudo comprobar el rol de las consultas: %1").arg(q.lastError().databaseText().trimmed()));
    const QString rol = core::VarToStr(fila[1]);
    if (fila[0].ToBool() || fila[2].ToInt64() > 0)
        throw core::Exception(QStringLiteral("El rol de las consultas de los clientes (%1) no debe ser superusuario ni poder leer tablas: "
                                             "use el rol %2 que prepara init-db.")
                                  .arg(rol, QString::fromLatin1(kRolConsultas)));
    if (!fila[3].ToBool())
        throw core::Exception(QStringLiteral("El rol de las consultas de los clientes (%1) no puede usar el esquema %2: ejecute "
                                             "\"zafiro-appserver init-db\" con la base de datos del servidor.")
                                  .arg(rol, QString::fromLatin1(kEsquemaConsultas)));
    const QString operador = QStringLiteral("ejecute server/schema/postgresql_operador.sql como superusuario en esta base de datos "
                                            "(docs/SERVER.md).");
    if (!core::VarToStr(fila[4]).isEmpty())
        throw core::Exception(QStringLiteral("El rol de las consultas de los clientes (%1) puede usar bloqueos consultivos (%2): %3")
                                  .arg(rol, core::VarToStr(fila[4]).left(200), operador));
    if (!core::VarToStr(fila[5]).isEmpty())
        throw core::Exception(QStringLiteral("El rol de las consultas de los clientes (%1) puede leer la actividad o los ajustes del "
                                             "servidor (%2): %3")
                                  .arg(rol, core::VarToStr(fila[5]), operador));
    std::vector<core::Variant> limite;
    if (!q.exec(QStringLiteral("SHOW temp_file_limit")) || !dac::ReadFirstRow(q, limite))
        throw core::EDatabaseError(QStringLiteral("No se pudo comprobar el rol de las consultas: %1").arg(q.lastError().databaseText().trimmed()));
    if (core::VarToStr(limite[0]).trimmed() == QLatin1String("-1"))
        throw core::Exception(QStringLiteral("El rol de las consultas de los clientes (%1) no tiene límite de archivos temporales "
                                             "(temp_file_limit): %2")
                                  .arg(rol, operador));
}

} // namespace zafiro::server
