#include "platform/data/DataPacket.h"

#include "platform/core/Exceptions.h"

namespace zafiro::data {

using core::Variant;

namespace {

[[noreturn]] void Bad(const QString& reason)
{
    throw core::EDatabaseError(QStringLiteral("Paquete de datos no válido: %1").arg(reason));
}

int64_t IntegerOf(const Variant& v, const QString& what)
{
    if (!v.IsOrdinal())
        Bad(QStringLiteral("%1 debe ser un número entero").arg(what));
    return v.ToInt64();
}

} // namespace

TPacketData PacketFromVariant(const Variant& pPacket)
{
    // The shape is settled first because the lines below index the packet directly.
    if (!pPacket.IsArray() || pPacket.ArrayLength() != 2)
        Bad(QStringLiteral("se esperaba un arreglo [campos, registros]"));
    const Variant& fields = pPacket[0];
    const Variant& rows = pPacket[1];
    if (!fields.IsArray())
        Bad(QStringLiteral("la lista de campos no es un arreglo"));
    if (!rows.IsArray())
        Bad(QStringLiteral("la lista de registros no es un arreglo"));

    TPacketData out;
    for (int i = 0; i < fields.ArrayLength(); ++i) {
        const Variant& f = fields[i];
        // Elements after the fourth are accepted and ignored.
        if (!f.IsArray() || f.ArrayLength() < 4)
            Bad(QStringLiteral("el campo %1 no es un arreglo [nombre, tipo, tamaño, requerido]").arg(i + 1));
        if (!f[0].IsText())
            Bad(QStringLiteral("el nombre del campo %1 no es un texto").arg(i + 1));
        const QString name = f[0].RawText();
        const int64_t code = IntegerOf(f[1], QStringLiteral("el tipo del campo '%1'").arg(name));
        // The range is tested on the 64-bit value before it is narrowed: 4294967297 cast to a
        // 32-bit int would become 1 and could pass for a known type.
        if (code <= 0 || code > 255 || !IsKnownFieldType(int(code)))
            Bad(QStringLiteral("tipo de campo desconocido %1 en el campo '%2'").arg(code).arg(name));
        const int64_t size = IntegerOf(f[2], QStringLiteral("el tamaño del campo '%1'").arg(name));
        // The same care before the cast to int; 0 is allowed.
        if (size < 0 || size > INT32_MAX)
            Bad(QStringLiteral("tamaño no válido en el campo '%1'").arg(name));
        if (f[3].BaseType() != core::varBoolean)
            Bad(QStringLiteral("la marca de requerido del campo '%1' no es lógica").arg(name));
        try {
            out.Defs.Add(name, TFieldType(code), int(size), f[3].RawBool());
        } catch (const core::EDatabaseError& e) {
            // Raised again so that errors from the definitions carry the same packet prefix as the
            // others.
            Bad(e.Message());
        }
    }
    out.Rows.reserve(size_t(rows.ArrayLength()));
    for (int r = 0; r < rows.ArrayLength(); ++r) {
        const Variant& row = rows[r];
        if (!row.IsArray())
            Bad(QStringLiteral("el registro %1 no es un arreglo").arg(r + 1));
        // Fields must be complete by now, since their count is the width required of every row.
        // Row numbers in messages start at 1.
        if (row.ArrayLength() != out.Defs.Count())
            Bad(QStringLiteral("el registro %1 tiene %2 valores y hay %3 campos").arg(r + 1).arg(row.ArrayLength()).arg(out.Defs.Count()));
        for (const Variant& v : row.Elements())
            if (v.IsArray())
                Bad(QStringLiteral("el registro %1 contiene un arreglo como valor").arg(r + 1));
        out.Rows.push_back(row.Elements());
    }
    return out;
}

namespace {

Variant FieldsToVariant(const TFieldDefs& pDefs)
{
    std::vector<Variant> fields;
    fields.reserve(size_t(pDefs.Count()));
    for (int i = 0; i < pDefs.Count(); ++i) {
        const TFieldDef& f = pDefs[i];
        fields.push_back(Variant::ArrayOf({Variant(f.Name()), Variant(int32_t(f.DataType())), Variant(int32_t(f.Size())), Variant(f.Required())}));
    }
    return Variant::Array(std::move(fields));
}

Variant Packet(Variant pFields, std::vector<Variant> pRows)
{
    // Built by moving: an initializer list would copy every row.
    std::vector<Variant> packet;
    packet.reserve(2);
    packet.push_back(std::move(pFields));
    packet.push_back(Variant::Array(std::move(pRows)));
    return Variant::Array(std::move(packet));
}

} // namespace

Variant PacketToVariant(const TFieldDefs& pDefs, const std::vector<std::vector<Variant>>& pRows)
{
    std::vector<std::vector<Variant>> copia(pRows);
    return PacketToVariant(pDefs, std::move(copia));
}

Variant PacketToVariant(const TFieldDefs& pDefs, std::vector<std::vector<Variant>>&& pRows)
{
    std::vector<Variant> rows;
    rows.reserve(pRows.size());
    for (auto& r : pRows) {
        for (Variant& v : r)
            if (v.IsEmpty())
                v = Variant::Null();
        rows.push_back(Variant::Array(std::move(r)));
    }
    pRows.clear();
    return Packet(FieldsToVariant(pDefs), std::move(rows));
}

} // namespace zafiro::data
