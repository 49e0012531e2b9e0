// The library's exports: exactly the nine, and the getServer texts in both forms.
#include "platform/core/WideString.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Both the symbol listing and dlopen use this path, so the tests examine the built library itself
// and not code linked into the test program.
QString Biblioteca()
{
    return zafiro::test::BinaryDir() + QStringLiteral("/lib/libZNmCtpli.so");
}

TEST(Exportaciones, OnlyTheNineEntryPoints)
{
    QProcess nm;
    // -D reads the dynamic symbol table and --defined-only drops the imports, which leaves what
    // the library offers to its callers.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), Biblioteca()});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> simbolos;
    for (const QByteArray& linea : nm.readAllStandardOutput().split('\n')) {
        // A defined symbol prints as address, type and name, so "0000000000001a20 T ZOpLoadDll"
        // gives three parts and the third is kept. The empty piece after the last newline gives
        // one part and is dropped.
        const QList<QByteArray> partes = linea.simplified().split(' ');
        if (partes.size() == 3)
            simbolos.insert(QString::fromLatin1(partes[2]));
    }
    const QSet<QString> esperados{QStringLiteral("ZOpLoadDll"),       QStringLiteral("ZOpLoadDllW"),       QStringLiteral("ZOpUnLoadDll"),
                                  QStringLiteral("getServerGuidNet"), QStringLiteral("getServerNameNet"),  QStringLiteral("getServerPublicT"),
                                  QStringLiteral("getServerGuidNetW"), QStringLiteral("getServerNameNetW"), QStringLiteral("getServerPublicTW")};
    // Set equality fails both for a missing export and for an extra one, so a new entry point has
    // to be added to the list above.
    EXPECT_EQ(simbolos, esperados);
}

class GetServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the functions at once, so an unresolved one fails here and not halfway
        // through a test; RTLD_LOCAL keeps the library's symbols out of later lookups.
        FModulo = dlopen(Biblioteca().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(FModulo, nullptr) << dlerror();
    }
    template <typename T>
    T Funcion(const char* pNombre)
    {
        // dlsym gives null for an unknown name, and the cast cannot check the signature: T must
        // match the exported function.
        return reinterpret_cast<T>(dlsym(FModulo, pNombre));
    }
    void* FModulo = nullptr;
};

// The plain form fills in a string that the caller frees with ZfSysFreeString; the W form hands
// out a pointer that the test does not free.
TEST_F(GetServerTest, BothFormsGiveTheBridgeIdentityAndWPointersAreStable)
{
    using TPlano = void (*)(TWideString*);
    using TW = void (*)(const char16_t**);
    const std::tuple<const char*, const char*, QString> casos[] = {
        {"getServerGuidNet", "getServerGuidNetW", QStringLiteral("{F077D7E5-DCC7-4630-9814-E6119B7AF5CC}")},
        {"getServerNameNet", "getServerNameNetW", QStringLiteral("ZNmCtpliBD.ZNmCtpli")},
        {"getServerPublicT", "getServerPublicTW", QString()},
    };
    for (const auto& [plano, w, esperado] : casos) {
        auto fPlano = Funcion<TPlano>(plano);
        auto fW = Funcion<TW>(w);
        ASSERT_TRUE(fPlano && fW) << plano;
        const char16_t* primera = nullptr;
        const char16_t* segunda = nullptr;
        fW(&primera);
        fW(&segunda);
        ASSERT_NE(primera, nullptr);
        // Compares addresses, not text: both calls must hand out the same storage.
        EXPECT_EQ(primera, segunda) << w;
        TWideString texto = nullptr;
        fPlano(&texto);
        ASSERT_NE(texto, nullptr);
        EXPECT_EQ(zafiro::core::FromWideString(texto), QString::fromUtf16(primera)) << plano;
        // The length counts UTF-16 units without the terminator, which the next check finds just
        // past them.
        EXPECT_EQ(ZfSysStringLen(texto), uint32_t(QString::fromUtf16(primera).size()));
        EXPECT_EQ(texto[ZfSysStringLen(texto)], u'\0');
        ZfSysFreeString(texto);
        // The third pair has no fixed text to compare, so only its shape is checked: 16 lower-case
        // hexadecimal digits.
        if (!esperado.isEmpty())
            EXPECT_EQ(QString::fromUtf16(primera), esperado);
        else
            EXPECT_TRUE(QString::fromUtf16(primera).contains(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))));
    }
    // A null output pointer is ignored.
    Funcion<TW>("getServerNameNetW")(nullptr);
    Funcion<TPlano>("getServerNameNet")(nullptr);
}

TEST(WideString, LayoutAndEdges)
{
    TWideString s = zafiro::core::ToWideString(QStringLiteral("Año"));
    uint32_t bytes = 0;
    // The length in bytes sits in the four bytes before the text. "Año" has 3 units of 2 bytes, so
    // 6, with the terminator left out.
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(s[3], u'\0');
    EXPECT_EQ(zafiro::core::FromWideString(s), QStringLiteral("Año"));
    ZfSysFreeString(s);
    EXPECT_EQ(zafiro::core::FromWideString(nullptr), QString());
    EXPECT_EQ(ZfSysStringLen(nullptr), 0u);
    ZfSysFreeString(nullptr);
    // The test leaves open whether this yields null or an empty string; the length and free calls
    // must accept either.
    TWideString vacia = ZfSysAllocString(nullptr);
    EXPECT_EQ(ZfSysStringLen(vacia), 0u);
    ZfSysFreeString(vacia);
    // Inner nulls survive: the length travels with the text.
    const char16_t conNulo[] = {u'a', u'\0', u'b'};
    // The explicit 3 is what keeps the 'b': a scan for the terminator would stop after one unit.
    TWideString n = ZfSysAllocStringLen(conNulo, 3);
    EXPECT_EQ(zafiro::core::FromWideString(n).size(), 3);
    ZfSysFreeString(n);
}

} // namespace
