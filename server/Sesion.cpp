#include "server/Sesion.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/dac/DacResultReader.h"
#include "server/AccesoConsultas.h"
#include "server/ConexionPg_p.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"

#include <QSqlQuery>
#include <atomic>

namespace zafiro::server {

namespace {
// Atomic so that sessions built at the same moment still get different connection names; the first
// is zafiro-sesion-1.
std::atomic<quint64> gInConexiones{0};
}

TSesion::TSesion(std::shared_ptr<const TServerSettings> pAjustes, remote::TPeerInfo pPeer)
    : FAjustes(std::move(pAjustes)), FPeer(std::move(pPeer)),
      FStConexion(QStringLiteral("zafiro-sesion-%1").arg(++gInConexiones))
{
}

TSesion::~TSesion()
{
    // FCliente holds a callback that captures this session, so it goes first, while Db() can still
    // answer.
    FCliente.reset();
    if (FBoAbierta) {
        // The member handle is emptied before the close, because Qt expects no QSqlDatabase copy
        // to remain when a named connection is removed.
        FDb = QSqlDatabase();
        CloseDatabase(FStConexion);
    }
}

QString TSesion::DireccionCliente() const
{
    if (FPeer.Address.isEmpty() || FPeer.Address == u"inproc")
        return QStringLiteral("127.0.0.1");
    QString a = FPeer.Address;
    if (a.startsWith(QStringLiteral("::ffff:")))
        a = a.mid(7);
    return a;
}

QSqlDatabase& TSesion::Db()
{
    if (FBoAbierta && ConexionPerdida(FDb)) {
        qCWarning(lcServer).noquote() << "Session" << FUsuario.InSessionID << "reconnects to the database";
        FDb = QSqlDatabase();
        CloseDatabase(FStConexion);
        // With the flag cleared, the block below opens the connection again under the same name.
        FBoAbierta = false;
    }
    if (!FBoAbierta) {
        FDb = OpenDatabase(FAjustes->StBaseDatos, FStConexion);
        FBoAbierta = true;
        // statement_timeout belongs to the PostgreSQL connection, so a reopened one needs it set
        // again; SQLite has no such setting.
        if (!IsSqlite(FDb)) {
            QSqlQuery q(FDb);
            Exec(q, QStringLiteral("SET statement_timeout = %1").arg(FAjustes->InLimiteSentenciaMs));
        }
    }
    return FDb;
}

TConsultaCliente& TSesion::Cliente()
{
    // The callback goes through Db() instead of keeping a handle, so each use of it includes the
    // check for a lost connection.
    if (!FCliente)
        FCliente = std::make_unique<TConsultaCliente>(UbicacionConsultas(FAjustes->StBaseDatos, FAjustes->StBaseDatosConsultas),
                                                      FStConexion + QStringLiteral("-cliente"), FAjustes->InLimiteSentenciaMs,
                                                      [this]() -> QSqlDatabase& { return Db(); },
                                                      dac::TDacReadLimits{FAjustes->InLimiteResultadoBytes, 0, FAjustes->Resultados});
    return *FCliente;
}

void TSesion::RequerirSesion(const QString& pStMetodo) const
{
    if (!FUsuario.BoAutenticada)
        throw core::Exception(QStringLiteral("No hay una sesión iniciada en esta conexión: %1 requiere iniciar sesión "
                                             "(IniciarSesion o ProgramLogin) antes.")
                                  .arg(pStMetodo));
}

bool TSesion::TieneEmpresa(int16_t pSmEmpresa) const
{
    for (const TEmpresaUsuario& e : FUsuario.Empresas)
        if (e.SmCodigo == pSmEmpresa)
            return true;
    return false;
}

int16_t TSesion::EmpresaDeLaLlamada(int16_t pSmPedida)
{
    if (pSmPedida == 0)
        pSmPedida = FSmEmpresaActual;
    if (!TieneEmpresa(pSmPedida))
        throw core::Exception(QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.").arg(FUsuario.StCodUsua).arg(pSmPedida));
    // Stored only after the check: with company 3 current, a refused request for 7 leaves 3 in
    // place.
    FSmEmpresaActual = pSmPedida;
    return pSmPedida;
}

bool TSesion::SesionDelUsuario(int32_t pInSessionID)
{
    if (pInSessionID == FUsuario.InSessionID)
        return true;
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO WHERE RMT_SESI = ? AND UPPER(COD_USUA) = UPPER(?)"));
    q.addBindValue(pInSessionID);
    q.addBindValue(FUsuario.StCodUsua);
    Exec(q);
    std::vector<core::Variant> fila;
    return dac::ReadFirstRow(q, fila) && fila[0].ToInt64() > 0;
}


QList<TEmpresaUsuario> TSesion::LeerEmpresas(QSqlDatabase& pDb, const QString& pStUsuario)
{
    QSqlQuery q(pDb);
    q.prepare(QStringLiteral("SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_USEMP U JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR"
                             " WHERE UPPER(U.COD_USUA) = UPPER(?) ORDER BY E.COD_EMPR"));
    q.addBindValue(pStUsuario);
    Exec(q);
    QList<TEmpresaUsuario> out;
    dac::ForEachRow(q, [&](const std::vector<core::Variant>& fila) {
        out.append({int16_t(fila[0].ToInt()), core::VarToStr(fila[1]).trimmed()});
    });
    return out;
}

void TSesion::RevisarSesion()
{
    if (!FUsuario.BoAutenticada)
        return;
    const auto ahora = std::chrono::steady_clock::now();
    if (FBoRevisada && ahora - FUltimaRevision < std::chrono::seconds(FAjustes->InSegundosRevisionSesion))
        return;
    const QString usuario = FUsuario.StCodUsua;
    const int32_t numero = FUsuario.InSessionID;
    const auto terminar = [&](const QString& pStMotivo) {
        qCInfo(lcServer).noquote() << "Session" << numero << "of" << usuario << "ended by its check";
        FUsuario = TUsuarioSesion();
        FBoRevisada = false;
        throw core::Exception(pStMotivo);
    };
    QSqlDatabase& db = Db();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT IND_ACTI FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(?)"));
    q.addBindValue(usuario);
    Exec(q);
    // ReadFirstRow finishes each read, so that the renewal below never has to upgrade a
    // stale SQLite snapshot.
    std::vector<core::Variant> fila;
    if (!dac::ReadFirstRow(q, fila) || core::VarToStr(fila[0]).trimmed().compare(QStringLiteral("S"), Qt::CaseInsensitive) != 0)
        terminar(QStringLiteral("La sesión terminó: el usuario %1 no está activo.").arg(usuario));
    FUsuario.Empresas = LeerEmpresas(db, usuario);
    if (!TieneEmpresa(FSmEmpresaActual))
        terminar(QStringLiteral("La sesión terminó: el usuario %1 no tiene acceso a la empresa %2.").arg(usuario).arg(FSmEmpresaActual));

    const core::TDateTime hoy = core::Now();
    QSqlQuery t(db);
    t.prepare(QStringLiteral("SELECT FEC_EXPI FROM GN_SESIO WHERE RMT_SESI = ?"));
    t.addBindValue(numero);
    Exec(t);
    // A session opened with a password alone (no ticket) has no expiry.
    if (dac::ReadFirstRow(t, fila) && !fila[0].IsNull()) {
        if (double(fila[0].ToDate()) < double(hoy))
            terminar(QStringLiteral("La sesión %1 expiró: inicie sesión de nuevo.").arg(numero));
        QSqlQuery r(db);
        r.prepare(QStringLiteral("UPDATE GN_SESIO SET FEC_EXPI = ? WHERE RMT_SESI = ?"));
        r.addBindValue(DateValue(db, core::TDateTime(hoy + FAjustes->DoMinutosTicket / 1440.0)));
        r.addBindValue(numero);
        Exec(r);
    }
    FUltimaRevision = ahora;
    FBoRevisada = true;
}

} // namespace zafiro::server
