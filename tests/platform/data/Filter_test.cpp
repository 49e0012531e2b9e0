/*
 * Checks how a filter text or a filter handler narrows the view of the five employee rows.
 * SetFilter stores the text, SetFiltered puts it in force, and Codes() then lists the rows that
 * pass, in view order. While Filtered is on, a new text or option takes effect at once. A refused
 * text raises an error and leaves the earlier filter and its rows as they were, which the later
 * tests check from a known good filter.
 */
#include "DataTestSupport.h"

#include "platform/core/Exceptions.h"

using namespace zafiro::data;
using namespace zafiro::data::test;
using zafiro::core::EDatabaseError;

namespace {

using FilterTest = DataSetFixture;

struct FilterCase {
    const char* Filter;
    std::vector<int> Expected; // COD_EMPL of the records that pass
};

TEST_F(FilterTest, FilterLanguageSelectsRecords)
{
    // Field names ignore case but texts do not, and a doubled quote inside a text stands for one.
    // A comparison with Null is false, so row 40 fails COD_CCOS <> 'OPE', yet NOT turns that false
    // into true and NOT COD_CCOS = 'ADM' lets it pass. A boolean field can be a whole condition by
    // itself. Dates are accepted in both the year-first and the slash form.
    const FilterCase cases[] = {
        {"COD_EMPL > 20", {30, 40, 50}},
        {"cod_empl >= 20", {20, 30, 40, 50}},
        {"COD_EMPL < 20", {10}},
        {"COD_EMPL <= 20", {10, 20}},
        {"COD_EMPL = 30", {30}},
        {"COD_EMPL <> 30", {10, 20, 40, 50}},
        {"SAL_BASE > 1000.5", {10, 20, 40}},
        {"SAL_BASE = -1", {}},
        {"COD_CCOS = 'OPE'", {20, 30}},
        {"COD_CCOS = 'ope'", {}},
        {"COD_CCOS <> 'OPE'", {10, 50}}, // Null takes part in no comparison
        {"COD_CCOS IS NULL", {40}},
        {"COD_CCOS IS NOT NULL", {10, 20, 30, 50}},
        {"FEC_INGR IS NULL", {50}},
        {"NOM_EMPL = 'Ana María O''Neil'", {40}},
        {"COD_CCOS = 'ADM' AND SAL_BASE > 0", {10}},
        {"COD_CCOS = 'ADM' OR COD_EMPL = 30", {10, 30, 50}},
        {"NOT COD_CCOS = 'ADM'", {20, 30, 40}},
        {"NOT (COD_EMPL > 20 AND COD_EMPL < 50)", {10, 20, 50}},
        {"(COD_EMPL = 10 OR COD_EMPL = 20) AND ACT_IVO = TRUE", {10}},
        {"COD_EMPL = 10 OR COD_EMPL = 20 AND ACT_IVO = TRUE", {10}}, // AND binds tighter
        {"ACT_IVO", {10, 30, 40}},
        {"FEC_INGR >= '2020-01-01'", {10, 30}},
        {"FEC_INGR < '01/01/2020'", {20, 40}},
        {"  COD_EMPL   >   0  ", {10, 20, 30, 40, 50}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        // Filtering goes off first, so every case replaces the text while it is not in force and
        // then takes the same switch-on path.
        Cds->SetFiltered(false);
        Cds->SetFilter(c.Filter);
        Cds->SetFiltered(true);
        EXPECT_EQ(Codes(), c.Expected);
        // RecordCount counts the records of the view, not those stored.
        EXPECT_EQ(Cds->RecordCount(), int(c.Expected.size()));
    }
}

TEST_F(FilterTest, FilterOnAndOffAndCaseInsensitiveOption)
{
    Cds->SetFilter("COD_CCOS = 'ope'");
    EXPECT_EQ(Cds->RecordCount(), 5); // not in force until Filtered
    Cds->SetFiltered(true);
    EXPECT_EQ(Cds->RecordCount(), 0);
    EXPECT_TRUE(Cds->IsEmpty());
    // Changing the options evaluates the active filter again without switching it off and on:
    // 'ope' now matches the stored 'OPE' of codes 20 and 30.
    Cds->SetFilterOptions(TFilterOption::foCaseInsensitive);
    EXPECT_EQ(Codes(), (std::vector<int>{20, 30}));
    Cds->SetFiltered(false);
    EXPECT_EQ(Cds->RecordCount(), 5);
    // The filter applies again after a close and open, and to new records.
    Cds->SetFiltered(true);
    // Code 90 belongs to 'ADM', so the posted record is stored but does not enter the view.
    Cds->Append();
    Cds->FieldByName("COD_EMPL").SetAsInteger(90);
    Cds->FieldByName("COD_CCOS").SetAsString("ADM");
    Cds->Post();
    EXPECT_EQ(Codes(), (std::vector<int>{20, 30}));
    // An empty text lets all records pass although Filtered is still on, and the count of six
    // shows that code 90 was kept.
    Cds->SetFilter(QString());
    EXPECT_EQ(Cds->RecordCount(), 6);
}

TEST_F(FilterTest, LocateAndNavigationWorkOnTheFilteredView)
{
    Cds->SetFilter("COD_EMPL > 10 AND COD_EMPL < 50");
    Cds->SetFiltered(true);
    // Code 10 exists in the data but not in the view, so Locate does not find it. RecNo also
    // counts within the view: 20, 30, 40 puts code 40 at 3.
    EXPECT_FALSE(Cds->Locate("COD_EMPL", zafiro::core::Variant(10)));
    EXPECT_TRUE(Cds->Locate("COD_EMPL", zafiro::core::Variant(40)));
    EXPECT_EQ(Cds->RecNo(), 3);
    // A record edited out of the filter leaves the view.
    Cds->Edit();
    // 45 still lies between 10 and 50, so this record stays. The next edit turns code 30 into 5,
    // which fails the filter and leaves 20 and 45.
    Cds->FieldByName("COD_EMPL").SetAsInteger(45);
    Cds->Post();
    Cds->SetRecNo(2);
    Cds->Edit();
    Cds->FieldByName("COD_EMPL").SetAsInteger(5);
    Cds->Post();
    EXPECT_EQ(Codes(), (std::vector<int>{20, 45}));
}

TEST_F(FilterTest, OnFilterRecordSeesTheRecordUnderTest)
{
    // While the handler runs, the dataset reads the record being tested, so fields are fetched the
    // usual way and the answer goes out through accept.
    Cds->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("NOM_EMPL").AsString().startsWith("Ana"); };
    Cds->SetFiltered(true);
    EXPECT_EQ(Codes(), (std::vector<int>{10, 40}));
    // Text and handler must both accept. The handler passes 10 and 40, and of those only 40 earns
    // more than 2000.
    Cds->SetFilter("SAL_BASE > 2000");
    EXPECT_EQ(Codes(), (std::vector<int>{40}));
}

// A filter that must be refused. Reason is searched for inside the message, so text around it may
// vary.
struct BadFilterCase {
    const char* Filter;
    const char* Reason; // part of the message after the filter text
};

TEST_F(FilterTest, BadFiltersRaiseNamingTheFilterAndKeepTheRows)
{
    // Some texts fail on their form, others parse but do not fit the fields: an unknown name, a
    // number used as a condition, or a value that cannot become the type of its field. Anything
    // left over after a full expression is an error, not ignored.
    const BadFilterCase cases[] = {
        {"COD_EMPL >", "falta un operando al final"},
        {"COD_EMPL = 'abc", "texto sin cerrar"},
        {"(COD_EMPL = 1", "se esperaba ')'"},
        {"COD_EMPL = 1)", "se esperaba el final de la expresión"},
        {"COD_EMPL = 1 AND", "falta un operando al final"},
        {"COD_EMPL # 1", "carácter inesperado '#'"},
        {"COD_EMPL IS 1", "se esperaba NULL"},
        {"COD_EMPL", "no es lógico"},
        {"NO_EXISTE = 1", "Campo 'NO_EXISTE' no encontrado"},
        {"COD_EMPL = 'doce'", "'doce' no es un valor válido para el campo 'COD_EMPL'"},
        {"FEC_INGR = 'ayer'", "'ayer' no es una fecha válida"},
        {"COD_EMPL = 1; DROP TABLE X", "carácter inesperado ';'"},
    };
    // A working filter with the cursor on its second record, code 20, so that a lost filter, view
    // or position would show after each refusal.
    Cds->SetFilter("COD_EMPL <= 30");
    Cds->SetFiltered(true);
    Cds->SetRecNo(2);
    for (const BadFilterCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        try {
            Cds->SetFilter(c.Filter);
            // ADD_FAILURE lets the loop go on, so one wrongly accepted filter does not hide the
            // remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            const QString prefix = QStringLiteral("Error en el filtro '%1': ").arg(c.Filter);
            EXPECT_TRUE(e.Message().startsWith(prefix)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
        }
        // The previous filter, the view and the position are as they were.
        EXPECT_EQ(Cds->Filter(), QString("COD_EMPL <= 30"));
        EXPECT_EQ(Cds->RecordCount(), 3);
        EXPECT_EQ(Cds->FieldByName("COD_EMPL").AsInteger(), 20);
    }
}

TEST_F(FilterTest, UnknownFieldSurfacesWhenTheFilterIsSwitchedOn)
{
    Cds->SetFilter("NO_EXISTE = 1"); // parses; not checked while not in force
    // Field names are resolved when the filter comes into force, so the error appears here.
    // Filtered must then stay off, or the dataset would claim a filter that it cannot apply.
    EXPECT_THROW(Cds->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(Cds->Filtered());
    EXPECT_EQ(Cds->RecordCount(), 5);
}

} // namespace

namespace {

// Filters built by a program may be long; malicious ones may be deep. Neither may
// exhaust the stack, and whatever is refused keeps the previous filter.
TEST_F(FilterTest, HostileFiltersNeitherCrashNorLoseTheView)
{
    // Serves as the number of terms in the flat chains and as the nesting depth of the refused
    // filters.
    constexpr int kLargo = 200000;
    QString cadenaAnd, cadenaOr;
    // A term of this chain is 17 characters long, so 20 for each leaves room for the whole text
    // without growing it again.
    cadenaAnd.reserve(kLargo * 20);
    for (int i = 0; i < kLargo; ++i) {
        cadenaAnd += QStringLiteral("COD_EMPL > 0 AND ");
        cadenaOr += QStringLiteral("COD_EMPL = 1 OR ");
    }
    // The last term decides both results, so evaluation has to reach the end: all codes are above
    // 0 and < 40 leaves three, while no code is 1 and = 50 leaves one.
    cadenaAnd += QStringLiteral("COD_EMPL < 40");
    cadenaOr += QStringLiteral("COD_EMPL = 50");

    // Long flat chains are ordinary filters and work.
    Cds->SetFilter(cadenaAnd);
    Cds->SetFiltered(true);
    EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30}));
    Cds->SetFilter(cadenaOr);
    EXPECT_EQ(Codes(), (std::vector<int>{50}));
    // This short filter is the one that each refusal below must leave in force.
    Cds->SetFilter(QStringLiteral("COD_EMPL <= 30"));

    struct TCaso {
        const char* Nombre;
        QString Filtro;
        const char* Motivo;
    };
    // The depth limit is reached before the missing parentheses are noticed, so the unclosed text
    // reports nesting as well. 4294967296 is 2 to the power 32 and would become 0 if cut to 32
    // bits, so it must be refused, not wrapped. Digits of other scripts do not form numbers.
    const TCaso casos[] = {
        {"deep parentheses", QString(kLargo, u'(') + QStringLiteral("COD_EMPL = 1") + QString(kLargo, u')'),
         "expresión demasiado anidada"},
        {"deep NOT", QStringLiteral("NOT ").repeated(kLargo) + QStringLiteral("COD_EMPL = 1"), "expresión demasiado anidada"},
        {"unclosed deep parentheses", QString(kLargo, u'('), "expresión demasiado anidada"},
        {"integer beyond 64 bits", QStringLiteral("COD_EMPL = 99999999999999999999999"), "no es un valor válido para el campo 'COD_EMPL'"},
        {"integer beyond 32 bits", QStringLiteral("COD_EMPL = 4294967296"), "no es un valor válido para el campo 'COD_EMPL'"},
        {"exponent overflow", QStringLiteral("SAL_BASE > 1e999999"), "número no válido"},
        {"digits in another script", QStringLiteral("COD_EMPL = \u0661\u0662"), "número no válido"},
        {"lone surrogate", QStringLiteral("COD_EMPL = 1 AND ") + QChar(0xD800), "carácter inesperado"},
        {"unclosed field bracket", QStringLiteral("[COD_EMPL = 1"), "nombre de campo sin cerrar"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        try {
            Cds->SetFilter(c.Filtro);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // These filters can run to hundreds of thousands of characters, so a failure prints
            // just 200 of the message: its start for the prefix, its end for the reason.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error en el filtro '"))) << e.Message().left(200).toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Motivo))) << e.Message().right(200).toStdString();
        }
        EXPECT_EQ(Cds->Filter(), QStringLiteral("COD_EMPL <= 30"));
        EXPECT_EQ(Codes(), (std::vector<int>{10, 20, 30}));
    }

    // Texts in any script compare as texts; a quoted NUL or an unusual name is just data.
    const FilterCase aceptados[] = {
        {"NOM_EMPL = 'Ana Pérez'", {10}},
        {"NOM_EMPL <> '\xF0\x9F\x98\x80\xE2\x80\xAE'", {10, 20, 30, 40, 50}},
        {"NOM_EMPL = 'a\x01z' OR [COD_EMPL] = 20", {20}},
        {"SAL_BASE < 1e300", {10, 20, 30, 40, 50}},
    };
    // No name equals the text with the control character, so the bracketed field alone selects
    // code 20. The <> case returns all five rows because none has a Null name.
    for (const FilterCase& c : aceptados) {
        SCOPED_TRACE(c.Filter);
        Cds->SetFilter(QString::fromUtf8(c.Filter));
        EXPECT_EQ(Codes(), c.Expected);
    }
}

} // namespace
