#pragma once
// A dataset's content detached from any dataset: field definitions and rows. This is
// what data packets carry, whether as the remote form (a variant array) or as the XML
// data packet (XmlDataPacket.h).
#include "platform/core/Variant.h"
#include "platform/data/FieldDefs.h"

#include <vector>

namespace zafiro::data {

struct TPacketData {
    TFieldDefs Defs;
    std::vector<std::vector<core::Variant>> Rows; // values in field-definition order
};

// The remote form: an array [fields, rows]; fields an array of
// [name, field-type code, size, required] arrays, rows an array of arrays of values in
// field order (Null for no value). Raises EDatabaseError "Paquete de datos no válido:
// <reason>" for anything else: wrong shapes, unknown field-type codes, duplicate or
// empty names, rows of the wrong width.
TPacketData PacketFromVariant(const core::Variant& pPacket);
core::Variant PacketToVariant(const TFieldDefs& pDefs, const std::vector<std::vector<core::Variant>>& pRows);
// The same, moving the rows in: a large result is never held twice.
core::Variant PacketToVariant(const TFieldDefs& pDefs, std::vector<std::vector<core::Variant>>&& pRows);

} // namespace zafiro::data
