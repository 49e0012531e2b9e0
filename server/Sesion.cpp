#include "server/Sesion.h"

#include "platform/core/Exceptions.h"
#include "server/AccesoConsultas.h"
#include "server/ServerDb.h"

#include <QSqlQuery>
#include <atomic>

namespace zafiro::server {

namespace {
std::atomic<quint64> gInConexiones{0};
}

TSesion::TSesion(std::shared_ptr<const TServerSettings> pAjustes, remote::TPeerInfo pPeer)
    : FAjustes(std::move(pAjustes)), FPeer(std::move(pPeer)),
      FStConexion(QStringLiteral("zafiro-sesion-%1").arg(++gInConexiones))
{
}

TSesion::~TSesion()
{
    FCliente.reset();
    if (FBoAbierta) {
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
    if (!FBoAbierta) {
        FDb = OpenDatabase(FAjustes->StBaseDatos, FStConexion);
        FBoAbierta = true;
        if (!IsSqlite(FDb)) {
            QSqlQuery q(FDb);
            Exec(q, QStringLiteral("SET statement_timeout = %1").arg(FAjustes->InLimiteSentenciaMs));
        }
    }
    return FDb;
}

TConsultaCliente& TSesion::Cliente()
{
    if (!FCliente)
        FCliente = std::make_unique<TConsultaCliente>(UbicacionConsultas(FAjustes->StBaseDatos, FAjustes->StBaseDatosConsultas),
                                                      FStConexion + QStringLiteral("-cliente"), FAjustes->InLimiteSentenciaMs,
                                                      [this]() -> QSqlDatabase& { return Db(); });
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
    return q.next() && q.value(0).toInt() > 0;
}

} // namespace zafiro::server
