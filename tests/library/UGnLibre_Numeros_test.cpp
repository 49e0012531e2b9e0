/*
 * Pins down the numeric, text, date and range helpers of TDtmGnLibre through their results alone.
 * Most tests walk a local table of cases, call one helper per row and stream the input into the
 * failure message, so a broken row can be told apart from its neighbours. Helpers that read the
 * global FormatSettings() are called again after the test changes separators or date order, and
 * the order of those statements matters: each expectation holds only for the settings in force at
 * that point. The rounding helpers disagree on halves and negatives, so their expected values
 * cannot be copied from one table to another.
 */
#include "tests/support/TestSupport.h"
#include "library/UGnLibre.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

namespace {

// Fixed workstation settings for the duration of a test: '.' decimals, dd/mm/yyyy.
class Numeros : public zafiro::test::TInvariantFormatTest {
protected:
    // googletest builds a new fixture for each test, so no test sees a library object that another
    // one has used.
    TDtmGnLibre FLib;
};

// One row: the number, the power of ten to round to, and the exact result.
struct FloatCase {
    long double Numero;
    int16_t Potencia;
    long double Esperado;
};

TEST_F(Numeros, RedondearFloatToPowersOfTen)
{
    // The results are those of dividing, adding one half and cutting toward zero. 1250 at power 2
    // gives 12.5, then 13, so 1300; -1280 gives -12.8, then -12.3, so -1200. Negatives therefore
    // do not mirror positives.
    const FloatCase cases[] = {
        {1250, 2, 1300}, {1249.9L, 2, 1200}, {-1280, 2, -1200}, {-1250, 2, -1200},
        {2.5L, 0, 3},    {2.4L, 0, 2},       {-2.7L, 0, -2},    {-2.5L, 0, -2},
        {0, 3, 0},       {1234567, 3, 1235000},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(FLib.RedondearFloat(c.Numero, c.Potencia), c.Esperado)
            << double(c.Numero) << " at " << c.Potencia;
}

TEST_F(Numeros, RedondearFloatUsesASinglePrecisionPower)
{
    // A hundredth in single precision is 0.0099999998, so 1.005 is a hair above 100.5 units.
    const long double centesima = 0.01f;
    // The quotient is slightly over 100.5, so it rounds to 101 units, and the result is 101 times
    // the single-precision hundredth, compared without tolerance.
    EXPECT_EQ(FLib.RedondearFloat(1.005L, -2), 101.0L * centesima);
    // 101 of those units make about 1.00999998, roughly 2.3e-8 below 1.01: inside this tolerance,
    // yet a different double, as the next check demands.
    EXPECT_NEAR(double(FLib.RedondearFloat(1.005L, -2)), 1.01, 1e-7);
    EXPECT_NE(double(FLib.RedondearFloat(1.005L, -2)), 1.01);
}

TEST_F(Numeros, RedondearFloatRefusesPowersBeyondSinglePrecision)
{
    // 1e38 still fits a float, and 5 divided by it rounds to 0. At the other end 1e-45 becomes the
    // smallest float above zero, so 5 is a whole number of units and comes back as 5.
    EXPECT_EQ(FLib.RedondearFloat(5, 38), 0);
    EXPECT_EQ(double(FLib.RedondearFloat(5, -45)), 5.0);
    // 39 and -46 are the first powers outside on each side: as floats, 1e39 overflows to infinity
    // and 1e-46 drops to zero. The other two lie far out, -32768 being the lowest int16_t.
    for (int16_t potencia : {int16_t(39), int16_t(-46), int16_t(400), int16_t(-32768)}) {
        try {
            FLib.RedondearFloat(5, potencia);
            ADD_FAILURE() << "power " << potencia << " accepted";
        } catch (const Exception& e) {
            // The message has to name both the method and the refused power.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("RedondearFloat"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::number(potencia))) << e.Message().toStdString();
        }
    }
}

// One number and unit with the expected result for each of the three rounding modes.
struct ValorCase {
    long double Numero;
    int32_t Unidad;
    long double Normal, Arriba, Abajo;
};

TEST_F(Numeros, RedondearValorToMultiples)
{
    // 1201 by 100 is a quotient of 12.01: nearest 12, up 13, down 12. 7.5 by 5 is 1.5, a half, so
    // nearest goes up to 10 while down gives 5.
    const ValorCase cases[] = {
        {1250, 100, 1300, 1300, 1200},
        {1201, 100, 1200, 1300, 1200},
        {1200, 100, 1200, 1200, 1200},     // a whole multiple never moves
        {-1250, 100, -1250, -1250, -1250}, // negative quotients are left alone
        {-1201, 100, -1201, -1201, -1201},
        {7.5L, 5, 10, 10, 5},
        {0, 50, 0, 0, 0},
    };
    for (const ValorCase& c : cases) {
        // As doubles, the width of every stored amount: an untouched quotient times the unit
        // may differ from the number in the last extended digits.
        EXPECT_EQ(double(FLib.RedondearValor(c.Numero, c.Unidad, trNormal)), double(c.Normal)) << double(c.Numero);
        EXPECT_EQ(double(FLib.RedondearValor(c.Numero, c.Unidad, trPorArriba)), double(c.Arriba)) << double(c.Numero);
        EXPECT_EQ(double(FLib.RedondearValor(c.Numero, c.Unidad, trPorAbajo)), double(c.Abajo)) << double(c.Numero);
    }
}

TEST_F(Numeros, RedondearValorRefusesAZeroUnit)
{
    try {
        // A zero unit has no quotient, so the call must raise an error naming the method and the
        // zero.
        FLib.RedondearValor(1250, 0, trNormal);
        ADD_FAILURE() << "unit 0 accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("RedondearValor"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cero"))) << e.Message().toStdString();
    }
}

struct VenezCase {
    long double Numero;
    double Esperado;
};

TEST_F(Numeros, RedondearVenezLooksAheadOnPositivesOnly)
{
    // Positives come out as if rounded to three decimals and then to two: 12.3449 becomes 12.345
    // and then 12.35, while 12.3444 becomes 12.344 and then 12.34. Negatives go straight to two
    // decimals, so -12.3449 gives -12.34, but the half -12.345 still moves away from zero to
    // -12.35.
    const VenezCase cases[] = {
        {12.3449L, 12.35}, {12.346L, 12.35},   {12.3444L, 12.34},  {12.345L, 12.35},
        {12.3L, 12.30},    {12, 12},           {0, 0},             {0.005L, 0.01},
        {-12.3449L, -12.34}, {-12.346L, -12.35}, {-12.345L, -12.35}, {-12.3444L, -12.34},
    };
    // The tolerance is needed because most two-decimal amounts have no exact binary form.
    for (const VenezCase& c : cases)
        EXPECT_NEAR(double(FLib.RedondearVenez(c.Numero)), c.Esperado, 1e-12) << double(c.Numero);
    // Beyond 2^63 there is no fraction left to round.
    EXPECT_EQ(FLib.RedondearVenez(1e19L), 1e19L);
}

TEST_F(Numeros, FormatearFloatRoundsThroughTheMask)
{
    // The number comes back as the mask would show it. Halves move away from zero here, so -2.5
    // gives -3, where RedondearFloat at power 0 gives -2.
    EXPECT_DOUBLE_EQ(double(FLib.FormatearFloat("0.00", 12.345L)), 12.35);
    EXPECT_DOUBLE_EQ(double(FLib.FormatearFloat("0", 2.5L)), 3.0);
    EXPECT_DOUBLE_EQ(double(FLib.FormatearFloat("0", -2.5L)), -3.0);
    EXPECT_DOUBLE_EQ(double(FLib.FormatearFloat("0.0", 1.25L)), 1.3);
    // With the separators swapped, the text written through the mask has a comma, and it must be
    // read back under the same settings to give 1.5 again.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    EXPECT_DOUBLE_EQ(double(FLib.FormatearFloat("0.00", 1.5L)), 1.5);
}

TEST_F(Numeros, FormatearFloatRefusesMasksThatAreNotPlainNumbers)
{
    // The text made by the mask has to convert back to a number. A thousands separator or a
    // literal such as kg in it makes that conversion fail.
    EXPECT_THROW(FLib.FormatearFloat("#,##0.00", 1234.5L), EConvertError);
    EXPECT_THROW(FLib.FormatearFloat("0 'kg'", 5), EConvertError);
}

TEST_F(Numeros, FormatFloatDefFallsBackOnNonNumbers)
{
    // A value that converts to a number is shown through the mask, numeric text included.
    // Otherwise the default goes through the same mask, so 9 appears as 9.00 and not as 9.
    EXPECT_EQ(FLib.FormatFloatDef("0.00", Variant(1.5), 9), "1.50");
    EXPECT_EQ(FLib.FormatFloatDef("0", Variant(int32_t(42)), 9), "42");
    EXPECT_EQ(FLib.FormatFloatDef("0.00", Variant("2.5"), 9), "2.50");
    EXPECT_EQ(FLib.FormatFloatDef("0.00", Variant("abc"), 9), "9.00");
    EXPECT_EQ(FLib.FormatFloatDef("0.00", Variant::Null(), 9), "9.00");
    EXPECT_EQ(FLib.FormatFloatDef("0.00", Variant::ArrayOf({1, 2}), -1.5L), "-1.50");
}

TEST_F(Numeros, FStFormatearFlotanteAlwaysUsesAPeriod)
{
    // The settings are set against the expected texts: a helper that followed them would write
    // 1,5.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    EXPECT_EQ(FLib.FStFormatearFlotante(1.5L), "1.5");
    EXPECT_EQ(FLib.FStFormatearFlotante(-1234.25L), "-1234.25");
    EXPECT_EQ(FLib.FStFormatearFlotante(0.1L), "0.1");
    EXPECT_EQ(FLib.FStFormatearFlotante(7), "7");
    // Large values switch to exponent form, and a third stops at 15 significant digits.
    EXPECT_EQ(FLib.FStFormatearFlotante(1e20L), "1E20");
    EXPECT_EQ(FLib.FStFormatearFlotante(1.0L / 3.0L), "0.333333333333333");
}

// Separador is placed as given, so it may be empty or longer than one character.
struct NumeroCase {
    long double Numero;
    const char* Separador;
    int16_t Decimales;
    const char* Texto;
};

TEST_F(Numeros, FormatearNumeroWithItsOwnSeparator)
{
    // An empty separator runs the digits together, 0.5 with two decimals giving 050. The minus
    // depends on the rounded value, so -0.001 shows as 0,00. A count of -1 decimals acts as 0.
    const NumeroCase cases[] = {
        {12.05L, ",", 2, "12,05"},
        {12.6L, ",", 2, "12,60"},
        {12.999L, ",", 2, "13,00"},
        {12, ",", 2, "12,00"},
        {0.5L, "", 2, "050"},
        {7, ".", 1, "7.0"},
        {1234567.891L, ",", 2, "1234567,89"}, // no thousands separators
        {12.345L, ",", 2, "12,35"},           // halves away from zero on the digits shown
        {0.001L, "--", 3, "0--001"},
        {-12.345L, ",", 2, "-12,35"},
        {-0.5L, ",", 1, "-0,5"},
        {-0.001L, ",", 2, "0,00"},            // rounds to zero: no minus
        {12.5L, ",", 0, "13"},
        {-2.5L, ",", 0, "-3"},
        {12.4L, ",", -1, "12"},
    };
    for (const NumeroCase& c : cases)
        EXPECT_EQ(FLib.FormatearNumero(c.Numero, QString::fromLatin1(c.Separador), c.Decimales), c.Texto)
            << double(c.Numero) << " with " << c.Decimales;
}

TEST_F(Numeros, FormatearNumeroIgnoresTheWorkstationSeparator)
{
    // The workstation's comma is the opposite of the period passed in, so the result shows which
    // of the two was used.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    EXPECT_EQ(FLib.FormatearNumero(1234.5L, ".", 1), "1234.5");
}

TEST_F(Numeros, FormatearFechaLowerCasesTheFormat)
{
    // Day and month below ten make zero padding visible, and the minute, 7, differs from the
    // month, 3, so mixing up MM and NN would show.
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    EXPECT_EQ(FLib.FormatearFecha(v, "DD/MM/YYYY"), "05/03/2024");
    EXPECT_EQ(FLib.FormatearFecha(v, "YYYY-MM-DD HH:NN:SS"), "2024-03-05 14:07:09");
    // A single D gives the day without a leading zero.
    EXPECT_EQ(FLib.FormatearFecha(v, "D 'DE' MMMM"), "5 de marzo"); // the literal too
    // The slash in a format stands for the configured date separator, not for itself.
    FormatSettings().DateSeparator = u'-';
    EXPECT_EQ(FLib.FormatearFecha(v, "dd/mm/yy"), "05-03-24");
}

// Truncamiento, Relleno and Justificacion are the cutting side, the fill character and the
// aligning side, in the order of the call's arguments.
struct LongitudCase {
    int16_t Longitud;
    const char* Cadena;
    char16_t Truncamiento, Relleno, Justificacion;
    const char* Texto;
};

TEST_F(Numeros, CorregirLongitudFillsAndCuts)
{
    const LongitudCase cases[] = {
        {5, "ABC", u'D', u'0', u'D', "00ABC"},
        {5, "ABC", u'D', u'0', u'I', "ABC00"},
        {5, "ABC", u'D', u'0', u'd', ""},
        {5, "ABC", u'D', u'0', u'X', ""},
        {4, "ABCDEF", u'D', u' ', u'D', "ABCD"},
        {4, "ABCDEF", u'I', u' ', u'D', "CDEF"},
        {4, "ABCDEF", u'i', u' ', u'D', ""},
        {4, "ABCDEF", u'X', u' ', u'D', ""},
        {3, "ABC", u'X', u'0', u'X', "ABC"},   // right length: letters do not matter
        {0, "ABC", u'D', u' ', u'D', ""},
        {-2, "ABC", u'I', u' ', u'D', ""},
        {3, "", u'D', u'*', u'I', "***"},
    };
    for (const LongitudCase& c : cases)
        EXPECT_EQ(FLib.CorregirLongitud(c.Longitud, QString::fromLatin1(c.Cadena), QChar(c.Truncamiento),
                                        QChar(c.Relleno), QChar(c.Justificacion)),
                  c.Texto)
            << c.Cadena << " to " << c.Longitud;
}

TEST_F(Numeros, NombreMesFullAndShort)
{
    const char* const completos[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO",
                                     "JULIO", "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    const char* const cortos[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    // Months count from 1 and the arrays from 0, hence the index mes - 1.
    for (int16_t mes = 1; mes <= 12; ++mes) {
        EXPECT_EQ(FLib.NombreMes(mes, u'C'), completos[mes - 1]);
        EXPECT_EQ(FLib.NombreMes(mes, u'A'), cortos[mes - 1]);
    }
    EXPECT_EQ(FLib.NombreMes(9, u'C'), "SEPTIEMBRE");
    // The letter is case-sensitive: lower-case c gets the short name. Months outside 1 to 12 give
    // an empty text.
    EXPECT_EQ(FLib.NombreMes(9, u'c'), "SEP");
    EXPECT_EQ(FLib.NombreMes(13, u'C'), "");
    EXPECT_EQ(FLib.NombreMes(0, u'C'), "");
    EXPECT_EQ(FLib.NombreMes(-1, u'X'), "");
}

TEST_F(Numeros, SepararPalabrasOnSpacesOnly)
{
    // Repeated, leading and trailing spaces produce no empty words.
    EXPECT_EQ(FLib.SepararPalabras("  uno   dos "), (QStringList{"uno", "dos"}));
    EXPECT_EQ(FLib.SepararPalabras(""), QStringList());
    EXPECT_EQ(FLib.SepararPalabras("     "), QStringList());
    EXPECT_EQ(FLib.SepararPalabras("a\tb c"), (QStringList{"a\tb", "c"}));
    EXPECT_EQ(FLib.SepararPalabras("\tuno dos\n"), (QStringList{"\tuno", "dos\n"})); // untrimmed
    // Split at spaces, the pieces are the two control characters, x and a tab. Pieces made only of
    // such characters are dropped, although a kept word retains its own.
    EXPECT_EQ(FLib.SepararPalabras(QString::fromUtf8("\x01\x02 x \t ")), QStringList{"x"});
    EXPECT_EQ(FLib.SepararPalabras(QString::fromUtf8("año niño")), (QStringList{"año", "niño"}));
}

// Nombre only labels the row in failure messages.
struct VariantCase {
    const char* Nombre;
    Variant Valor;
    bool Resultado;
};

TEST_F(Numeros, EsNumeroByConversionToDouble)
{
    // What counts is whether the value converts to a double, not its stored type: booleans and
    // dates pass, while null, arrays and bytes do not.
    const VariantCase cases[] = {
        {"double", Variant(1.5), true},
        {"int", Variant(int32_t(7)), true},
        {"smallint", Variant(int16_t(-3)), true},
        {"boolean", Variant(true), true},
        {"fecha", Variant(EncodeDate(2024, 1, 1)), true},
        {"empty", Variant(), true}, // Empty converts to 0
        {"texto numerico", Variant("12.5"), true},
        {"texto con espacios", Variant(" 42 "), true},
        {"texto con coma", Variant("12,5"), false},
        {"texto", Variant("abc"), false},
        {"texto vacio", Variant(""), false},
        {"null", Variant::Null(), false},
        {"matriz", Variant::ArrayOf({1, 2}), false},
        {"bytes", Variant::Bytes("ab"), false},
    };
    for (const VariantCase& c : cases)
        EXPECT_EQ(FLib.EsNumero(c.Valor), c.Resultado) << c.Nombre;
    // Numeric text is read with the current decimal separator, so the answers for the two texts
    // swap.
    FormatSettings().DecimalSeparator = u',';
    EXPECT_TRUE(FLib.EsNumero(Variant("12,5")));
    EXPECT_FALSE(FLib.EsNumero(Variant("12.5")));
}

TEST_F(Numeros, EsFechaByConversionToDate)
{
    // A double passes because a date is itself a day count with a fraction. 31/02/2024 has the
    // right shape but no such day exists.
    const VariantCase cases[] = {
        {"fecha", Variant(EncodeDate(2024, 1, 1)), true},
        {"double", Variant(45000.25), true},
        {"texto fecha", Variant("05/03/2024"), true},
        {"texto fecha y hora", Variant("05/03/2024 10:30"), true},
        {"texto imposible", Variant("31/02/2024"), false},
        {"texto", Variant("abc"), false},
        {"null", Variant::Null(), false},
        {"matriz", Variant::ArrayOf({1}), false},
    };
    for (const VariantCase& c : cases)
        EXPECT_EQ(FLib.EsFecha(c.Valor), c.Resultado) << c.Nombre;
    // The order of day and month comes from the short date format: 29/02/2024 now asks for month
    // 29.
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    EXPECT_TRUE(FLib.EsFecha(Variant("02/29/2024")));
    EXPECT_FALSE(FLib.EsFecha(Variant("29/02/2024")));
}

TEST_F(Numeros, IntersecRangNumOfNumbersDatesAndTexts)
{
    // The result is the higher of the lower bounds and the lower of the upper ones: 1 to 10 with 5
    // to 20 gives 5 to 10.
    TArrayVar r = FLib.IntersecRangNum(1, 10, 5, 20);
    EXPECT_EQ(r[0].ToInt(), 5);
    EXPECT_EQ(r[1].ToInt(), 10);

    // Ranges that do not meet give null in both positions, not a reversed pair.
    r = FLib.IntersecRangNum(1, 4, 5, 20);
    EXPECT_TRUE(r[0].IsNull());
    EXPECT_TRUE(r[1].IsNull());

    // Bounds are inclusive, so ranges that touch at 5 give 5 to 5.
    r = FLib.IntersecRangNum(1, 5, 5, 20);
    EXPECT_EQ(r[0].ToInt(), 5);
    EXPECT_EQ(r[1].ToInt(), 5);

    // On equal bounds the second range's value is taken (here it carries another tag).
    r = FLib.IntersecRangNum(Variant(int32_t(5)), Variant(int32_t(20)), Variant(5.0), Variant(20.0));
    EXPECT_EQ(r[0].VarType(), varDouble);
    EXPECT_EQ(r[1].VarType(), varDouble);

    // Date bounds must come back as dates and not as plain doubles.
    r = FLib.IntersecRangNum(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31), EncodeDate(2024, 1, 15),
                             EncodeDate(2024, 2, 15));
    EXPECT_EQ(r[0].VarType(), varDate);
    EXPECT_EQ(double(r[0].ToDate()), double(EncodeDate(2024, 1, 15)));
    EXPECT_EQ(double(r[1].ToDate()), double(EncodeDate(2024, 1, 31)));

    // Texts are compared as texts, with the same rule for the bounds.
    r = FLib.IntersecRangNum("b", "m", "d", "z");
    EXPECT_EQ(r[0].ToString(), "d");
    EXPECT_EQ(r[1].ToString(), "m");
}

} // namespace
