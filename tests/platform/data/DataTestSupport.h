#pragma once
// A small employee dataset shared by the dataset tests, loaded through the remote
// packet form so that every test starts from the same rows.
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zafiro::data::test {

using core::Variant;

// COD_EMPL integer, NOM_EMPL string 20, FEC_INGR date, SAL_BASE float, ACT_IVO boolean,
// COD_CCOS string 4 (Null on the fourth row).
inline Variant EmployeePacket()
{
    TFieldDefs defs;
    defs.Add("COD_EMPL", TFieldType::ftInteger, 0, true);
    defs.Add("NOM_EMPL", TFieldType::ftString, 20);
    defs.Add("FEC_INGR", TFieldType::ftDate);
    defs.Add("SAL_BASE", TFieldType::ftFloat);
    defs.Add("ACT_IVO", TFieldType::ftBoolean);
    defs.Add("COD_CCOS", TFieldType::ftString, 4);
    std::vector<std::vector<Variant>> rows = {
        {Variant(10), Variant("Ana Pérez"), Variant(core::EncodeDate(2020, 1, 15)), Variant(1500.5), Variant(true), Variant("ADM")},
        {Variant(20), Variant("bruno díaz"), Variant(core::EncodeDate(2019, 6, 1)), Variant(2300.0), Variant(false), Variant("OPE")},
        {Variant(30), Variant("Carla Ruiz"), Variant(core::EncodeDate(2021, 3, 10)), Variant(980.25), Variant(true), Variant("OPE")},
        {Variant(40), Variant("Ana María O'Neil"), Variant(core::EncodeDate(2018, 11, 30)), Variant(3100.0), Variant(true), Variant::Null()},
        {Variant(50), Variant("Diego"), Variant::Null(), Variant(0.0), Variant(false), Variant("ADM")},
    };
    return PacketToVariant(defs, rows);
}

class DataSetFixture : public zafiro::test::TInvariantFormatTest {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        Cds = std::make_unique<TClientDataSet>();
        Cds->SetName("CdsEmpleados");
        Cds->LoadFromPacket(EmployeePacket());
    }
    void TearDown() override
    {
        Cds.reset();
        TInvariantFormatTest::TearDown();
    }

    // COD_EMPL of every record of the view, in order (moves the cursor).
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (Cds->First(); !Cds->Eof(); Cds->Next())
            out.push_back(Cds->FieldByName("COD_EMPL").AsInteger());
        return out;
    }

    std::unique_ptr<TClientDataSet> Cds;
};

} // namespace zafiro::data::test
