/*
 * Builds the nested arrays of a data packet from a query result. PacketOf turns columns into field
 * entries with MakeField, moves the rows out and hands both to MakePacket, which fixes the order:
 * fields at index 0, rows at 1.
 */
#include "server/DataPacket.h"

namespace zafiro::server {

core::Variant PacketOf(dac::TDacResult&& pResult)
{
    std::vector<core::Variant> campos;
    campos.reserve(pResult.Columns.size());
    for (const dac::TDacColumn& c : pResult.Columns)
        campos.push_back(MakeField(c.Name, int(c.DataType), c.Size));
    std::vector<core::Variant> filas;
    filas.reserve(pResult.Rows.size());
    for (auto& fila : pResult.Rows)
        filas.push_back(core::Variant::Array(std::move(fila)));
    // The moved-from rows hold nothing useful; clearing them leaves the caller's result with no
    // rows.
    pResult.Rows.clear();
    return MakePacket(campos, std::move(filas));
}

core::Variant MakePacket(const std::vector<core::Variant>& pFields, std::vector<core::Variant> pRows)
{
    // Built by moving: an initializer list would copy every row.
    std::vector<core::Variant> paquete;
    paquete.reserve(2);
    paquete.push_back(core::Variant::Array(pFields));
    paquete.push_back(core::Variant::Array(std::move(pRows)));
    return core::Variant::Array(std::move(paquete));
}

// Names are stored in upper case, so "cod_empr" becomes "COD_EMPR" whatever case the database
// reported.
core::Variant MakeField(const QString& pStName, int pInFieldType, int pInSize, bool pBoRequired)
{
    return core::Variant::ArrayOf({core::Variant(pStName.toUpper()), core::Variant(int32_t(pInFieldType)),
                                   core::Variant(int32_t(pInSize)), core::Variant(pBoRequired)});
}

} // namespace zafiro::server
