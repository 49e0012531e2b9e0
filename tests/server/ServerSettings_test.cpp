// The settlement's settings in servidor.ini: what is accepted, and a refusal that states
// the rule it applies.
#include "platform/core/Exceptions.h"
#include "server/ServerSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::server;

namespace {

// One line of the [Liquidacion] section, key and value, with the number it must be read as.
struct TCasoHoras {
    const char* Clave;
    const char* Valor;
    double Esperado; // below 0: refused
};

class AjustesHoras : public ::testing::TestWithParam<TCasoHoras> {};

TEST_P(AjustesHoras, SeLeenOSeRechazanConLaRegla)
{
    const TCasoHoras& c = GetParam();
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("servidor.ini"));
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Liquidacion]\n%1=%2\n").arg(QLatin1String(c.Clave), QLatin1String(c.Valor)).toUtf8());
    // Closed before loading, so that the text is flushed to disk when LoadServerSettings opens the
    // file by its path.
    f.close();
    const QString clave = QString::fromLatin1(c.Clave);
    // A negative mark can't be confused with a valid result, since accepted hours are greater than
    // 0.
    if (c.Esperado < 0) {
        try {
            LoadServerSettings(archivo);
            // Reached only if the load didn't throw; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const core::Exception& e) {
            // The limit in the message depends on the key: "24.5" for HorasTurno must be refused
            // naming 24, "200" for HorasMaximasMarca naming 168.
            const int maximo = clave == u"HorasTurno" ? 24 : 168;
            EXPECT_EQ(e.Message(), QStringLiteral("Valor no válido para [Liquidacion] %1 en %2: se espera un número de horas mayor que 0 y no mayor que %3.")
                                       .arg(clave, archivo)
                                       .arg(maximo));
        }
        return;
    }
    const TServerSettings s = LoadServerSettings(archivo);
    // Exact comparison is fine because 24, 7.5 and 12 have exact binary representations.
    EXPECT_EQ(clave == u"HorasTurno" ? s.Liquidacion.DoHorasTurnoDefecto : s.Liquidacion.DoHorasMaximasMarca, c.Esperado);
}

// The values cover zero, a negative, the inclusive limit 24, a fraction on either side of it and a
// text that isn't a number.
INSTANTIATE_TEST_SUITE_P(Casos, AjustesHoras,
                         ::testing::Values(TCasoHoras{"HorasTurno", "0", -1}, TCasoHoras{"HorasTurno", "-2", -1},
                                           TCasoHoras{"HorasTurno", "24", 24}, TCasoHoras{"HorasTurno", "24.5", -1},
                                           TCasoHoras{"HorasTurno", "7.5", 7.5}, TCasoHoras{"HorasTurno", "ocho", -1},
                                           TCasoHoras{"HorasMaximasMarca", "12", 12}, TCasoHoras{"HorasMaximasMarca", "0", -1},
                                           TCasoHoras{"HorasMaximasMarca", "200", -1}));

TEST(AjustesLiquidacion, SinArchivoValenLosValoresPorDefecto)
{
    QTemporaryDir dir;
    // The directory exists but the file doesn't: loading must not throw and must give the
    // defaults.
    const TServerSettings s = LoadServerSettings(dir.filePath(QStringLiteral("no-existe.ini")));
    EXPECT_EQ(s.Liquidacion.DoHorasTurnoDefecto, 8.0);
    EXPECT_EQ(s.Liquidacion.DoHorasMaximasMarca, 16.0);
}

} // namespace
