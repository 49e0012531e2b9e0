// The client error list: InicLog without arguments, the two writers, the message
// clean-up and CopiarErrores.
#include "library/UGnLibre.h"

#include "platform/core/Exceptions.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using zafiro::core::Variant;

namespace {

// Fixture whose tests start with a fresh module and an open, empty client list, because InicLog
// without arguments has already run. A test that needs the closed list must stand outside it, as
// ListaErroresCerrada does.
class ListaErrores : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLib = std::make_unique<TDtmGnLibre>();
        FLib->InicLog();
    }

    // Walks the whole list in row order and returns TXT_ERRO of each row. It moves the list's own
    // cursor and leaves it at the end.
    QStringList Lineas() const
    {
        QStringList lineas;
        zafiro::data::TClientDataSet& lista = *FLib->CdsRptErrores;
        for (lista.First(); !lista.Eof(); lista.Next())
            lineas << lista.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
        return lineas;
    }

    // An XML data packet whose one field is the memo TEX_EROR.
    static QString Paquete(const QStringList& pSlTextos)
    {
        zafiro::data::TClientDataSet origen;
        origen.FieldDefs().Add(QStringLiteral("TEX_EROR"), zafiro::data::TFieldType::ftMemo);
        origen.CreateDataSet();
        for (const QString& texto : pSlTextos) {
            origen.Append();
            origen.FieldByName(QStringLiteral("TEX_EROR")).SetAsString(texto);
            origen.Post();
        }
        return origen.XMLData();
    }

    // Declared before FLib so that it is destroyed after it: the module lives entirely inside the
    // scoped settings.
    zafiro::test::ScopedSettingsHome FHome;
    std::unique_ptr<TDtmGnLibre> FLib;
};

TEST(ListaErroresCerrada, NeedsInicLogFirst)
{
    zafiro::test::ScopedSettingsHome home;
    TDtmGnLibre lib;
    EXPECT_FALSE(lib.CdsRptErrores->Active());
    EXPECT_EQ(lib.gSmCodigoEmpresa, 0);
    EXPECT_EQ(lib.gInRmtLogP, 0);
    EXPECT_TRUE(lib.gStCodUsua.isEmpty());
    EXPECT_EQ(lib.gDtFecProc.Val, 0.0);
    // Writing before InicLog throws, since the list dataset is not active yet.
    EXPECT_THROW(lib.GrabarLogQ2Cli(QStringLiteral("x")), zafiro::core::EDatabaseError);
}

TEST_F(ListaErrores, InicLogEmptiesTheListAndClearsTheIndicatorOnly)
{
    FLib->gSmCodigoEmpresa = 4;
    FLib->gStCodUsua = QStringLiteral("ANA");
    FLib->GrabarLogQ2Cli(QStringLiteral("uno"));
    EXPECT_TRUE(FLib->gBoIndErro);
    FLib->InicLog();
    EXPECT_FALSE(FLib->gBoIndErro);
    EXPECT_TRUE(Lineas().isEmpty());
    EXPECT_EQ(FLib->gSmCodigoEmpresa, 4) << "the identity is not touched";
    EXPECT_EQ(FLib->gStCodUsua, QStringLiteral("ANA"));
}

TEST_F(ListaErrores, GrabarLogQ2CliTrimsAndCutsTo1024)
{
    // Trimming touches only the ends, so the line break inside the third text survives, and 1500
    // characters come back as the first 1024.
    FLib->GrabarLogQ2Cli(QStringLiteral("  con blancos  "));
    const QString largo = QString(1500, QLatin1Char('x'));
    FLib->GrabarLogQ2Cli(largo);
    FLib->GrabarLogQ2Cli(QStringLiteral("lote 1\r\nlote 2"));
    EXPECT_EQ(Lineas(), (QStringList{QStringLiteral("con blancos"), largo.left(1024), QStringLiteral("lote 1\r\nlote 2")}));
}

TEST_F(ListaErrores, GrabarLogCliWritesTheCodeBetweenBoldTags)
{
    struct Caso {
        Variant Codigo;
        const char* Mensaje;
        const char* Linea;
    };
    // A code that reads as a number is written as a rounded integer: 12.6 gives 13 and the text
    // 007 gives 7, while E01 stays as it is. The message is trimmed first, so the two blanks after
    // the tag come from the separator alone.
    const Caso casos[] = {
        {Variant(12.6), "  mensaje ", "<b>13:</b>  mensaje"},
        {Variant("E01"), "texto", "<b>E01:</b>  texto"},
        {Variant("007"), "siete", "<b>7:</b>  siete"},
        {Variant(int32_t(-3)), "menos", "<b>-3:</b>  menos"},
    };
    for (const Caso& caso : casos)
        FLib->GrabarLogCli(caso.Codigo, QString::fromUtf8(caso.Mensaje));
    QStringList esperadas;
    for (const Caso& caso : casos)
        esperadas << QString::fromUtf8(caso.Linea);
    EXPECT_EQ(Lineas(), esperadas);
    EXPECT_TRUE(FLib->gBoIndErro);
}

TEST_F(ListaErrores, GrabarLogCliCutsTheWholeLine)
{
    FLib->GrabarLogCli(Variant(int32_t(1)), QString(2000, QLatin1Char('m')));
    const QStringList lineas = Lineas();
    ASSERT_EQ(lineas.size(), 1);
    // The limit covers tag and message together: the prefix takes 11 characters, which leaves room
    // for 1013 of the 2000.
    EXPECT_EQ(lineas[0].size(), 1024);
    EXPECT_TRUE(lineas[0].startsWith(QStringLiteral("<b>1:</b>  mmm")));
}

TEST_F(ListaErrores, DriverPrefixesAreRemoved)
{
    // Matching ignores case, as [phys] and DBO. show, and several tags may go from one message.
    // [ODBC SQL Server Driver] is kept, and the owner prefix is removed even inside quotes.
    const std::pair<const char*, const char*> casos[] = {
        {"[Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'dbo.X'",
         "[ODBC SQL Server Driver]Invalid object name 'X'"},
        {"Tabla DBO.GN_DLOGE", "Tabla GN_DLOGE"},
        {"[phys] [SQL Server Native Client 11.0]fallo", " fallo"},
        {"[FireDAC][Phys][ODBC][SQL Server Native Client 10.0][SQL Server Native Client 12.0]x", "x"},
        {"sin prefijos", "sin prefijos"},
    };
    for (const auto& [entrada, salida] : casos) {
        // Empties the list for each case, so that Lineas holds just the line under test.
        FLib->InicLog();
        FLib->GrabarLogQ2Cli(QString::fromUtf8(entrada));
        // The writer trims the cleaned message; a blank left beside a tag is inside it.
        EXPECT_EQ(Lineas(), QStringList{QString::fromUtf8(salida).trimmed()}) << entrada;
    }
}

TEST_F(ListaErrores, CopiarErroresAppendsThePacketRows)
{
    FLib->GrabarLogQ2Cli(QStringLiteral("previa"));
    const QString larga = QString(1300, QLatin1Char('z'));
    // Each packet row becomes one list row after those already there, with the same cut to 1024
    // characters and with inner line breaks kept.
    FLib->CopiarErrores(Paquete({QStringLiteral("uno"), QStringLiteral("dos\r\nlinea"), larga}));
    EXPECT_EQ(Lineas(), (QStringList{QStringLiteral("previa"), QStringLiteral("uno"), QStringLiteral("dos\r\nlinea"),
                                     larga.left(1024)}));
    FLib->CopiarErrores(Paquete({QStringLiteral("cuatro")}));
    EXPECT_EQ(Lineas().size(), 5) << "a second packet follows the first";
}

TEST_F(ListaErrores, CopiarErroresWithABadPacketAddsNothing)
{
    FLib->GrabarLogQ2Cli(QStringLiteral("previa"));
    // The packet breaks off inside its metadata, so it cannot be loaded at all.
    EXPECT_THROW(FLib->CopiarErrores(QStringLiteral("<DATAPACKET><METADATA>")), zafiro::core::EDatabaseError);

    // A well-formed packet without the memo field.
    zafiro::data::TClientDataSet otro;
    otro.FieldDefs().Add(QStringLiteral("OTRO"), zafiro::data::TFieldType::ftString, 10);
    otro.CreateDataSet();
    otro.Append();
    otro.FieldByName(QStringLiteral("OTRO")).SetAsString(QStringLiteral("x"));
    otro.Post();
    EXPECT_THROW(FLib->CopiarErrores(otro.XMLData()), zafiro::core::EDatabaseError);
    // Checked after both failures: neither leaves a partial row, and the earlier entry stays.
    EXPECT_EQ(Lineas(), QStringList{QStringLiteral("previa")});
}

} // namespace
