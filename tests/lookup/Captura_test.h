#pragma once
// The lookup dialog's tests share one query: four employees in memory, loaded as the
// server's provider would hand them over.
#include "contracts/SClientDataSet.h"
#include "lookup/DLLUFORM_Reglas.h"
#include "platform/core/DateTime.h"
#include "platform/data/DataPacket.h"
#include "platform/ui/DialogRecorder.h"
#include "tests/support/TestSupport.h"

#include <vector>

namespace captura::test {

using zafiro::core::Variant;
using zafiro::data::TFieldType;

// COD_EMPL integer, NOM_EMPL text, FEC_INGR date; pBoVacia: no rows.
inline Variant PaqueteEmpleados(bool pBoVacia = false)
{
    zafiro::data::TFieldDefs defs;
    defs.Add("COD_EMPL", TFieldType::ftInteger);
    defs.Add("NOM_EMPL", TFieldType::ftString, 30);
    defs.Add("FEC_INGR", TFieldType::ftDate);
    std::vector<std::vector<Variant>> filas;
    if (!pBoVacia)
        filas = {
            {Variant(10), Variant("Ana Pérez"), Variant(zafiro::core::EncodeDate(2020, 1, 15))},
            {Variant(20), Variant("pedro gómez"), Variant(zafiro::core::EncodeDate(2019, 6, 1))},
            {Variant(30), Variant("Pepa Ruiz"), Variant(zafiro::core::EncodeDate(2021, 3, 10))},
            {Variant(40), Variant("Luis"), Variant::Null()},
        };
    return zafiro::data::PacketToVariant(defs, filas);
}

// Opens the query on the packet, as running it through its provider would.
inline void AbrirConsulta(zafiro::suite::SClientDataSet& pCds, bool pBoVacia = false)
{
    pCds.Close();
    pCds.SetProviderName(QString());
    pCds.LoadFromPacket(PaqueteEmpleados(pBoVacia));
}

// Fresh globals, fixed formats and a recorder for every message.
class CapturaFixture : public zafiro::test::TInvariantFormatTest {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        LimpiarGlobalesCaptura();
    }
    void TearDown() override
    {
        LimpiarGlobalesCaptura();
        TInvariantFormatTest::TearDown();
    }
    QStringList Mensajes() const
    {
        QStringList textos;
        for (const auto& entrada : Dialogos->Entries())
            textos.append(entrada.StText);
        return textos;
    }

    zafiro::ui::TRecordingDialogs Dialogos;
};

} // namespace captura::test
