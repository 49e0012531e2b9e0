/*
 * Checks that a table model mirrors a dataset reached through a data source: visible fields are
 * columns, records are rows, and the dataset's cursor is the current row. Changes are made on the
 * dataset and then read back from the model or its signals, while SetCurrentRow goes the other way
 * and moves the cursor. Qt's model tester watches throughout.
 */
#include "DataTestSupport.h"

#include "platform/data/DataSetTableModel.h"
#include "platform/data/DataSource.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace zafiro::data;
using namespace zafiro::data::test;
using zafiro::core::Variant;

namespace {

class TableModelTest : public DataSetFixture {
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        Dts.SetDataSet(Cds.get());
        Model.SetDataSource(&Dts);
        // Created last, once the model is connected and filled. From then on it checks the model
        // at every signal, and in Fatal mode a broken model rule aborts the run.
        Tester = std::make_unique<QAbstractItemModelTester>(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The tester goes first, so that it no longer watches the model while the base class tears
        // down.
        Tester.reset();
        DataSetFixture::TearDown();
    }
    QString Cell(int row, const char* field)
    {
        return Model.data(Model.index(row, Model.ColumnOf(field))).toString();
    }

    // Members are destroyed in reverse order, so the model goes before the data source whose
    // address it was given.
    TDataSource Dts;
    TDataSetTableModel Model;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

TEST_F(TableModelTest, ShowsVisibleFieldsWithTheirLabelsAndTexts)
{
    EXPECT_EQ(Model.rowCount(), 5);
    EXPECT_EQ(Model.columnCount(), 6);
    // A new label reaches the grid's header at once, as a change of layout.
    QSignalSpy resets(&Model, &QAbstractItemModel::modelReset);
    Cds->FieldByName("NOM_EMPL").SetDisplayLabel("Nombre");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString(), QString("Nombre"));
    Cds->FieldByName("NOM_EMPL").SetDisplayLabel("Nombre");
    EXPECT_EQ(resets.count(), 1) << "the same label changes nothing";
    EXPECT_EQ(Model.headerData(0, Qt::Horizontal).toString(), QString("COD_EMPL"));
    EXPECT_EQ(Cell(3, "NOM_EMPL"), QString("Ana María O'Neil"));
    EXPECT_EQ(Cell(3, "FEC_INGR"), QString("30/11/2018"));
    EXPECT_EQ(Cell(3, "COD_CCOS"), QString());
    // EditRole returns the typed value, whereas Cell reads the display text, such as the formatted
    // date above.
    EXPECT_EQ(Model.data(Model.index(0, 3), Qt::EditRole).toDouble(), 1500.5);
    EXPECT_EQ(Model.data(Model.index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    // Columns are numbered over visible fields only. Hiding one takes the count from 6 to 5, and
    // its own lookup then gives -1.
    Cds->FieldByName("FEC_INGR").SetVisible(false);
    EXPECT_EQ(Model.columnCount(), 5);
    EXPECT_EQ(Model.ColumnOf("FEC_INGR"), -1);
    EXPECT_EQ(Model.FieldAt(2)->FieldName(), QString("SAL_BASE"));
}

TEST_F(TableModelTest, FollowsEditsInsertsDeletesAndFilters)
{
    QSignalSpy changed(&Model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&Model, &QAbstractItemModel::modelReset);
    Cds->SetRecNo(2);
    Cds->Edit();
    Cds->FieldByName("NOM_EMPL").SetAsString("Editado");
    // The row being edited shows its edit buffer.
    EXPECT_EQ(Cell(1, "NOM_EMPL"), QString("Editado"));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 1);
    Cds->Post();

    // The new record goes in at the cursor: it takes row 1 and code 20 moves down to row 2.
    // Cancelling removes the row again.
    Cds->Insert();
    EXPECT_EQ(Model.rowCount(), 6);
    EXPECT_EQ(Model.CurrentRow(), 1);
    Cds->FieldByName("COD_EMPL").SetAsInteger(15);
    EXPECT_EQ(Cell(1, "COD_EMPL"), QString("15"));
    EXPECT_EQ(Cell(2, "COD_EMPL"), QString("20"));
    Cds->Cancel();
    EXPECT_EQ(Model.rowCount(), 5);

    Cds->Delete();
    EXPECT_EQ(Model.rowCount(), 4);
    Cds->SetFilter("COD_CCOS = 'ADM'");
    Cds->SetFiltered(true);
    EXPECT_EQ(Model.rowCount(), 2);
    EXPECT_EQ(Cell(1, "COD_EMPL"), QString("50"));
    Cds->Close();
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_GE(reset.count(), 4);
}

TEST_F(TableModelTest, CurrentRowFollowsTheCursorBothWays)
{
    QSignalSpy current(&Model, &TDataSetTableModel::CurrentRowChanged);
    EXPECT_EQ(Model.CurrentRow(), 0);
    Cds->Last();
    EXPECT_EQ(Model.CurrentRow(), 4);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 4);

    // Rows count from 0 and RecNo from 1, so row 2 is record 3, with code 30. Row 9 does not
    // exist: the call returns false and the cursor stays.
    EXPECT_TRUE(Model.SetCurrentRow(2));
    EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 30);
    EXPECT_FALSE(Model.SetCurrentRow(9));
    EXPECT_EQ(Cds->RecNo(), 3);

    // A pending edit that cannot be posted keeps the cursor where it is.
    Cds->Edit();
    // Moving to another row has to post the edit first. With COD_EMPL empty the post fails, so
    // SetCurrentRow returns false and the dataset stays in dsEdit with the edit intact.
    Cds->FieldByName("COD_EMPL").Clear();
    EXPECT_FALSE(Model.SetCurrentRow(0));
    EXPECT_EQ(Cds->State(), TDataSetState::dsEdit);
    Cds->Cancel();
}

TEST_F(TableModelTest, SurvivesDataSetReplacementAndDetach)
{
    TFieldDefs defs;
    defs.Add("X", TFieldType::ftString, 3);
    Cds->LoadFromPacket(PacketToVariant(defs, {{Variant("a")}, {Variant("b")}}));
    EXPECT_EQ(Model.columnCount(), 1);
    EXPECT_EQ(Model.rowCount(), 2);
    EXPECT_EQ(Cell(1, "X"), QString("b"));
    // Destroying the dataset must clear the pointer held by the data source; otherwise the model
    // would go on reading a deleted object.
    Cds.reset();
    EXPECT_EQ(Dts.DataSet(), nullptr);
    Dts.SetDataSet(nullptr);
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_EQ(Model.columnCount(), 0);
}

} // namespace
