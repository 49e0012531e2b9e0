#pragma once
// Data packets of the provider method (platform/remote/ServerSession.h): an array
// [fields, rows]; fields [NAME, field-type code, size, required]; rows of typed values.
// The rows, their types and their conversion are those of dac::TDacResultReader.
#include "platform/core/Variant.h"
#include "platform/dac/DacResultReader.h"

namespace zafiro::server {

// The packet of a result read by the data-access layer (its rows are moved).
core::Variant PacketOf(dac::TDacResult&& pResult);

core::Variant MakePacket(const std::vector<core::Variant>& pFields, std::vector<core::Variant> pRows);
core::Variant MakeField(const QString& pStName, int pInFieldType, int pInSize, bool pBoRequired = false);

} // namespace zafiro::server
