/*
 * Checks how SQL text is made ready for a driver. ResolveConditionalText keeps or drops {IF
 * driver}...{fi} blocks, and PrepareCommand, which resolves those blocks too, turns each :name
 * parameter into a ? mark. Its result lists the distinct names, the name index behind each mark,
 * and the first keyword. Two tables cover ordinary input; the other tests cover text that must
 * raise EDatabaseError, very long statements and unusual characters.
 */
#include "platform/core/Exceptions.h"
#include "platform/dac/SqlText.h"

#include <gtest/gtest.h>

namespace {

using zafiro::dac::PrepareCommand;
using zafiro::dac::ResolveConditionalText;

// One row of the parsing table. Uses has one entry for each ? in Native, in order of appearance,
// holding an index into Names, so a repeated name lengthens Uses but not Names.
struct TParamCase {
    const char* Text;
    QStringList Names;
    std::vector<int> Uses;
    const char* Native;
};

class ParamParsing : public ::testing::TestWithParam<TParamCase> {};

TEST_P(ParamParsing, FindsNamesOutsideQuotesCommentsAndCasts)
{
    const TParamCase& c = GetParam();
    const auto cmd = PrepareCommand(QString::fromUtf8(c.Text), QStringLiteral("SQLite"));
    EXPECT_EQ(cmd.Names, c.Names) << c.Text;
    EXPECT_EQ(cmd.Uses, c.Uses) << c.Text;
    EXPECT_EQ(cmd.Native, QString::fromUtf8(c.Native)) << c.Text;
}

// In the row with :Code, :CODE and :Other the first two differ only in case, so they share index 0
// under the first spelling: Uses is {0, 0, 1}, yet Native still gets three marks. A comment
// shrinks to one space, so a blank before it leaves two in a row. The newline that ends a --
// comment stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamParsing,
    ::testing::Values(
        TParamCase{"SELECT * FROM T WHERE A = :A AND B = :b", {"A", "b"}, {0, 1}, "SELECT * FROM T WHERE A = ? AND B = ?"},
        TParamCase{"VALUES(:PSM_COD_EMPR,:PIN_RMT_LOGP)", {"PSM_COD_EMPR", "PIN_RMT_LOGP"}, {0, 1}, "VALUES(?,?)"},
        TParamCase{"SELECT ':X', 'it''s :Y' FROM T WHERE C = :C", {"C"}, {0}, "SELECT ':X', 'it''s :Y' FROM T WHERE C = ?"},
        TParamCase{"SELECT \"A:B\" FROM T", {}, {}, "SELECT \"A:B\" FROM T"},
        TParamCase{"SELECT '10:30' FROM T", {}, {}, "SELECT '10:30' FROM T"},
        TParamCase{"SELECT 1 -- :X is gone\nFROM T WHERE D = :D", {"D"}, {0}, "SELECT 1  \nFROM T WHERE D = ?"},
        TParamCase{"/* :X ? */SELECT :Y", {"Y"}, {0}, " SELECT ?"},
        TParamCase{"SELECT x::int, :P::text", {"P"}, {0}, "SELECT x::int, ?::text"},
        TParamCase{"WHERE A = :Code OR B = :CODE OR C = :Other", {"Code", "Other"}, {0, 0, 1},
                   "WHERE A = ? OR B = ? OR C = ?"},
        TParamCase{"SELECT a -- trailing comment", {}, {}, "SELECT a  "}));

TEST(ParamParsing, FirstKeywordIsUpperCase)
{
    // The keyword search passes over blanks, comments and an opening parenthesis; a null text
    // gives an empty keyword, not an error.
    EXPECT_EQ(PrepareCommand(QStringLiteral("  -- note\n  select 1"), {}).FirstKeyword, QStringLiteral("SELECT"));
    EXPECT_EQ(PrepareCommand(QStringLiteral("(insert)"), {}).FirstKeyword, QStringLiteral("INSERT"));
    EXPECT_TRUE(PrepareCommand(QString(), {}).FirstKeyword.isEmpty());
}

TEST(ParamParsing, UnclosedQuoteOrCommentIsRefused)
{
    for (const char* text : {"SELECT 'abc", "SELECT \"abc", "SELECT /* open"}) {
        try {
            PrepareCommand(QString::fromUtf8(text), {});
            ADD_FAILURE() << "accepted: " << text;
        } catch (const zafiro::core::EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("sin cerrar"))) << e.what();
        }
    }
}

struct TIfCase {
    const char* Driver;
    const char* Text;
    const char* Expected;
};

class ConditionalText : public ::testing::TestWithParam<TIfCase> {};

TEST_P(ConditionalText, KeepsOnlyTheDriversBlocks)
{
    const TIfCase& c = GetParam();
    EXPECT_EQ(ResolveConditionalText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Driver)), QString::fromUtf8(c.Expected));
}

// Driver names match without regard to case, a block may list several separated by commas, and an
// empty driver matches no block here. Only the block goes, not the text around it: "A {IF
// MSSQL}B{fi} C" for ORA becomes "A  C" with both blanks. Markers inside quotes or comments are
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, ConditionalText,
    ::testing::Values(
        TIfCase{"MSSQL", "A {IF MSSQL}B{fi} C", "A B C"},
        TIfCase{"ORA", "A {IF MSSQL}B{fi} C", "A  C"},
        TIfCase{"mssql", "A {IF MSSQL}B{fi} C", "A B C"},
        TIfCase{"PG", "{IF MSSQL}X{fi}{IF ORA}Y{fi}Z", "Z"},
        TIfCase{"ORA", "{IF MSSQL, ORA}X{fi}", "X"},
        TIfCase{"", "{IF MSSQL}X{fi}Y", "Y"},
        TIfCase{"ORA", "SELECT '{IF MSSQL}' -- {IF ORA}\n", "SELECT '{IF MSSQL}' -- {IF ORA}\n"},
        TIfCase{"ORA",
                " UPDATE GN_DLOGE SET \n{IF MSSQL}\n TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + :PST_TXT_ERRO \n{fi}\n"
                "{IF ORA}\n TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO \n{fi}\n WHERE COD_EMPR = :PSM_COD_EMPR ",
                " UPDATE GN_DLOGE SET \n\n\n TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO \n\n WHERE COD_EMPR = :PSM_COD_EMPR "}));

TEST(ConditionalText, ParametersOfDroppedBlocksDoNotExist)
{
    // Blocks must be resolved before parameters are numbered. Under MSSQL the :A block disappears
    // first, so B takes index 0 and no value is expected for A.
    const auto cmd = PrepareCommand(QStringLiteral("SELECT {IF ORA}:A{fi}{IF MSSQL}:B{fi}, :C"), QStringLiteral("MSSQL"));
    EXPECT_EQ(cmd.Names, QStringList({QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(cmd.Native, QStringLiteral("SELECT ?, ?"));
}

TEST(ConditionalText, MalformedBlocksAreRefused)
{
    // Blocks cannot be nested, and each {IF} needs its own {fi}; every row breaks one such rule
    // and expects a fragment of its message.
    struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"A {IF MSSQL} B", "sin {fi}"},
        {"A {fi} B", "sin {IF}"},
        {"{IF MSSQL}{IF ORA}x{fi}{fi}", "dentro de otro"},
        {"{IF MSSQL x", "sin cerrar"},
    };
    for (const auto& c : cases) {
        try {
            ResolveConditionalText(QString::fromUtf8(c.Text), QStringLiteral("MSSQL"));
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const zafiro::core::EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Message))) << e.what();
        }
    }
}

} // namespace

namespace {

// Statements generated for large batches carry many parameters; hostile ones carry odd
// characters. Both come out right, in time, and nothing inside quotes or comments turns
// into a parameter.
TEST(ParamParsing, ManyParametersAndOddCharacters)
{
    constexpr int kCuantos = 100000;
    QString texto = QStringLiteral("SELECT 1 FROM T WHERE A IN (");
    for (int i = 0; i < kCuantos; ++i)
        texto += QStringLiteral(":P%1, :p%1, ").arg(i);
    texto += QStringLiteral("0)");
    const auto cmd = PrepareCommand(texto, QStringLiteral("SQLite"));
    ASSERT_EQ(cmd.Names.size(), kCuantos);
    // Each pass adds :P and :p with the same number, which is one name and two uses. That makes
    // 100000 names and 200000 uses, the last of them pointing at name 99999.
    ASSERT_EQ(cmd.Uses.size(), size_t(2 * kCuantos));
    EXPECT_EQ(cmd.Names.last(), QStringLiteral("P%1").arg(kCuantos - 1));
    EXPECT_EQ(cmd.Uses[2 * kCuantos - 1], kCuantos - 1);

    struct TCaso {
        const char* Texto;
        QStringList Nombres;
        std::vector<int> Usos;
        const char* Nativo;
    };
    // Case is folded for ASCII letters only: :Año and :año share index 0, while :AÑO gets index 1
    // because ñ and Ñ stay distinct. A combining accent ends the name, so it remains in Native
    // after the mark. A colon followed by no name character is copied as it is, and a name may
    // start with a digit.
    const TCaso casos[] = {
        {"SELECT :", {}, {}, "SELECT :"},
        {"SELECT :\xF0\x9F\x98\x80", {}, {}, "SELECT :\xF0\x9F\x98\x80"},
        {"SELECT :A\xCC\x81", {"A"}, {0}, "SELECT ?\xCC\x81"},
        {"SELECT :A\xC3\xB1o, :A\xC3\x91O, :a\xC3\xB1o", {"A\xC3\xB1o", "A\xC3\x91O"}, {0, 1, 0}, "SELECT ?, ?, ?"},
        {"SELECT ':A\xE2\x80\xAE' || \"x:B\" -- :C\n/* :D */ :E", {"E"}, {0}, "SELECT ':A\xE2\x80\xAE' || \"x:B\"  \n  ?"},
        {"SELECT '\x01:A'", {}, {}, "SELECT '\x01:A'"},
        {"SELECT :1, ::2", {"1"}, {0}, "SELECT ?, ::2"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Texto);
        const auto r = PrepareCommand(QString::fromUtf8(c.Texto), QStringLiteral("SQLite"));
        EXPECT_EQ(r.Names, c.Nombres);
        EXPECT_EQ(r.Uses, c.Usos);
        EXPECT_EQ(r.Native, QString::fromUtf8(c.Nativo));
    }

    // An opening quote or comment a megabyte before the end is still refused.
    for (const QString& abierto : {QStringLiteral("SELECT '") + QString(1 << 20, u'x'), QStringLiteral("SELECT /*") + QString(1 << 20, u':')}) {
        // The filler is 1048576 characters long; in the comment case it consists of colons, which
        // must not be taken for parameters.
        EXPECT_THROW(PrepareCommand(abierto, {}), zafiro::core::EDatabaseError);
    }
}

} // namespace
