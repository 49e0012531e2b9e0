// The load's parameter-string scan and version split.
#include "host/ParametrosHost.h"

#include <gtest/gtest.h>

namespace {

struct TCasoParametros {
    const char* Texto;
    std::vector<const char*> Lista; // gSlParams afterwards
    const char* Hpv;                // gStParHpv afterwards
};

TEST(ParametrosHost, ScanAndTheAndEntry)
{
    // The first token that begins with AND, in either letter case, becomes hpv, and later ones are
    // dropped: in the second case the bare "and" vanishes while Y, = and 2 stay in the list. A
    // leading blank or an unclosed quote leaves an empty entry, so X"Y gives X, an empty entry and
    // Y.
    const TCasoParametros casos[] = {
        {"P1 P2 \"AND A.COD_CCOS = 5\"", {"P1", "P2"}, "AND A.COD_CCOS = 5"},
        {"P1 \"AND X = 1\" P2 and Y = 2", {"P1", "P2", "Y", "=", "2"}, "AND X = 1"},
        {" P1", {"", "P1"}, ""},
        {"\"P1 P2", {"", "P1", "P2"}, ""},
        {"P1", {"P1"}, ""},
        {"AND B = 2 P1", {"B", "=", "2", "P1"}, "AND"},
        {"\"and z\" \"AND w\"", {}, "and z"},
        // A quote inside an unquoted token ends it and opens a quoted one.
        {"P1\"AND Q = 3\" P2", {"P1", "P2"}, "AND Q = 3"},
        {"X\"Y", {"X", "", "Y"}, ""},
    };
    for (const TCasoParametros& c : casos) {
        // One variable serves both ways: the text goes in and the AND entry, or nothing, comes
        // back.
        QString hpv = QString::fromUtf8(c.Texto);
        // The old entry must be gone after a parse.
        QStringList lista{QStringLiteral("previa")};
        AnalizarParametros(hpv, lista);
        QStringList esperada;
        for (const char* e : c.Lista)
            esperada << QString::fromUtf8(e);
        EXPECT_EQ(lista, esperada) << c.Texto;
        EXPECT_EQ(hpv, QString::fromUtf8(c.Hpv)) << c.Texto;
    }
}

// Blank text leaves both arguments as they were, old list entry included.
TEST(ParametrosHost, BlanksOnlyAreNotParsed)
{
    for (const char* texto : {"   ", "", " \t\r\n "}) {
        QString hpv = QString::fromUtf8(texto);
        QStringList lista{QStringLiteral("previa")};
        AnalizarParametros(hpv, lista);
        EXPECT_EQ(hpv, QString::fromUtf8(texto));
        EXPECT_EQ(lista, QStringList{QStringLiteral("previa")});
    }
}

TEST(ParametrosHost, VersionSplit)
{
    // Only the first two pieces count: "a;b;c" gives a and b.
    const std::tuple<const char*, const char*, const char*> casos[] = {
        {"7.1;2023-06-21", "7.1", "2023-06-21"},
        {"7.1", "7.1", ""},
        {"7.1;", "7.1", ""},
        {"a;b;c", "a", "b"},
        {"", "", ""},
        {";2023", "", "2023"},
    };
    for (const auto& [texto, version, fecha] : casos) {
        // Filled beforehand, so that an output left unwritten fails even where an empty text is
        // expected.
        QString v = QStringLiteral("x"), f = QStringLiteral("y");
        DividirVersion(QString::fromUtf8(texto), v, f);
        EXPECT_EQ(v, QString::fromUtf8(version)) << texto;
        EXPECT_EQ(f, QString::fromUtf8(fecha)) << texto;
    }
}

} // namespace
