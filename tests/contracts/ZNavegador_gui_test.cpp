// The navigator moves its dataset and follows where the dataset stands.
#include "contracts/ZNavegador.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zafiro::suite;
using zafiro::core::Variant;
using zafiro::data::TFieldType;

namespace {

// Binds a navigator through a data source to a dataset of three records, 1 to 3, standing on the
// first. Tests compare the four buttons with the record the dataset is on.
class NavegadorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The field must be defined before CreateDataSet builds the dataset from the definitions.
        Cds.FieldDefs().Add("COD_TURN", TFieldType::ftInteger);
        Cds.CreateDataSet();
        for (int codigo : {1, 2, 3}) {
            Cds.Append();
            Cds.FieldByName("COD_TURN").SetAsInteger(codigo);
            Cds.Post();
        }
        // Appending leaves the cursor on the last record added, so it is moved back before the
        // navigator is bound.
        Cds.First();
        Fuente.SetDataSet(&Cds);
        Nav.SetDataSource(&Fuente);
        Nav.show();
    }

    // Looks a button up by its Qt object name; a name the navigator doesn't use gives null.
    QToolButton* Boton(const char* pNombre) { return Nav.findChild<QToolButton*>(QString::fromLatin1(pNombre)); }
    // Enabled state of first, prior, next, last, as the widgets show it.
    std::vector<bool> Estado()
    {
        return {Boton("nbFirst")->isEnabled(), Boton("nbPrior")->isEnabled(), Boton("nbNext")->isEnabled(),
                Boton("nbLast")->isEnabled()};
    }
    int Turno() { return Cds.FieldByName("COD_TURN").AsInteger(); }

    // Members are destroyed in reverse order: the navigator goes first, then the source, then the
    // dataset they refer to.
    zafiro::data::TClientDataSet Cds;
    zafiro::data::TDataSource Fuente;
    TZNavegador Nav;
};

} // namespace

TEST_F(NavegadorTest, ButtonsMoveTheDatasetAndFollowItsPosition)
{
    using V = std::vector<bool>;
    EXPECT_EQ(Estado(), V({false, false, true, true})) << "on the first record";
    // A real click is sent, so the test covers the path from the widget through the source to the
    // dataset.
    QTest::mouseClick(Boton("nbNext"), Qt::LeftButton);
    EXPECT_EQ(Turno(), 2);
    EXPECT_EQ(Estado(), V({true, true, true, true}));
    QTest::mouseClick(Boton("nbLast"), Qt::LeftButton);
    EXPECT_EQ(Turno(), 3);
    EXPECT_EQ(Estado(), V({true, true, false, false}));
    QTest::mouseClick(Boton("nbPrior"), Qt::LeftButton);
    EXPECT_EQ(Turno(), 2);
    QTest::mouseClick(Boton("nbFirst"), Qt::LeftButton);
    EXPECT_EQ(Turno(), 1);
    EXPECT_EQ(Estado(), V({false, false, true, true}));

    // The other way: the dataset moves, the buttons follow.
    Cds.Last();
    // No navigator method is called here; the change has to arrive by notification from the
    // dataset.
    EXPECT_EQ(Estado(), V({true, true, false, false}));
    Cds.First();
    EXPECT_EQ(Estado(), V({false, false, true, true}));
}

TEST_F(NavegadorTest, EverythingIsDisabledWithoutRowsOrWhenClosedOrUnbound)
{
    using V = std::vector<bool>;
    const V nada = {false, false, false, false};
    Cds.EmptyDataSet();
    EXPECT_EQ(Estado(), nada) << "empty";
    Cds.Append();
    Cds.FieldByName("COD_TURN").SetAsInteger(9);
    Cds.Post();
    Cds.First();
    // The buttons follow the cursor's position, not the record count: after First() the forward
    // pair stays enabled although there is no second record to go to.
    EXPECT_EQ(Estado(), V({false, false, true, true})) << "one record, at its beginning";
    Cds.Close();
    EXPECT_EQ(Estado(), nada) << "closed";
    // Called directly because a mouse click on a disabled button would do nothing and prove
    // nothing.
    Nav.BtnClick(TNavigateBtn::nbNext); // a closed dataset is left alone
    EXPECT_FALSE(Cds.Active());
    Nav.SetDataSource(nullptr);
    EXPECT_EQ(Estado(), nada) << "unbound";
    Nav.BtnClick(TNavigateBtn::nbLast); // nothing to move
}
