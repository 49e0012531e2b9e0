#pragma once
// The connection on which a session runs every statement that comes from a client
// (providers' command texts, the batch statement) and the providers' own reads.
//
// Security, all of it on this connection only:
//  - read-only: PRAGMA query_only on SQLite, default_transaction_read_only and a
//    READ ONLY transaction per statement on PostgreSQL;
//  - every table with COD_EMPR is shadowed by a TEMP view restricted to the company of
//    the call (SQLite resolves unqualified names in temp first; on PostgreSQL pg_temp
//    leads the search_path); secret columns (password and ticket hashes) are left out of
//    the views of their tables;
//  - every statement passes RevisarSelectCliente (which refuses schema-qualified names, so
//    the views cannot be bypassed) and runs with a time limit;
//  - parameters are bound by name, never spliced.
// After the check, long OR/AND chains are balanced (SentenciaBalanceada.h), so that a
// batch of thousands of employees stays within SQLite's expression depth.
//
// Thread: opened lazily on the thread of the first call; used only from that thread.
#include "platform/core/Variant.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>

namespace zafiro::server {

// Parameter values by upper-case name.
using TValoresParametros = QHash<QString, core::Variant>;

class TConsultaCliente {
public:
    TConsultaCliente(QString pStUbicacion, QString pStNombreConexion, int pInLimiteMs);
    ~TConsultaCliente();
    TConsultaCliente(const TConsultaCliente&) = delete;
    TConsultaCliente& operator=(const TConsultaCliente&) = delete;

    // Runs one SELECT for company pSmEmpresa and returns its data packet
    // (DataPacket.h). Every :NAME of the statement must have a value in pParametros.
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
