// The stored text of a date-time: the one form every backend gets, written and read back.
#include "platform/core/DateTime.h"
#include "platform/dac/DacValues.h"

#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

struct TCasoTexto {
    const char* Nombre;
    core::TDateTime Valor;
    const char* Texto;
};

TEST(DacValues, DateTimeTextIsTheStoredFormAndReadsBack)
{
    const TCasoTexto casos[] = {
        {"Marca", core::EncodeDateTime(2024, 3, 5, 7, 30, 0, 0), "2024-03-05 07:30:00.000"},
        {"Milisegundos", core::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), "2024-12-31 23:59:59.999"},
        {"Origen", core::TDateTime(0.0), "1899-12-30 00:00:00.000"},
        // Before the origin the time of day is a positive fraction behind a negative day.
        {"AntesDelOrigen", core::TDateTime(-1.25), "1899-12-29 06:00:00.000"},
        {"PrimerAnio", core::EncodeDateTime(1, 1, 1, 0, 0, 0, 0), "0001-01-01 00:00:00.000"},
        {"UltimoAnio", core::EncodeDateTime(9999, 12, 31, 12, 0, 0, 5), "9999-12-31 12:00:00.005"},
        // Rounded to the millisecond, carrying into the next day.
        {"Redondeo", core::TDateTime(core::EncodeDate(2024, 2, 29).Val + 0.9999999999), "2024-03-01 00:00:00.000"},
    };
    for (const TCasoTexto& c : casos) {
        const QString texto = dac::DateTimeText(c.Valor);
        EXPECT_EQ(texto.toStdString(), c.Texto) << c.Nombre;
        EXPECT_EQ(texto, core::ToQDateTime(c.Valor).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) << c.Nombre;
        core::TDateTime leido;
        ASSERT_TRUE(dac::ParseDateTimeText(texto, leido)) << c.Nombre;
        EXPECT_EQ(dac::DateTimeText(leido), texto) << c.Nombre;
    }
}

} // namespace
} // namespace zafiro::test
