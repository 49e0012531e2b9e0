/*
 * Exercises a client dataset through its public calls: moving the cursor, reading typed fields,
 * Locate, editing, posting and deleting, events, data source notices and bookmarks. The fixture
 * loads Cds afresh for each test with five employee rows, codes 10 to 50, so it begins in browse
 * state on record 1. Expected values come from those rows, and a change to the packet shifts
 * results throughout. Writes need a prior Edit, Insert or Append, and Post or Cancel brings the
 * dataset back to browse.
 */
#include "DataTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"

#include <QStringList>

using namespace zafiro::data;
using namespace zafiro::data::test;
using zafiro::core::EDatabaseError;
using zafiro::core::Variant;

namespace {

using DataSetTest = DataSetFixture;

TEST_F(DataSetTest, OpensOnTheFirstRecordAndWalksToEof)
{
    ASSERT_TRUE(Cds->Active());
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RecordCount(), 5);
    EXPECT_FALSE(Cds->IsEmpty());
    EXPECT_TRUE(Cds->Bof());
    EXPECT_FALSE(Cds->Eof());
    EXPECT_EQ(Cds->RecNo(), 1);
    // Codes() runs First and then Next until Eof, so it moves the cursor; the two position checks
    // below rely on where it stops.
    EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30, 40, 50}));
    // Next past the last record sets Eof and stays on it.
    EXPECT_TRUE(Cds->Eof());
    EXPECT_EQ(Cds->RecNo(), 5);
    EXPECT_EQ(Cds->FieldByName("cod_empl").AsInteger(), 50);

    Cds->Last();
    Cds->Prior();
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 40);
    // Last and Prior leave the cursor on record 4. Only three steps back exist from there, so
    // asking for -10 returns -3, the distance really moved, and sets Bof.
    EXPECT_EQ(Cds->MoveBy(-10), -3);
    EXPECT_TRUE(Cds->Bof());
    Cds->SetRecNo(3);
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 30);
}

TEST_F(DataSetTest, FieldsReadTheirTypesAndNullAsZero)
{
    // Record 4 is the row with a Null COD_CCOS, and its name carries both an accent and an
    // apostrophe.
    Cds->SetRecNo(4);
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Ana María O'Neil"));
    EXPECT_TRUE(Cds->FieldByName("COD_CCOS").IsNull());
    EXPECT_EQ(Cds->FieldByName("COD_CCOS").AsString(), QString());
    EXPECT_DOUBLE_EQ(Cds->FieldByName("SAL_BASE").AsFloat(), 3100.0);
    // The stored date 2018-11-30 becomes text as day/month/year, so this check depends on the date
    // format in force during the test.
    EXPECT_EQ(Cds->FieldByName("FEC_INGR").AsString(), QString("30/11/2018"));
    EXPECT_TRUE(Cds->FieldByName("ACT_IVO").AsBoolean());
    Cds->Last();
    // Record 5 has a Null FEC_INGR. A Null date reads as 0.0 without an error, so callers need
    // IsNull to tell a missing date from a zero one.
    EXPECT_EQ(Cds->FieldByName("FEC_INGR").AsDateTime().Val, 0.0);

    TField& f = Cds->FieldByName("NOM_EMPL");
    EXPECT_EQ(f.DataType(), TFieldType::ftString);
    EXPECT_EQ(f.Size(), 20);
    // Until a label is set, DisplayLabel falls back to the field name.
    EXPECT_EQ(f.DisplayLabel(), QString("NOM_EMPL"));
    f.SetDisplayLabel("Nombre");
    f.SetTag(7);
    EXPECT_EQ(f.DisplayLabel(), QString("Nombre"));
    // The required flag is the last argument of the field definition in the packet, so this also
    // shows that it survives loading.
    EXPECT_TRUE(Cds->FieldByName("COD_EMPL").Required());
    // FindField answers null for an unknown name, while FieldByName throws and names the field.
    // Use the first when absence is an expected case.
    EXPECT_EQ(Cds->FindField("NO_EXISTE"), nullptr);
    try {
        Cds->FieldByName("NO_EXISTE");
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Campo 'NO_EXISTE' no encontrado"));
    }
}

TEST_F(DataSetTest, ClosedDatasetRefusesReadsAndMoves)
{
    // This dataset was never opened. Status queries still answer, with RecNo giving -1, but calls
    // that need records throw, and RecordCount belongs to that second group.
    TDataSet ds;
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_THROW(ds.First(), EDatabaseError);
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_THROW(ds.RecordCount(), EDatabaseError);
}

// One Locate call with its outcome. Fields is a list separated by semicolons; Keys is a single
// value for one field, or an array with one value per field. Code 0 can mean "none" because no row
// uses it.
struct LocateCase {
    const char* Fields;
    Variant Keys;
    TLocateOptions Options;
    int Expected; // COD_EMPL found, 0 for none
};

TEST_F(DataSetTest, LocateOnOneOrSeveralFieldsWithOptions)
{
    using O = TLocateOption;
    // Without options a text must match whole and in the same case: the row holds "bruno díaz", so
    // "Bruno Díaz" fails, while ignoring case matches "BRUNO DÍAZ", accent included. A partial key
    // compares the beginning: "Ana" stops at 10, the first such row, and "ana m" passes over "Ana
    // Pérez" to reach 40. Keys are converted to the field type, so text "40" finds the integer. A
    // Null key finds the Null row.
    const LocateCase cases[] = {
        {"COD_EMPL", Variant(30), {}, 30},
        {"COD_EMPL", Variant("40"), {}, 40},
        {"COD_EMPL", Variant(31), {}, 0},
        {"NOM_EMPL", Variant("Bruno Díaz"), {}, 0},
        {"NOM_EMPL", Variant("BRUNO DÍAZ"), O::loCaseInsensitive, 20},
        {"NOM_EMPL", Variant("Ana"), {}, 0},
        {"NOM_EMPL", Variant("Ana"), O::loPartialKey, 10},
        {"NOM_EMPL", Variant("ana m"), O::loPartialKey | O::loCaseInsensitive, 40},
        {"COD_CCOS;ACT_IVO", Variant::ArrayOf({Variant("OPE"), Variant(true)}), {}, 30},
        {"cod_ccos ; cod_empl", Variant::ArrayOf({Variant("ADM"), Variant(50)}), {}, 50},
        {"COD_CCOS", Variant::Null(), {}, 40},
        {"FEC_INGR", Variant(zafiro::core::EncodeDate(2019, 6, 1)), {}, 20},
        {"SAL_BASE", Variant(980.25), {}, 30},
    };
    for (const LocateCase& c : cases) {
        // An array key is traced by its first element, since the text conversion here works on one
        // value.
        SCOPED_TRACE(std::string(c.Fields) + " = " + zafiro::core::VarToStr(c.Keys.IsArray() ? c.Keys[0] : c.Keys).toStdString());
        // Starting on record 2 gives a failed search a known place to stay, code 20. It also shows
        // that the search covers records before the cursor, because some cases expect code 10.
        Cds->SetRecNo(2);
        const bool found = Cds->Locate(c.Fields, c.Keys, c.Options);
        EXPECT_EQ(found, c.Expected != 0);
        // Not found: the cursor stays where it was.
        EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), c.Expected ? c.Expected : 20);
    }
}

TEST_F(DataSetTest, LocateRejectsUnknownFieldsAndWrongKeyCounts)
{
    // An unknown field, a single value for two fields and an array that is too short all throw. A
    // false result therefore means that no record matched, not that the call was malformed.
    EXPECT_THROW(Cds->Locate("NO_EXISTE", Variant(1)), EDatabaseError);
    EXPECT_THROW(Cds->Locate("COD_EMPL;NOM_EMPL", Variant(1)), EDatabaseError);
    EXPECT_THROW(Cds->Locate("COD_EMPL;NOM_EMPL", Variant::ArrayOf({Variant(1)})), EDatabaseError);
}

TEST_F(DataSetTest, AppendEditPostAndCancel)
{
    Cds->Append();
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
    // A record being inserted has no place in the view yet, so RecNo is -1 until Post makes it
    // record 6.
    EXPECT_EQ(Cds->RecNo(), -1);
    Cds->FieldByName("COD_EMPL").SetAsInteger(60);
    // The size of 20 counts characters, not bytes: the kept text ends with the space after "más",
    // and its accented letter counts as one.
    Cds->FieldByName("NOM_EMPL").SetAsString("Un nombre mucho más largo que veinte");
    // Text given to a float field is converted on assignment, with a point as the decimal
    // separator.
    Cds->FieldByName("SAL_BASE").SetAsString("12.5");
    EXPECT_TRUE(Cds->Modified());
    Cds->Post();
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds->RecordCount(), 6);
    EXPECT_EQ(Cds->RecNo(), 6);
    // String fields keep what fits their size.
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Un nombre mucho más "));
    EXPECT_DOUBLE_EQ(Cds->FieldByName("SAL_BASE").AsFloat(), 12.5);

    Cds->First();
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Cambiado");
    // Cancel drops what was written since Edit, so the record reads as it did before.
    Cds->Cancel();
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Ana Pérez"));

    Cds->SetRecNo(2);
    // Insert puts the new record before the current one, unlike Append. With the cursor on code
    // 20, code 15 lands between 10 and 20.
    Cds->Insert();
    Cds->FieldByName("COD_EMPL").SetAsInteger(15);
    Cds->Post();
    EXPECT_EQ(Codes(), (std::vector<int>{10, 15, 20, 30, 40, 50, 60}));
}

TEST_F(DataSetTest, WritesNeedEditModeAndFittingValues)
{
    try {
        // The dataset is in browse state here, and a write must be refused instead of starting an
        // edit by itself.
        Cds->FieldByName("NOM_EMPL").SetAsString("x");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("El conjunto de datos no está en modo de edición o inserción"));
    }
    Cds->Edit();
    // The conversion fails before anything is stored, so the field still reads 10 and the edit
    // goes on.
    EXPECT_THROW(Cds->FieldByName("COD_EMPL").SetAsString("doce"), zafiro::core::Exception);
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 10);
    // Read-only holds even in edit state, so the next write fails although 11 is a fitting value.
    Cds->FieldByName("COD_EMPL").SetReadOnly(true);
    EXPECT_THROW(Cds->FieldByName("COD_EMPL").SetAsInteger(11), EDatabaseError);
}

// The Required check skips read-only fields: nobody can give them a value through the
// dataset (a key the database generates is both), so requiring one would block every Post.
TEST_F(DataSetTest, RequiredIsCheckedOnlyOnFieldsThatCanBeWritten)
{
    // One combination of the two flags. The four rows cover them all, and Post is refused for just
    // one: required and writable.
    struct Caso {
        bool Required;
        bool ReadOnly;
        bool Refused;
    };
    const Caso casos[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
        {false, true, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(::testing::Message() << "Required " << caso.Required << ", ReadOnly " << caso.ReadOnly);
        // The field keeps its flags between rounds because they share one dataset, so each round
        // sets both. They are set before Append, ahead of any write to the new record.
        TField& codigo = Cds->FieldByName("COD_EMPL");
        codigo.SetRequired(caso.Required);
        codigo.SetReadOnly(caso.ReadOnly);
        Cds->Append();
        Cds->FieldByName("NOM_EMPL").SetAsString("Sin código");
        // Both branches must undo the insert, or the next round would start with a wrong count. A
        // refused Post leaves the insert pending, so Cancel ends it; an accepted one leaves the
        // cursor on the new record, so Delete removes it.
        if (caso.Refused) {
            EXPECT_THROW(Cds->Post(), EDatabaseError);
            EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
            Cds->Cancel();
        } else {
            EXPECT_NO_THROW(Cds->Post());
            EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
            // The key is still Null after a successful Post, which proves that the check was
            // skipped and not satisfied by some default.
            EXPECT_TRUE(codigo.IsNull());
            Cds->Delete();
        }
        EXPECT_EQ(Cds->RecordCount(), 5);
    }
}

TEST_F(DataSetTest, PostChecksRequiredFieldsAndKeepsTheEdit)
{
    // The error text uses the display label, not the field name, so the label is changed to tell
    // them apart.
    Cds->FieldByName("COD_EMPL").SetDisplayLabel("Empleado");
    Cds->Append();
    Cds->FieldByName("NOM_EMPL").SetAsString("Sin código");
    try {
        Cds->Post();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("El campo 'Empleado' debe tener un valor"));
    }
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Sin código"));
    EXPECT_EQ(Cds->RecordCount(), 5);

    // A BeforePost that throws also leaves the edit in place.
    Cds->FieldByName("COD_EMPL").SetAsInteger(70);
    // COD_EMPL has a value by now, so the required check is met and this handler is what refuses
    // the Post.
    Cds->BeforePost = [](TDataSet*) { throw EDatabaseError("rechazado"); };
    EXPECT_THROW(Cds->Post(), EDatabaseError);
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
    // With the handler gone, the same pending insert can be posted without entering its values
    // again.
    Cds->BeforePost = nullptr;
    Cds->Post();
    EXPECT_EQ(Cds->RecordCount(), 6);
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecord)
{
    Cds->SetRecNo(2);
    // Deleting code 20 makes the following record, 30, current. When the last record goes there is
    // none after it, so the cursor falls back to the one before, 40.
    Cds->Delete();
    EXPECT_EQ(Cds->RecordCount(), 4);
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 30);
    Cds->Last();
    Cds->Delete();
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 40);
    // The pending insert was never posted, so giving it up costs no stored row and the codes stay
    // 10, 30 and 40.
    Cds->Append();
    Cds->Delete(); // cancels the insert
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Codes(), (std::vector<int>{10, 30, 40}));
    while (!Cds->IsEmpty())
        Cds->Delete();
    // With no records the cursor is at both ends at once, so loops that test either flag stop
    // immediately.
    EXPECT_TRUE(Cds->Eof() && Cds->Bof());
    try {
        Cds->Delete();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("No se puede realizar esta operación en un conjunto de datos vacío"));
    }
    // Edit on an empty dataset inserts.
    Cds->Edit();
    EXPECT_EQ(Cds->State(), TDataSetState::dsInsert);
}

TEST_F(DataSetTest, NavigationPostsAPendingEdit)
{
    // Moving away from a changed record posts it first and then moves; the new name is read back
    // after returning to it.
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Ana P.");
    Cds->Next();
    EXPECT_EQ(Cds->State(), TDataSetState::dsBrowse);
    Cds->First();
    EXPECT_EQ(Cds->FieldByName("NOM_EMPL").AsString(), QString("Ana P."));
    // An edit without changes is simply cancelled.
    Cds->Edit();
    Cds->Next();
    // The count is 1 for the posted name. The second Edit wrote nothing, so leaving it adds no
    // change.
    EXPECT_EQ(Cds->ChangeCount(), 1);
}

TEST_F(DataSetTest, EventsRunInOrderAndBeforeEventsAbort)
{
    QStringList log;
    // Builds a handler that adds its own name to the log. The name is held as a pointer, which
    // stays valid because the callers pass string literals.
    auto rec = [&log](const char* name) { return [&log, name](TDataSet*) { log << name; }; };
    Cds->BeforeInsert = rec("BeforeInsert");
    // Runs between BeforeInsert and AfterInsert with the record already writable, which is the
    // place to fill in defaults.
    Cds->OnNewRecord = [&log](TDataSet* ds) {
        log << "OnNewRecord";
        ds->FieldByName("COD_CCOS").SetAsString("NEW");
    };
    Cds->AfterInsert = rec("AfterInsert");
    Cds->BeforePost = rec("BeforePost");
    Cds->AfterPost = rec("AfterPost");
    Cds->BeforeDelete = rec("BeforeDelete");
    Cds->AfterDelete = rec("AfterDelete");
    Cds->AfterScroll = rec("AfterScroll");
    Cds->Append();
    EXPECT_EQ(Cds->FieldByName("COD_CCOS").AsString(), QString("NEW"));
    Cds->FieldByName("COD_EMPL").SetAsInteger(80);
    Cds->Post();
    Cds->Delete();
    // Append and Delete end with AfterScroll because they change the current record. Post stays on
    // the same record and adds none.
    EXPECT_EQ(log.join(','), QString("BeforeInsert,OnNewRecord,AfterInsert,AfterScroll,BeforePost,AfterPost,"
                                     "BeforeDelete,AfterDelete,AfterScroll"));

    // The handler throws before the row is removed, so the exception reaches the caller and the
    // count stays at five; code 80 was added and deleted above.
    Cds->BeforeDelete = [](TDataSet*) { throw EDatabaseError("no"); };
    Cds->First();
    EXPECT_THROW(Cds->Delete(), EDatabaseError);
    EXPECT_EQ(Cds->RecordCount(), 5);

    // AfterOpen runs on open; a failing BeforeOpen leaves the dataset closed.
    TClientDataSet other;
    // LoadFromPacket opens the dataset as part of loading, so it fires the open events without a
    // separate call.
    bool opened = false;
    other.AfterOpen = [&opened](TDataSet*) { opened = true; };
    other.LoadFromPacket(EmployeePacket());
    EXPECT_TRUE(opened);
    other.Close();
    other.BeforeOpen = [](TDataSet*) { throw EDatabaseError("no"); };
    EXPECT_THROW(other.LoadFromPacket(EmployeePacket()), EDatabaseError);
    EXPECT_FALSE(other.Active());
}

TEST_F(DataSetTest, DataSourceHearsStateAndDataChanges)
{
    TDataSource dts;
    dts.SetDataSet(Cds.get());
    QStringList log;
    dts.OnStateChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &dts);
        log << QStringLiteral("state:%1").arg(int(Cds->State()));
    };
    // A null field means that the record as a whole may have changed; otherwise the argument is
    // the single field that was written.
    dts.OnDataChange = [&](QObject*, TField* f) { log << (f ? "field:" + f->FieldName() : QStringLiteral("data")); };
    Cds->Next();
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("B");
    Cds->Post();
    // Next gives "data", Edit gives state 2, the write names its field, and Post returns to state
    // 1 before reporting "data". Listeners thus see the new state before the refreshed record.
    EXPECT_EQ(log.join(','), QString("data,state:2,field:NOM_EMPL,state:1,data"));

    log.clear();
    dts.SetEnabled(false);
    // The log is cleared again after the switch so that any notice sent by disabling is not
    // counted against Next.
    log.clear();
    Cds->Next();
    EXPECT_TRUE(log.isEmpty());
    dts.SetEnabled(true);

    log.clear();
    // Calls nest, so two disables need two enables. The first EnableControls sends nothing; the
    // second sends one "data" notice that stands for the move, the edit and the post made
    // meanwhile.
    Cds->DisableControls();
    Cds->DisableControls();
    Cds->Next();
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("C");
    Cds->Post();
    EXPECT_TRUE(Cds->ControlsDisabled());
    Cds->EnableControls();
    EXPECT_TRUE(log.isEmpty());
    Cds->EnableControls();
    EXPECT_EQ(log.join(','), QString("data"));

    log.clear();
    Cds->Close();
    // The state change to 0 arrives before the data notice, so a listener can already tell that
    // the dataset is closed.
    EXPECT_EQ(log.join(','), QString("state:0,data"));
}

TEST_F(DataSetTest, DataSourceOutlivesItsDataSet)
{
    // Declared outside the block so that the dataset dies first. Its destruction must detach the
    // source, which then reports a null dataset and the inactive state instead of keeping a
    // dangling pointer.
    TDataSource dts;
    {
        TClientDataSet ds;
        ds.LoadFromPacket(EmployeePacket());
        dts.SetDataSet(&ds);
        EXPECT_EQ(dts.State(), TDataSetState::dsBrowse);
    }
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(dts.State(), TDataSetState::dsInactive);
    // And a dataset outlives a source destroyed from a handler.
    auto other = std::make_unique<TDataSource>();
    other->SetDataSet(Cds.get());
    TDataSource* raw = other.get();
    int calls = 0;
    // The handler destroys the very source that is calling it, so the dataset must cope with
    // losing a listener in the middle of a notice. The count goes up before the reset because the
    // handler belongs to that source. The second Next must not reach it, hence one call.
    raw->OnDataChange = [&](QObject*, TField*) {
        ++calls;
        other.reset();
    };
    Cds->Next();
    Cds->Next();
    EXPECT_EQ(calls, 1);
}

TEST_F(DataSetTest, BookmarksSurviveChangesAroundThem)
{
    Cds->SetRecNo(3);
    // A bookmark identifies the record, not its position: after record 1 is deleted, code 30 has
    // moved from third to second place and is still found.
    const TBookmark b = Cds->Bookmark();
    Cds->First();
    Cds->Delete();
    EXPECT_TRUE(Cds->GotoBookmark(b));
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 30);
    Cds->Delete();
    // Once the marked record itself is gone, GotoBookmark returns false instead of throwing.
    EXPECT_FALSE(Cds->GotoBookmark(b));
}

} // namespace
