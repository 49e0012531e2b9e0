#pragma once
// The connection on which a session runs every statement that comes from a client
// (providers' command texts, the batch statement) and the providers' own reads.
//
// The database is the boundary (AccesoConsultas.h); the lexical check is a first filter:
//  - SQLite: the connection is kept from writing by query_only (not opened read-only), the limits of
//    LimitarConexionSqlite, and every table with COD_EMPR (or a secret column) shadowed by
//    a TEMP view of the company of the call; while a client statement is prepared and
//    read, the authorizer (AutorizadorSqlite_p.h) lets it read only through those views;
//  - PostgreSQL: the connection logs in as the least-privileged role of client statements,
//    whose only schema holds the views of the company mapped to its backend; each
//    statement runs in a READ ONLY transaction that is rolled back afterwards;
//  - every statement passes RevisarSelectCliente first, for clear messages, and runs with a
//    time limit enforced from the server's side (LimiteTiempo_p.h);
//  - parameters are bound by name, never spliced.
// After the check, long OR/AND chains are balanced (SentenciaBalanceada.h), so that a
// batch of thousands of employees stays within SQLite's expression depth.
//
// Thread: opened lazily on the thread of the first call; used only from that thread.
#include "platform/core/Variant.h"
#include "platform/dac/DacResultReader.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace zafiro::server {

// Parameter values by upper-case name.
using TValoresParametros = QHash<QString, core::Variant>;

class TConsultaCliente {
public:
    // pStUbicacion: the client statements' database (UbicacionConsultas). pDbServidor gives
    // the session's own connection, on which PostgreSQL's company mapping is written.
    // pLimites bound every result (see platform/dac/DacResultReader.h).
    TConsultaCliente(QString pStUbicacion, QString pStNombreConexion, int pInLimiteMs, std::function<QSqlDatabase&()> pDbServidor,
                     dac::TDacReadLimits pLimites = {});
    ~TConsultaCliente();
    TConsultaCliente(const TConsultaCliente&) = delete;
    TConsultaCliente& operator=(const TConsultaCliente&) = delete;

    // Runs one SELECT for company pSmEmpresa and returns its data packet
    // (DataPacket.h), read as a stream within the limits; a result beyond them is
    // refused with core::EDatabaseError before it is read whole. Every :NAME of the statement must have a value in pParametros.
    // Throws core::Exception ("Sentencia no permitida: ..."), for a missing parameter or
    // when the time limit is exceeded; core::EDatabaseError for a failure of the database.
    core::Variant Consultar(const QString& pStSql, const TValoresParametros& pParametros, int16_t pSmEmpresa);

    int LimiteMs() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

// A field's column index in a packet, by name (letter case ignored); -1 when absent.
int ColumnaDelPaquete(const core::Variant& pPaquete, const QString& pStNombre);
// The rows of a packet.
const std::vector<core::Variant>& FilasDelPaquete(const core::Variant& pPaquete);

} // namespace zafiro::server
