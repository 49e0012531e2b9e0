// The change log's rules, case by case: what each sequence of inserts, edits, deletes and
// applies leaves in the log.
#include "platform/core/Exceptions.h"
#include "platform/data/ChangeLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zafiro::data {
namespace {

using core::Variant;

// One step on record 1, whose values are {n} after its n-th change (0 before any).
enum class TPaso { Insertar, Modificar, Borrar, Aplicar };

struct TCaso {
    const char* Nombre;
    std::vector<TPaso> Pasos;
    bool Vacio;            // the log ends without an entry
    TUpdateKind Tipo;      // else: the entry's kind,
    int Original;          // the value of its original (-1: none kept),
    bool Aplicada;         // and whether it is applied
    bool SeDescarta;       // the last delete lets the dataset drop the record
};

const TCaso kCasos[] = {
    {"insert", {TPaso::Insertar}, false, TUpdateKind::ukInsert, -1, false, false},
    {"insert_edit", {TPaso::Insertar, TPaso::Modificar}, false, TUpdateKind::ukInsert, -1, false, false},
    {"insert_delete", {TPaso::Insertar, TPaso::Borrar}, true, TUpdateKind::ukInsert, -1, false, true},
    {"edit", {TPaso::Modificar}, false, TUpdateKind::ukModify, 0, false, false},
    {"edit_edit", {TPaso::Modificar, TPaso::Modificar}, false, TUpdateKind::ukModify, 0, false, false},
    {"edit_delete", {TPaso::Modificar, TPaso::Borrar}, false, TUpdateKind::ukDelete, 0, false, false},
    {"delete", {TPaso::Borrar}, false, TUpdateKind::ukDelete, 0, false, false},
    {"insert_apply", {TPaso::Insertar, TPaso::Aplicar}, false, TUpdateKind::ukInsert, -1, true, false},
    {"insert_apply_edit", {TPaso::Insertar, TPaso::Aplicar, TPaso::Modificar}, false, TUpdateKind::ukModify, 0, false, false},
    {"insert_apply_delete", {TPaso::Insertar, TPaso::Aplicar, TPaso::Borrar}, false, TUpdateKind::ukDelete, 0, false, false},
    {"edit_apply_edit", {TPaso::Modificar, TPaso::Aplicar, TPaso::Modificar}, false, TUpdateKind::ukModify, 1, false, false},
    {"edit_apply_delete", {TPaso::Modificar, TPaso::Aplicar, TPaso::Borrar}, false, TUpdateKind::ukDelete, 1, false, false},
    {"edit_edit_apply_edit", {TPaso::Modificar, TPaso::Modificar, TPaso::Aplicar, TPaso::Modificar}, false,
     TUpdateKind::ukModify, 2, false, false},
    {"delete_apply", {TPaso::Borrar, TPaso::Aplicar}, false, TUpdateKind::ukDelete, 0, true, false},
};

class ChangeLogRules : public ::testing::TestWithParam<TCaso> {};

TEST_P(ChangeLogRules, LeavesOneEntryPerRecord)
{
    const TCaso& caso = GetParam();
    TChangeLog log;
    int valor = 0;
    bool descartado = false;
    for (TPaso paso : caso.Pasos) {
        switch (paso) {
        case TPaso::Insertar: log.Inserted(1); break;
        case TPaso::Modificar: log.Modified(1, {Variant(valor++)}); break;
        case TPaso::Borrar: descartado = log.Deleted(1, {Variant(valor)}); break;
        case TPaso::Aplicar: log.SetApplied(0, true); break;
        }
    }
    EXPECT_EQ(descartado, caso.SeDescarta);
    if (caso.Vacio) {
        EXPECT_EQ(log.Count(), 0);
        return;
    }
    ASSERT_EQ(log.Count(), 1);
    const TChangeEntry& e = log.Entries()[0];
    EXPECT_EQ(e.Record, 1);
    EXPECT_EQ(int(e.Kind), int(caso.Tipo));
    EXPECT_EQ(e.Applied, caso.Aplicada);
    EXPECT_EQ(log.PendingCount(), caso.Aplicada ? 0 : 1);
    if (caso.Original < 0) {
        EXPECT_TRUE(e.Original.empty());
    } else {
        ASSERT_EQ(e.Original.size(), 1u);
        EXPECT_EQ(e.Original[0].ToInt(), caso.Original);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, ChangeLogRules, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<TCaso>& pInfo) { return std::string(pInfo.param.Nombre); });

TEST(ChangeLog, KeepsRecordsApartAndCountsWhatIsPending)
{
    TChangeLog log;
    log.Inserted(1);
    log.Modified(2, {Variant(20)});
    log.Deleted(3, {Variant(30)});
    log.Modified(2, {Variant(21)});
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.Entries()[1].Original[0].ToInt(), 20) << "the first original is kept";
    log.SetApplied(0, true);
    log.SetApplied(2, true);
    EXPECT_EQ(log.PendingCount(), 1);
    log.SetApplied(2, false);
    EXPECT_EQ(log.PendingCount(), 2);
    EXPECT_THROW(log.SetApplied(3, true), core::EListError);
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_EQ(log.PendingCount(), 0);
}

} // namespace
} // namespace zafiro::data
