// Server facts read from the suite's settings file Version/Textos.ini.
#include "library/UGnLibre.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One content of the settings file and the number that VersionMSSQL must return for it.
struct CasoVersion {
    // Becomes the suffix of the generated test name, so it has to be unique and made of letters,
    // digits and underscores only.
    const char* Nombre;
    const char* Contenido; // nullptr: no file
    int Esperado;
};

class VersionMSSQL : public ::testing::TestWithParam<CasoVersion> {};

TEST_P(VersionMSSQL, ReadsTheVersionOr65)
{
    // Each case gets its own settings home. For a null Contenido nothing is written into it, which
    // is how the case without a file arises.
    zafiro::test::ScopedSettingsHome home;
    if (GetParam().Contenido)
        home.WriteFile(QStringLiteral("Version/Textos.ini"), QByteArray(GetParam().Contenido));
    EXPECT_EQ(TDtmGnLibre::VersionMSSQL(), GetParam().Esperado);
}

// Section and key are found whatever their letter case. A value that is not a number, an empty
// value, a missing key, a missing section and a missing file all give 65.
INSTANTIATE_TEST_SUITE_P(Casos, VersionMSSQL,
                         ::testing::Values(CasoVersion{"noventa", "[VERSION]\nMSSQL=90\n", 90},
                                           CasoVersion{"letras_de_otro_caso", "[version]\nmssql=110\n", 110},
                                           CasoVersion{"no_numero", "[VERSION]\nMSSQL=abc\n", 65},
                                           CasoVersion{"vacio", "[VERSION]\nMSSQL=\n", 65},
                                           CasoVersion{"sin_clave", "[VERSION]\nOTRA=1\n", 65},
                                           CasoVersion{"sin_seccion", "[OTRA]\nMSSQL=90\n", 65},
                                           CasoVersion{"sin_archivo", nullptr, 65}),
                         [](const auto& info) { return std::string(info.param.Nombre); });

TEST(FechaServidor, FormatsWithTheConfiguredPattern)
{
    zafiro::test::ScopedSettingsHome home;
    // In these patterns mm is the month and nn the minutes. The second pattern below turns
    // 14:07:09 on 5 March into "05.03.2024 14:07:09", with its quoted dots copied literally.
    home.WriteFile(QStringLiteral("Version/Textos.ini"), "[FormatoFechaServidor]\nFormato=yyyy-mm-dd\n");
    EXPECT_EQ(TDtmGnLibre::FechaServidor(zafiro::core::EncodeDate(2024, 3, 5)), QStringLiteral("2024-03-05"));

    // Replaces the file between two calls; the new pattern must take effect at once, so the format
    // may not be kept from the first call.
    home.WriteFile(QStringLiteral("Version/Textos.ini"), "[FormatoFechaServidor]\nFormato=dd'.'mm'.'yyyy hh:nn:ss\n");
    EXPECT_EQ(TDtmGnLibre::FechaServidor(zafiro::core::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)),
              QStringLiteral("05.03.2024 14:07:09"));
}

TEST(FechaServidor, FailsWithoutAFormat)
{
    // An empty value, a missing key, a missing section and no file at all; unlike VersionMSSQL
    // there is no default to fall back on.
    const char* contenidos[] = {"[FormatoFechaServidor]\nFormato=\n", "[FormatoFechaServidor]\n", "[OTRA]\nFormato=dd\n",
                                nullptr};
    for (const char* contenido : contenidos) {
        zafiro::test::ScopedSettingsHome home;
        if (contenido)
            home.WriteFile(QStringLiteral("Version/Textos.ini"), QByteArray(contenido));
        // A try block is used instead of EXPECT_THROW because the message is compared as well, and
        // it must be the same in all four cases.
        try {
            (void)TDtmGnLibre::FechaServidor(zafiro::core::EncodeDate(2024, 3, 5));
            ADD_FAILURE() << "no exception for " << (contenido ? contenido : "no file");
        } catch (const zafiro::core::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No se ha configurado un formato para fecha de servidor"));
        }
    }
}

} // namespace
