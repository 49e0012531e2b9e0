#pragma once
// The state of one client session of the remote data module: who logged in, the
// company of its calls, and its two database connections (the server's own, for
// writes and the settlement, and the guarded one for client statements).
//
// Thread: a session is used by one thread at a time (the transport's guarantee); its
// connections open lazily on that thread and close with the session.
#include "platform/remote/ServerSession.h"
#include "server/ConsultaCliente.h"
#include "server/ServerSettings.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

namespace zafiro::server {

struct TEmpresaUsuario {
    int16_t SmCodigo = 0;
    QString StNombre;
};

struct TUsuarioSesion {
    bool BoAutenticada = false;
    QString StCodUsua;        // as stored in GN_USUAR
    QString StTipoUsuario;
    bool BoUsuaAudi = false;
    QString StCodProg;        // program the session was opened for
    int16_t SmCodEmpr = 0;    // company bound at login; the current one follows the calls
    int32_t InSessionID = 0;  // GN_SESIO.RMT_SESI
    QList<TEmpresaUsuario> Empresas;
};

class TSesion {
public:
    TSesion(std::shared_ptr<const TServerSettings> pAjustes, remote::TPeerInfo pPeer);
    ~TSesion();
    TSesion(const TSesion&) = delete;
    TSesion& operator=(const TSesion&) = delete;

    const TServerSettings& Ajustes() const { return *FAjustes; }
    const remote::TPeerInfo& Peer() const { return FPeer; }
    // The workstation address to hand back as gStDirIP.
    QString DireccionCliente() const;

    // The server's own connection (opened on first use). A PostgreSQL connection that the
    // server closed meanwhile (a restart, a terminated backend) is opened again, once, before
    // anything runs on it. Throws core::EDatabaseError.
    QSqlDatabase& Db();
    // The guarded connection for client statements.
    TConsultaCliente& Cliente();

    TUsuarioSesion& Usuario() { return FUsuario; }
    const TUsuarioSesion& Usuario() const { return FUsuario; }
    // Throws core::Exception naming pStMetodo when no one has logged in on this connection.
    void RequerirSesion(const QString& pStMetodo) const;
    // For a logged-in session, at most every SegundosRevisionSesion: checks that the user is
    // still active, still has the current company and that the session's ticket has not
    // expired, and renews the ticket (its lifetime runs from the last use). When a check
    // fails the session ends (the connection is no longer logged in) and core::Exception
    // says why.
    void RevisarSesion();
    // The companies of a user, from GN_USEMP and GN_EMPRE, in code order.
    static QList<TEmpresaUsuario> LeerEmpresas(QSqlDatabase& pDb, const QString& pStUsuario);
    // The company of a call: pSmPedida when not 0 (the caller resolves it: a provider's
    // explicit PSM_COD_EMPR, else the call's company), the session's current one otherwise.
    // It must be one of the user's, else core::Exception. Becomes the current company.
    int16_t EmpresaDeLaLlamada(int16_t pSmPedida);
    int16_t EmpresaActual() const { return FSmEmpresaActual; }
    void FijarEmpresaActual(int16_t pSmEmpresa) { FSmEmpresaActual = pSmEmpresa; }
    bool TieneEmpresa(int16_t pSmEmpresa) const;
    // True when pInSessionID is a session number that this user was given.
    bool SesionDelUsuario(int32_t pInSessionID);

private:
    std::shared_ptr<const TServerSettings> FAjustes;
    remote::TPeerInfo FPeer;
    QString FStConexion;
    bool FBoAbierta = false;
    QSqlDatabase FDb;
    std::unique_ptr<TConsultaCliente> FCliente;
    TUsuarioSesion FUsuario;
    int16_t FSmEmpresaActual = 0;
    std::chrono::steady_clock::time_point FUltimaRevision;
    bool FBoRevisada = false;
};

} // namespace zafiro::server
