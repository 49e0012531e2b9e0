// The suite client dataset against an in-process provider session.
#include "contracts/SClientDataSet.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/ServerSession.h"
#include "tests/support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::suite;
using core::Variant;
using data::TFieldType;
using data::TParamType;

namespace {

// What the provider method received on its last call.
struct TReceived {
    // The four arguments in call order: provider name, command text, parameter list and company.
    std::vector<Variant> Args;
    // Counts requests for records, failed ones included, so a test can tell a trip to the server
    // from work done on rows already loaded.
    int Calls = 0;
};

// "DtsPEmpleados": three employees, filtered by the parameter PST_NOMBRE when it is not
// Null; sets the output parameter PIN_TOTAL to the number of rows. "Falla" raises,
// "Malo" answers with a packet of the wrong shape.
class TProviderSession : public remote::IServerSession {
public:
    // Keeps a reference, so the fixture's FReceived has to outlive the session.
    explicit TProviderSession(TReceived& pReceived) : FReceived(pReceived) {}

    // Answers with the pair [fields, rows] and returns output parameters by writing into the
    // caller's pArgs, in the value slot of their entry.
    Variant Invoke(const QString& pStMethod, std::vector<Variant>& pArgs) override
    {
        if (pStMethod != QString::fromLatin1(remote::kGetRecordsMethod))
            throw core::Exception(QStringLiteral("Método desconocido: %1").arg(pStMethod));
        ++FReceived.Calls;
        // Copied before the parameters are changed below, so the tests see what the client sent:
        // Null for PIN_TOTAL, not the row count.
        FReceived.Args = pArgs;
        const QString provider = pArgs.at(0).ToString();
        if (provider == u"Falla")
            throw core::Exception(QStringLiteral("No existe el proveedor \"Falla\" en el servidor."));
        // An array with one integer, where the client expects the field list and the rows.
        if (provider == u"Malo")
            return Variant::ArrayOf({Variant(int32_t(1))});

        // Stays empty when PST_NOMBRE is not sent, and an empty or Null name lets all three rows
        // through.
        Variant nombre;
        // p is a reference into pArgs, so assigning p[3] changes the argument itself. The slots
        // are name, type, direction and value.
        for (Variant& p : pArgs.at(2).Elements()) {
            if (p[0].ToString() == u"PST_NOMBRE")
                nombre = p[3];
            if (p[0].ToString() == u"PIN_TOTAL")
                p[3] = Variant(int32_t(-1)); // rewritten below
        }
        const Variant fields = Variant::ArrayOf({
            Variant::ArrayOf({Variant("COD_EMPL"), Variant(int32_t(TFieldType::ftFloat)), Variant(int32_t(0)), Variant(true)}),
            Variant::ArrayOf({Variant("NOM_EMPL"), Variant(int32_t(TFieldType::ftString)), Variant(int32_t(40)), Variant(false)}),
            Variant::ArrayOf({Variant("NRO_CONT"), Variant(int32_t(TFieldType::ftString)), Variant(int32_t(12)), Variant(false)}),
        });
        // Two of the names begin with "Ana", so that filter keeps a strict part of the rows. The
        // third row has no contract number, which puts a Null in the packet.
        const std::vector<std::vector<Variant>> all = {
            {Variant(101.0), Variant("Ana Núñez"), Variant("C-001")},
            {Variant(102.0), Variant("Bernardo Díaz"), Variant("C-002")},
            {Variant(103.0), Variant("Anabel Ríos"), Variant::Null()},
        };
        std::vector<Variant> rows;
        for (const auto& r : all)
            if (nombre.IsEmptyOrNull() || r[1].ToString().startsWith(nombre.ToString()))
                rows.push_back(Variant::Array(r));
        // A second pass is needed because the count is known only after filtering. It must also
        // come before the return, which moves rows away.
        for (Variant& p : pArgs.at(2).Elements())
            if (p[0].ToString() == u"PIN_TOTAL")
                p[3] = Variant(int32_t(rows.size()));
        return Variant::ArrayOf({fields, Variant::Array(std::move(rows))});
    }

private:
    TReceived& FReceived;
};

// Connects a dataset to a TProviderSession through the in-process class registry and keeps the
// received arguments in FReceived. The tests set up FDataSet, open it, and then compare both what
// was sent and what came back.
class SClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory captures this, so the registration must not outlive the fixture; TearDown
        // removes it.
        remote::TClassRegistry::Instance().RegisterInProcess(FProgId, [this](const remote::TPeerInfo&) {
            return std::make_unique<TProviderSession>(FReceived);
        });
        FConnection.SetServerName(FProgId);
        FDataSet.SetName(QStringLiteral("CdsEmpleados"));
        FDataSet.SetRemoteServer(&FConnection);
        FDataSet.SetProviderName(QStringLiteral("DtsPEmpleados"));
    }
    void TearDown() override
    {
        // The company provider is static, shared by the datasets of the process, and would
        // otherwise carry over into the next test.
        SClientDataSet::SetCompanyProvider(nullptr);
        remote::TClassRegistry::Instance().Unregister(FProgId);
    }
    // The [name, type, direction, value] entry sent for parameter pInIndex.
    Variant Sent(int pInIndex) const { return FReceived.Args.at(2)[pInIndex]; }

    zafiro::test::ScopedSettingsHome FHome;
    // A new identifier for each fixture keeps its registration apart from those of other tests.
    QString FProgId = QStringLiteral("Cds.") + QUuid::createUuid().toString(QUuid::Id128);
    // Declared before FConnection and so destroyed after it, because sessions write here through a
    // reference.
    TReceived FReceived;
    SDCOMConnection FConnection;
    SClientDataSet FDataSet;
};

TEST_F(SClientDataSetTest, OpenSendsProviderCommandParamsAndCompany)
{
    FDataSet.SetCommandText(QStringLiteral("SELECT * FROM BI_EMPLE WHERE NOM_EMPL LIKE :PST_NOMBRE"));
    // The text brings its own parameter; the other two are the provider's.
    ASSERT_EQ(FDataSet.Params().Count(), 1);
    // Parameters the text does not name are added after SetCommandText, since setting the text
    // rebuilds the list.
    FDataSet.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), TParamType::ptInput);
    FDataSet.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_TOTAL"), TParamType::ptOutput);
    // Found although the text spells it PST_NOMBRE: letter case does not matter in parameter
    // names.
    FDataSet.Params().ParamByName(QStringLiteral("pst_nombre")).SetAsString(QStringLiteral("Ana"));
    FDataSet.Params()[1].SetAsSmallInt(7); // by position
    FDataSet.SetCompany(3);
    FDataSet.Open();

    ASSERT_EQ(FReceived.Args.size(), 4u);
    EXPECT_TRUE(FReceived.Args[0].Identical(Variant(QStringLiteral("DtsPEmpleados"))));
    EXPECT_TRUE(FReceived.Args[1].Identical(Variant(FDataSet.CommandText())));
    EXPECT_TRUE(FReceived.Args[3].Identical(Variant(int16_t(3))));
    ASSERT_EQ(FReceived.Args[2].ArrayLength(), 3);
    EXPECT_TRUE(Sent(0).Identical(Variant::ArrayOf({Variant(QStringLiteral("PST_NOMBRE")), Variant(int32_t(TFieldType::ftString)),
                                                    Variant(int32_t(TParamType::ptInput)), Variant(QStringLiteral("Ana"))})));
    // The value set by position on Params()[1] travels in the entry with the same index, still as
    // a 16-bit integer.
    EXPECT_TRUE(Sent(1)[3].Identical(Variant(int16_t(7))));
    // An output parameter is sent too, with its direction and a Null value, because the server
    // writes its answer into that entry.
    EXPECT_TRUE(Sent(2).Identical(Variant::ArrayOf({Variant(QStringLiteral("PIN_TOTAL")), Variant(int32_t(TFieldType::ftInteger)),
                                                    Variant(int32_t(TParamType::ptOutput)), Variant::Null()})));

    EXPECT_TRUE(FDataSet.Active());
    // "Ana" matches Ana Núñez and Anabel Ríos but not Bernardo Díaz.
    EXPECT_EQ(FDataSet.RecordCount(), 2);
    EXPECT_EQ(FDataSet.FieldByName(QStringLiteral("NOM_EMPL")).AsString(), QStringLiteral("Ana Núñez"));
    EXPECT_EQ(FDataSet.Params().ParamByName(QStringLiteral("PIN_TOTAL")).AsInteger(), 2); // output taken back
    EXPECT_EQ(FDataSet.Params().ParamByName(QStringLiteral("PST_NOMBRE")).AsString(), QStringLiteral("Ana"));
}

TEST_F(SClientDataSetTest, LocateAndFilterWorkOnTheOpenedRows)
{
    FDataSet.Open();
    ASSERT_EQ(FDataSet.RecordCount(), 3);
    // Both options are needed: one lets "bernardo" match the capital B, the other lets it match
    // only the start of "Bernardo Díaz".
    EXPECT_TRUE(FDataSet.Locate(QStringLiteral("NOM_EMPL"), Variant(QStringLiteral("bernardo")),
                                data::TLocateOptions(data::TLocateOption::loCaseInsensitive | data::TLocateOption::loPartialKey)));
    EXPECT_EQ(FDataSet.FieldByName(QStringLiteral("COD_EMPL")).Value().ToDouble(), 102.0);
    // Several key fields are separated by semicolons and take an array with one value for each.
    // The integer 101 matches the float 101.0.
    EXPECT_TRUE(FDataSet.Locate(QStringLiteral("COD_EMPL;NRO_CONT"), Variant::ArrayOf({Variant(101), Variant("C-001")})));
    EXPECT_EQ(FDataSet.RecNo(), 1);
    EXPECT_FALSE(FDataSet.Locate(QStringLiteral("COD_EMPL"), Variant(999)));

    FDataSet.SetFilter(QStringLiteral("COD_EMPL > 101"));
    FDataSet.SetFiltered(true);
    // RecordCount follows the filter: 102 and 103 remain of the three loaded rows.
    EXPECT_EQ(FDataSet.RecordCount(), 2);
    FDataSet.First();
    EXPECT_EQ(FDataSet.FieldByName(QStringLiteral("NOM_EMPL")).AsString(), QStringLiteral("Bernardo Díaz"));

    // Reopening asks the server again.
    FDataSet.Close();
    FDataSet.Open();
    // One request for each Open; Locate and the filter worked on the rows already held by the
    // client.
    EXPECT_EQ(FReceived.Calls, 2);
}

TEST_F(SClientDataSetTest, CompanyComesFromTheProviderWhenZero)
{
    FDataSet.Open();
    EXPECT_TRUE(FReceived.Args[3].Identical(Variant(int16_t(0)))); // no provider: the session's company
    FDataSet.Close();

    SClientDataSet::SetCompanyProvider([]() -> int16_t { return 12; });
    // The dataset's own company is still 0 here, so the value comes from the provider function.
    EXPECT_EQ(FDataSet.EffectiveCompany(), 12);
    FDataSet.Open();
    EXPECT_TRUE(FReceived.Args[3].Identical(Variant(int16_t(12))));
    FDataSet.Close();

    // A negative number shows that only zero hands the choice to the provider.
    FDataSet.SetCompany(-4); // its own company wins
    FDataSet.Open();
    EXPECT_TRUE(FReceived.Args[3].Identical(Variant(int16_t(-4))));
}

TEST_F(SClientDataSetTest, FailuresLeaveTheDataSetClosed)
{
    // Returns the text of the error that Open raises. The fixed text for the case without an error
    // makes a missing exception show up as a readable mismatch.
    auto message = [&] {
        try {
            FDataSet.Open();
        } catch (const core::Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    };
    FDataSet.SetProviderName(QStringLiteral("Falla"));
    // The server's own message reaches the caller without any prefix.
    EXPECT_EQ(message(), QStringLiteral("No existe el proveedor \"Falla\" en el servidor."));
    EXPECT_FALSE(FDataSet.Active());
    EXPECT_THROW(FDataSet.Open(), remote::ERemoteError);
    EXPECT_TRUE(FConnection.Connected()); // a server error does not end the connection

    FDataSet.SetProviderName(QStringLiteral("Malo"));
    EXPECT_TRUE(message().startsWith(QStringLiteral("Paquete de datos no válido"))) << message().toStdString();
    // The packet is refused as a whole, so the dataset does not stay open with half-read fields.
    EXPECT_FALSE(FDataSet.Active());

    FDataSet.SetProviderName(QStringLiteral("DtsPEmpleados"));
    FDataSet.SetRemoteServer(nullptr);
    // With no server to ask, the message is made on the client and names both the dataset and the
    // provider to help find the form at fault.
    EXPECT_EQ(message(), QStringLiteral("Falta la conexión remota del conjunto de datos 'CdsEmpleados' (proveedor DtsPEmpleados)."));
    {
        // The dataset does not own its connection, which is destroyed at the end of this block
        // while the dataset still refers to it.
        auto gone = std::make_unique<SDCOMConnection>();
        FDataSet.SetRemoteServer(gone.get());
    }
    EXPECT_EQ(FDataSet.RemoteServer(), nullptr); // a destroyed connection is forgotten
    EXPECT_FALSE(FDataSet.Active());

    // Without a provider it opens on a loaded packet, as any client dataset.
    FDataSet.SetProviderName(QString());
    // With the provider name empty, the missing connection is no longer the complaint: the dataset
    // looks for a loaded packet and finds none.
    EXPECT_TRUE(message().contains(QStringLiteral("Falta el proveedor o el paquete de datos"))) << message().toStdString();
}

} // namespace

namespace {

// Needs no server or connection: the parameter list is rebuilt by SetCommandText itself, before
// any Open.
TEST(SClientDataSetParams, CommandTextRebuildsTheParameterList)
{
    SClientDataSet cds;
    cds.SetCommandText(QStringLiteral("SELECT * FROM NM_CTRRE WHERE FEC_SIST >= :FECINIC AND FEC_SIST <= :FECFINA"));
    ASSERT_EQ(cds.Params().Count(), 2);
    // Given a value so that the IsNull check further down can show that emptying the list really
    // dropped it.
    cds.Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(zafiro::core::EncodeDate(2024, 3, 1));
    // A blank empties the list; the check statement then brings its own four.
    cds.SetCommandText(QStringLiteral(" "));
    EXPECT_EQ(cds.Params().Count(), 0);
    // Six names follow a colon but only four are parameters: ':NOPE' lies inside quotes and
    // :TAMPOCO inside a comment.
    cds.SetCommandText(QStringLiteral(" SELECT A.COD_EMPL FROM NM_CTRRE A WHERE A.FEC_SIST >= :FECINIC AND A.FEC_SIST <= :FECFINA"
                                      " AND A.COD_EMPR = :CODEMPR AND A.COD_EMPL NOT IN (SELECT B.COD_EMPL FROM NM_EMPGT B"
                                      " WHERE B.COD_EMPR = :CODEMP1 AND B.X = ':NOPE') -- :TAMPOCO"));
    ASSERT_EQ(cds.Params().Count(), 4);
    EXPECT_EQ(cds.Params()[0].Name(), QStringLiteral("FECINIC"));
    EXPECT_EQ(cds.Params()[2].Name(), QStringLiteral("CODEMPR"));
    EXPECT_EQ(cds.Params()[3].Name(), QStringLiteral("CODEMP1"));
    EXPECT_EQ(cds.Params()[2].ParamType(), TParamType::ptInput);
    // FECINIC is back under the same name but as a new parameter, because the blank text in
    // between had removed the old one.
    EXPECT_TRUE(cds.Params()[0].IsNull());

    // A parameter that stays keeps its value and type; one used twice is one parameter.
    cds.SetCommandText(QStringLiteral("SELECT :A, :B, :a"));
    cds.Params().ParamByName(QStringLiteral("B")).SetAsSmallInt(5);
    // A is dropped, C is added, and B moves from index 1 to index 0 with its value 5 and its small
    // integer type.
    cds.SetCommandText(QStringLiteral("SELECT :B, :C"));
    ASSERT_EQ(cds.Params().Count(), 2);
    EXPECT_TRUE(cds.Params()[0].Value().Identical(Variant(int16_t(5))));
    EXPECT_EQ(cds.Params()[0].DataType(), TFieldType::ftSmallint);
    // A text that does not parse leaves no parameters and keeps the text.
    cds.SetCommandText(QStringLiteral("SELECT 'open :X"));
    // The quote is never closed, so :X is not taken as a parameter, and the setter keeps the text
    // instead of throwing.
    EXPECT_EQ(cds.Params().Count(), 0);
    EXPECT_EQ(cds.CommandText(), QStringLiteral("SELECT 'open :X"));
}

} // namespace
