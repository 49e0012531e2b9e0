// Query helpers: ReConsultar on client datasets and direct queries, SentenciaWhere,
// VerOrden, BuscarDataset and NumeroColumna.
#include "library/UGnLibre.h"
#include "tests/library/LibreriaPrueba.h"

#include "contracts/SClientDataSet.h"
#include "contracts/SQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"

#include <gtest/gtest.h>
#include <memory>

using zafiro::core::Variant;
using zafiro::data::TFieldType;
using zafiro::data::TParamType;

namespace {

// A client dataset whose rows come from its parameters at every open, as a provider's
// would: one row per number from 1 to the first parameter.
class TCdsContador : public zafiro::data::TClientDataSet {
public:
    // Counts the real opens, which is how the tests tell a re-run from a call that only moved back
    // to the first record.
    int Aperturas = 0;

protected:
    // Takes the row count from the first parameter, whatever its name, at the moment of opening. A
    // dataset of this class therefore needs a parameter at position 0 before it is opened.
    void InternalOpen() override
    {
        ++Aperturas;
        zafiro::data::TFieldDefs defs;
        defs.Add(QStringLiteral("N"), TFieldType::ftInteger);
        std::vector<std::vector<Variant>> filas;
        for (int i = 1; i <= Params().Items(0).AsInteger(); ++i)
            filas.push_back({Variant(int32_t(i))});
        LoadPacketData({defs, std::move(filas)});
    }
};

class ReConsultarCds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name matters because ReConsultar quotes it in its error message.
        FCds.setObjectName(QStringLiteral("CdsPrueba"));
        // FILAS has to be created first, as InternalOpen reads position 0. TEXTO has no effect on
        // the rows and serves to test a second value.
        FCds.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("FILAS"), TParamType::ptInput);
        FCds.Params().CreateParam(TFieldType::ftString, QStringLiteral("TEXTO"), TParamType::ptInput);
    }
    TCdsContador FCds;
};

TEST_F(ReConsultarCds, RerunsOnlyWhenAValueChanges)
{
    // The dataset is still closed, so this first call opens it.
    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(3)), Variant("a")});
    EXPECT_EQ(FCds.Aperturas, 1);
    EXPECT_EQ(FCds.RecordCount(), 3);
    FCds.Next();
    EXPECT_EQ(FCds.RecNo(), 2);

    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(3)), Variant("a")});
    EXPECT_EQ(FCds.Aperturas, 1) << "same values: not closed or reopened";
    EXPECT_EQ(FCds.RecNo(), 1) << "but back on the first record";

    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(3)), Variant("a")}, true);
    EXPECT_EQ(FCds.Aperturas, 2) << "forced";
    EXPECT_EQ(FCds.RecNo(), 1);

    FCds.Next();
    // Values are matched to parameters by position. The list may be shorter than the parameters,
    // and TEXTO keeps the "a" it received earlier.
    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(4))});
    EXPECT_EQ(FCds.Aperturas, 3) << "one differing value";
    EXPECT_EQ(FCds.RecordCount(), 4);
    EXPECT_EQ(FCds.RecNo(), 1);
    EXPECT_EQ(FCds.Params().Items(1).AsString(), QStringLiteral("a")) << "a shorter list leaves the rest";

    // Null means "leave this parameter as it is", so the dataset reopens with the 4 from the
    // previous call and not with zero rows.
    TDtmGnLibre::ReConsultar(FCds, {Variant::Null(), Variant("a")});
    EXPECT_EQ(FCds.Aperturas, 4) << "a null value always re-runs";
    EXPECT_EQ(FCds.Params().Items(0).AsInteger(), 4) << "and leaves its parameter";

    TDtmGnLibre::ReConsultar(FCds, {});
    EXPECT_EQ(FCds.Aperturas, 5) << "no values always re-run";
}

TEST_F(ReConsultarCds, AWalkAfterAnUnchangedReQuerySeesEveryRow)
{
    // Walks from the current record without going to the first one, and leaves the dataset at its
    // end.
    const auto recorrer = [this] {
        int filas = 0;
        for (; !FCds.Eof(); FCds.Next())
            ++filas;
        return filas;
    };
    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(3)), Variant("a")});
    EXPECT_EQ(recorrer(), 3);
    // Nothing is reopened here, so the cursor left at the end has to be moved back. Without that
    // the second walk would count 0 rows.
    TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(3)), Variant("a")});
    EXPECT_EQ(FCds.Aperturas, 1);
    EXPECT_EQ(recorrer(), 3) << "the second walk starts again from the first record";
}

TEST_F(ReConsultarCds, AMissingInputValueNamesItsPositionAndTheDataset)
{
    // The parameters are now FILAS, TEXTO, SALIDA and TERCERO. Two values cover the first two,
    // SALIDA is skipped as an output, and TERCERO is reported as number 4: positions start at 1
    // and outputs are counted.
    FCds.Params().CreateParam(TFieldType::ftString, QStringLiteral("SALIDA"), TParamType::ptOutput);
    FCds.Params().CreateParam(TFieldType::ftString, QStringLiteral("TERCERO"), TParamType::ptInput);
    try {
        TDtmGnLibre::ReConsultar(FCds, {Variant(int32_t(2)), Variant("b")});
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se ha asignado el parámetro 4 de la consulta CdsPrueba"));
    }
    // The check for missing values comes after the assignment and before the open. The dataset
    // therefore stays closed, yet already holds the new values.
    EXPECT_FALSE(FCds.Active());
    EXPECT_EQ(FCds.Params().Items(1).AsString(), QStringLiteral("b")) << "values already assigned stay";
    EXPECT_THROW(TDtmGnLibre::ReConsultar(FCds, {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)}),
                 zafiro::core::EListError)
        << "more values than parameters";
}

TEST(ReConsultarTipos, ValuesTakeTheParametersDeclaredType)
{
    struct Caso {
        TFieldType Tipo;
        Variant Valor;
        Variant Esperado;
    };
    // The declared type decides how a value is converted. Smallint keeps the low 16 bits, so 70000
    // becomes 70000 - 65536 = 4464. A date loses its fraction and a datetime keeps it. An unknown
    // type takes over the value's own type.
    const Caso casos[] = {
        {TFieldType::ftString, Variant(int32_t(12)), Variant("12")},
        {TFieldType::ftSmallint, Variant(int32_t(70000)), Variant(int16_t(4464))},
        {TFieldType::ftInteger, Variant("12"), Variant(int32_t(12))},
        {TFieldType::ftFloat, Variant("2.5"), Variant(2.5)},
        {TFieldType::ftDate, Variant(45000.75), Variant(zafiro::core::TDateTime(45000.0))},
        {TFieldType::ftDateTime, Variant(45000.75), Variant(zafiro::core::TDateTime(45000.75))},
        {TFieldType::ftUnknown, Variant(int16_t(7)), Variant(int16_t(7))},
        {TFieldType::ftUnknown, Variant(true), Variant(true)},
    };
    for (const Caso& caso : casos) {
        TCdsContador cds;
        cds.Params().CreateParam(caso.Tipo, QStringLiteral("P"), TParamType::ptUnknown);
        // An undetermined direction is never checked, so the open needs a row count.
        cds.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("FILAS"), TParamType::ptInput).SetAsInteger(0);
        TDtmGnLibre::ReConsultar(cds, {caso.Valor});
        EXPECT_TRUE(zafiro::core::VarEquals(cds.Params().Items(0).Value(), caso.Esperado))
            << int(caso.Tipo) << ": " << cds.Params().Items(0).Value().ToString().toStdString();
    }
}

// Repeats the conversions more strictly than the test above: Identical compares the stored type as
// well as the content, so an int16 7 where an int32 7 is expected fails.
TEST(ReConsultarTipos, EveryRowOfTheAssignmentRules)
{
    using zafiro::core::TDateTime;
    struct Caso {
        const char* Nombre;
        TFieldType Tipo;
        Variant Valor;
        Variant Esperado; // tag and content
    };
    // Without a conversion of its own, a declared type leaves the choice to the value. Small and
    // unsigned integers widen or convert to int32, and single and currency become double. An int64
    // stays as it is: 1 shifted by 40 would not fit in 32 bits.
    const Caso casos[] = {
        // By the parameter's declared type.
        {"string", TFieldType::ftString, Variant(2.5), Variant("2.5")},
        {"smallint", TFieldType::ftSmallint, Variant(int32_t(-70000)), Variant(int16_t(-4464))},
        {"integer", TFieldType::ftInteger, Variant(int16_t(7)), Variant(int32_t(7))},
        {"word", TFieldType::ftWord, Variant("8"), Variant(int32_t(8))},
        {"longword", TFieldType::ftLongWord, Variant(uint32_t(9)), Variant(int32_t(9))},
        {"shortint", TFieldType::ftShortint, Variant(int8_t(-1)), Variant(int32_t(-1))},
        {"byte", TFieldType::ftByte, Variant(uint8_t(200)), Variant(int32_t(200))},
        {"float", TFieldType::ftFloat, Variant(int32_t(3)), Variant(3.0)},
        {"currency", TFieldType::ftCurrency, Variant("1.25"), Variant(1.25)},
        {"single", TFieldType::ftSingle, Variant(TDateTime(1.5)), Variant(1.5)},
        {"date", TFieldType::ftDate, Variant(45000.75), Variant(TDateTime(45000.0))},
        {"datetime", TFieldType::ftDateTime, Variant(int32_t(45000)), Variant(TDateTime(45000.0))},
        // Any other declared type: by the value's own type.
        {"var smallint", TFieldType::ftUnknown, Variant(int16_t(7)), Variant(int16_t(7))},
        {"var integer", TFieldType::ftUnknown, Variant(int32_t(7)), Variant(int32_t(7))},
        {"var shortint", TFieldType::ftUnknown, Variant(int8_t(-7)), Variant(int32_t(-7))},
        {"var byte", TFieldType::ftUnknown, Variant(uint8_t(7)), Variant(int32_t(7))},
        {"var word", TFieldType::ftUnknown, Variant(uint16_t(7)), Variant(int32_t(7))},
        {"var longword", TFieldType::ftUnknown, Variant(uint32_t(7)), Variant(int32_t(7))},
        {"var uint64", TFieldType::ftWideString, Variant(static_cast<unsigned long long>(7)), Variant(int32_t(7))},
        {"var single", TFieldType::ftUnknown, Variant(0.5f), Variant(0.5)},
        {"var double", TFieldType::ftUnknown, Variant(0.5), Variant(0.5)},
        {"var currency", TFieldType::ftUnknown, Variant::Currency(0.5), Variant(0.5)},
        {"var date", TFieldType::ftUnknown, Variant(TDateTime(45000.5)), Variant(TDateTime(45000.5))},
        {"var olestr", TFieldType::ftUnknown, Variant::OleStr("x"), Variant("x")},
        {"var ustring", TFieldType::ftWideString, Variant("y"), Variant("y")},
        {"var int64", TFieldType::ftUnknown, Variant(static_cast<long long>(1) << 40),
         Variant(static_cast<long long>(1) << 40)},
        {"var boolean", TFieldType::ftBoolean, Variant(true), Variant(true)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        // The row count comes first and is left alone by an empty value.
        TCdsContador cds;
        cds.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("FILAS"), TParamType::ptInput).SetAsInteger(0);
        cds.Params().CreateParam(caso.Tipo, QStringLiteral("P"), TParamType::ptInput);
        // The empty first value leaves FILAS at 0, so the open loads no rows, and it forces the
        // re-run whatever the second value is.
        EXPECT_NO_THROW(TDtmGnLibre::ReConsultar(cds, {Variant(), caso.Valor}));
        const Variant& valor = cds.Params().Items(1).Value();
        EXPECT_TRUE(valor.Identical(caso.Esperado))
            << caso.Nombre << ": " << zafiro::core::Variant::TypeName(valor.VarType()).toStdString() << " "
            << valor.ToString().toStdString();
    }
}

class ReConsultarQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBase = std::make_unique<zafiro::test::TBaseDePrueba>(zafiro::test::TBackend::SQLite);
        for (int i = 1; i <= 3; ++i)
            FBase->Ejecutar(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (:C, 'E', :N, 1)"),
                            {Variant(int16_t(i)), Variant(QStringLiteral("Empresa %1").arg(i))});
        FQry.setObjectName(QStringLiteral("QryEmpresas"));
        FQry.SetConnection(&FBase->Conexion());
        FQry.SetSQL({QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE"), QStringLiteral("WHERE COD_EMPR >= :DESDE"),
                     QStringLiteral("ORDER BY COD_EMPR")});
    }
    std::unique_ptr<zafiro::test::TBaseDePrueba> FBase;
    zafiro::suite::SQuery FQry;
};

TEST_F(ReConsultarQuery, DirectQueriesReRunLikeClientDatasets)
{
    // Codes from 2 upward are 2 and 3, hence two records. The later call with 1 returns all three.
    TDtmGnLibre::ReConsultar(FQry, {Variant(int32_t(2))});
    EXPECT_EQ(FQry.RecordCount(), 2);
    FQry.Next();
    TDtmGnLibre::ReConsultar(FQry, {Variant(int32_t(2))});
    EXPECT_EQ(FQry.RecNo(), 1) << "same value: not re-run, back on the first record";
    TDtmGnLibre::ReConsultar(FQry, {Variant(int32_t(2))}, true);
    EXPECT_EQ(FQry.RecNo(), 1);
    TDtmGnLibre::ReConsultar(FQry, {Variant(int32_t(1))});
    EXPECT_EQ(FQry.RecordCount(), 3);

    zafiro::suite::SQuery sinValor;
    sinValor.setObjectName(QStringLiteral("QrySinValor"));
    sinValor.SetConnection(&FBase->Conexion());
    // The statement's two parameters come from its text and receive a single value, so the second
    // one is reported as missing.
    sinValor.SetSQL({QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :A OR COD_EMPR = :B")});
    try {
        TDtmGnLibre::ReConsultar(sinValor, {Variant(int32_t(1))});
        ADD_FAILURE() << "no exception";
    } catch (const zafiro::core::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se ha asignado el parámetro 2 de la consulta QrySinValor"));
    }
}

TEST_F(ReConsultarQuery, VerOrdenReplacesOrRemovesTheOrdering)
{
    // VerOrden opens the query itself but takes no values, so the parameter must be assigned
    // beforehand.
    FQry.ParamByName(QStringLiteral("DESDE")).SetAsInteger(1);
    TDtmGnLibre::VerOrden(FQry, QStringLiteral("COD_EMPR DESC"));
    EXPECT_TRUE(FQry.Active());
    EXPECT_EQ(FQry.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), 3);
    // The text before the ordering is gathered into a single entry that keeps its line breaks, and
    // the new clause becomes the second entry. That layout is why a further call can replace the
    // clause without adding another.
    ASSERT_EQ(FQry.SQL().Count(), 2);
    EXPECT_EQ(FQry.SQL()[0], QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE\nWHERE COD_EMPR >= :DESDE\n"));
    EXPECT_EQ(FQry.SQL()[1], QStringLiteral(" ORDER BY COD_EMPR DESC"));

    // The names are "Empresa 1" to "Empresa 3", so ordering by name puts company 1 first, where
    // the descending order before had put 3.
    TDtmGnLibre::VerOrden(FQry, QStringLiteral("NOM_EMPR"));
    EXPECT_EQ(FQry.SQL().Count(), 2) << "replaced, not added";
    EXPECT_EQ(FQry.SQL()[1], QStringLiteral(" ORDER BY NOM_EMPR"));
    EXPECT_EQ(FQry.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), 1);

    TDtmGnLibre::VerOrden(FQry, QStringLiteral("   "));
    EXPECT_EQ(FQry.SQL().Count(), 1) << "a blank expression only removes the clause";
    EXPECT_FALSE(FQry.SQL().Text().contains(QStringLiteral("ORDER BY")));
    EXPECT_EQ(FQry.RecordCount(), 3);
}

TEST(SentenciaWhere, CutsTheFilteringClause)
{
    // The clause ends at GROUP BY or ORDER BY, whichever comes first. Keywords are found in either
    // letter case and the text is returned as written. A WHERE that appears only after ORDER BY
    // does not count and gives an empty text.
    const std::pair<const char*, const char*> casos[] = {
        {"SELECT A FROM T WHERE B = 1 ORDER BY A", "WHERE B = 1"},
        {"SELECT A FROM T WHERE B = 12", "WHERE B = 1"},
        {"SELECT A FROM T WHERE B = 1\r\n", "WHERE B = 1\r"},
        {"SELECT A FROM T", ""},
        {"select a from t where b = 1 group by a order by a", "where b = 1"},
        {"SELECT A FROM T WHERE B = 1 GROUP BY A ORDER BY A", "WHERE B = 1"},
        {"SELECT A FROM T ORDER BY A WHERE", ""},
    };
    for (const auto& [texto, esperado] : casos) {
        zafiro::suite::SClientDataSet cds;
        cds.SetCommandText(QString::fromUtf8(texto));
        EXPECT_EQ(TDtmGnLibre::SentenciaWhere(cds), QString::fromUtf8(esperado)) << texto;
    }
}

TEST(BuscarDataset, FindsTheDatasetOfTheSameNameInTheApplication)
{
    zafiro::ui::TApplication& app = zafiro::ui::Application();
    // Registered under the application object, where BuscarDataset looks for an object with the
    // name of the dataset's owner. It then looks in there for a child with the dataset's own name.
    auto* registrado = new QObject(&app);
    registrado->setObjectName(QStringLiteral("FrmDatos_1"));
    auto* delRegistrado = new zafiro::data::TClientDataSet(registrado);
    delRegistrado->setObjectName(QStringLiteral("CdsDatos"));
    // Has a name that will match, but is not a dataset, to provoke the failed cast below.
    auto* noDataset = new QObject(registrado);
    noDataset->setObjectName(QStringLiteral("CdsRaro"));

    // A second form with the same name that is not under the application. Its CdsDatos should lead
    // to the registered one.
    QObject copia;
    copia.setObjectName(QStringLiteral("FrmDatos_1"));
    auto* local = new zafiro::data::TClientDataSet(&copia);
    local->setObjectName(QStringLiteral("CdsDatos"));
    EXPECT_EQ(TDtmGnLibre::BuscarDataset(local), delRegistrado);

    auto* raro = new zafiro::data::TClientDataSet(&copia);
    raro->setObjectName(QStringLiteral("CdsRaro"));
    EXPECT_THROW(TDtmGnLibre::BuscarDataset(raro), zafiro::core::EInvalidCast);

    auto* ausente = new zafiro::data::TClientDataSet(&copia);
    ausente->setObjectName(QStringLiteral("CdsAusente"));
    // The owner is found but has no child of that name, so the search falls back to the dataset
    // passed in.
    EXPECT_EQ(TDtmGnLibre::BuscarDataset(ausente), ausente);

    QObject sinGuion;
    sinGuion.setObjectName(QStringLiteral("FrmDatos"));
    auto* propio = new zafiro::data::TClientDataSet(&sinGuion);
    propio->setObjectName(QStringLiteral("CdsDatos"));
    EXPECT_EQ(TDtmGnLibre::BuscarDataset(propio), propio) << "an owner without underscore: the dataset itself";

    QObject otro;
    otro.setObjectName(QStringLiteral("FrmOtro_2"));
    auto* sinRegistro = new zafiro::data::TClientDataSet(&otro);
    sinRegistro->setObjectName(QStringLiteral("CdsDatos"));
    EXPECT_EQ(TDtmGnLibre::BuscarDataset(sinRegistro), sinRegistro) << "nothing of that name in the application";

    // The application object is shared by the whole process, so the registered form is removed to
    // keep it from being found by other tests. Its children go with it.
    delete registrado;
}

TEST(NumeroColumna, PositionOfTheFirstColumnOfTheField)
{
    zafiro::ui::TDBGrid grilla;
    // NOM_EMPL is added twice, at positions 1 and 3, so the expected 1 shows that the search stops
    // at the first match.
    for (const char* campo : {"COD_EMPL", "NOM_EMPL", "FEC_SIST", "NOM_EMPL"})
        grilla.Columns().Add(QString::fromLatin1(campo));
    EXPECT_EQ(TDtmGnLibre::NumeroColumna(grilla, QStringLiteral("COD_EMPL")), 0);
    EXPECT_EQ(TDtmGnLibre::NumeroColumna(grilla, QStringLiteral("NOM_EMPL")), 1);
    EXPECT_EQ(TDtmGnLibre::NumeroColumna(grilla, QStringLiteral("FEC_SIST")), 2);
    EXPECT_THROW(TDtmGnLibre::NumeroColumna(grilla, QStringLiteral("nom_empl")), zafiro::core::EListError)
        << "letter case counts";
    // A grid without columns raises the same error as an unknown field; no special value such as
    // -1 is returned.
    EXPECT_THROW(TDtmGnLibre::NumeroColumna(zafiro::ui::TDBGrid(), QStringLiteral("X")), zafiro::core::EListError);
}

} // namespace
