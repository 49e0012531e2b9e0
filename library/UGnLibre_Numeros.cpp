// Number and text formatting of the general library: rounding rules, number and date
// texts, fixed-length texts, month names, words, variant tests and ranges.
#include "library/UGnLibre.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Formatting.h"
#include "platform/core/StrUtils.h"

#include <cmath>

using zafiro::core::TDateTime;
using zafiro::core::Variant;

namespace {

// Beyond 2^63 an extended value has no fraction left, and the 64-bit truncations of
// RedondearVenez would overflow.
constexpr long double kSinFraccion = 9223372036854775808.0L;

long double Fraccion(long double pExValor)
{
    return pExValor - std::trunc(pExValor);
}

struct TMes {
    const char16_t* Nombre;
    const char16_t* Abreviatura;
};

constexpr TMes kMeses[12] = {
    {u"ENERO", u"ENE"},      {u"FEBRERO", u"FEB"},   {u"MARZO", u"MAR"},      {u"ABRIL", u"ABR"},
    {u"MAYO", u"MAY"},       {u"JUNIO", u"JUN"},     {u"JULIO", u"JUL"},      {u"AGOSTO", u"AGO"},
    {u"SEPTIEMBRE", u"SEP"}, {u"OCTUBRE", u"OCT"},   {u"NOVIEMBRE", u"NOV"},  {u"DICIEMBRE", u"DIC"},
};

} // namespace

long double TDtmGnLibre::RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez)
{
    // The power is a single-precision value on purpose: callers rely on its exact
    // results (a hundredth is 0.0099999998), not on the decimal they had in mind.
    const long double potencia = static_cast<float>(std::pow(10.0L, static_cast<long double>(pSmPotenciaDiez)));
    // Beyond single precision the power is zero or infinite and the result would be NaN.
    if (potencia == 0.0L || std::isinf(potencia))
        throw zafiro::core::Exception(
            QStringLiteral("La potencia de diez %1 está fuera de rango en la función RedondearFloat")
                .arg(pSmPotenciaDiez));
    const long double cociente = pExNumero / potencia;
    long double entero = std::trunc(cociente);
    if (Fraccion(cociente) >= 0.5L)
        entero += 1.0L;
    return entero * potencia;
}

long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo)
{
    if (pNumeroDeRedondeo == 0)
        throw zafiro::core::Exception(
            QStringLiteral("La unidad de redondeo no puede ser cero en la función RedondearValor"));
    double cociente = static_cast<double>(pNumeroARedondear / pNumeroDeRedondeo);
    const double fraccion = cociente - std::trunc(cociente);
    // Only a positive fraction moves: whole multiples and negative quotients stay put.
    if (fraccion > 0.0) {
        const double entero = std::trunc(cociente);
        switch (pTipoRedondeo) {
        case trNormal: cociente = fraccion >= 0.5 ? entero + 1.0 : entero; break;
        case trPorArriba: cociente = entero + 1.0; break;
        case trPorAbajo: cociente = entero; break;
        }
    }
    return static_cast<long double>(pNumeroDeRedondeo) * cociente;
}

long double TDtmGnLibre::RedondearVenez(long double pExNumero)
{
    if (!std::isfinite(pExNumero) || std::fabs(pExNumero) >= kSinFraccion)
        return pExNumero;
    const int64_t entero = static_cast<int64_t>(std::trunc(pExNumero));
    const long double centesimas = (pExNumero - static_cast<long double>(entero)) * 100.0L;
    // The look-ahead digit is read from the fraction held as a double, and rounded with
    // ties to even, so 12.3449 looks ahead to 4.9 → 5 and goes up to 12.35.
    const double resto = static_cast<double>(Fraccion(centesimas));
    const long double digito = std::nearbyint(static_cast<long double>(resto) * 10.0L);
    long double numero = pExNumero;
    if (digito >= 5.0L)
        numero = static_cast<long double>(entero) + (std::trunc(centesimas) + 1.0L) / 100.0L;
    const long double y = numero * 100.0L;
    return (std::trunc(y) + std::trunc(Fraccion(y) * 2.0L)) / 100.0L;
}

long double TDtmGnLibre::FormatearFloat(const QString& pStFormato, long double pExNumero)
{
    return zafiro::core::StrToFloat(zafiro::core::FormatFloat(pStFormato, static_cast<double>(pExNumero)));
}

QString TDtmGnLibre::FormatFloatDef(const QString& Format, const Variant& Value, long double Default)
{
    if (EsNumero(Value))
        return zafiro::core::FormatFloat(Format, Value.ToDouble());
    return zafiro::core::FormatFloat(Format, static_cast<double>(Default));
}

QString TDtmGnLibre::FStFormatearFlotante(long double PExValFlot)
{
    // The text travels to other programs, so it ignores the workstation's separator.
    zafiro::core::TFormatSettings fs = zafiro::core::FormatSettings();
    fs.DecimalSeparator = u'.';
    return zafiro::core::FloatToStr(static_cast<double>(PExValFlot), fs);
}

QString TDtmGnLibre::FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales)
{
    const double valor = static_cast<double>(pExNumero);
    zafiro::core::TFormatSettings fs = zafiro::core::TFormatSettings::Invariant();
    if (!std::isfinite(valor))
        return zafiro::core::FloatToStr(valor, fs);
    // The platform's mask rounds the decimal digits that the value shows (12.345 with two
    // decimals gives 12.35), halves away from zero, and drops the minus of a value that
    // rounds to zero.
    const int decimales = pSmDecimales > 0 ? pSmDecimales : 0;
    QString mascara = QStringLiteral("0");
    if (decimales > 0)
        mascara += u'.' + QString(decimales, u'0');
    const QString texto = zafiro::core::FormatFloat(mascara, valor, fs);
    if (decimales == 0)
        return texto;
    const int punto = int(texto.indexOf(u'.'));
    return texto.left(punto) + pStSeparador + texto.mid(punto + 1);
}

QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString& pStFormato)
{
    return zafiro::core::FormatDateTime(zafiro::core::LowerCase(pStFormato), pTDFecha);
}

QString TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                      QChar pChRelleno, QChar pChJustificacion)
{
    const int longitud = pSmLongitud;
    const int actual = int(pStCadena.size());
    if (actual == longitud)
        return pStCadena;
    if (actual < longitud) {
        const QString relleno(longitud - actual, pChRelleno);
        if (pChJustificacion == u'D')
            return relleno + pStCadena;
        if (pChJustificacion == u'I')
            return pStCadena + relleno;
        return QString();
    }
    const int conservar = longitud > 0 ? longitud : 0;
    if (pChTruncamiento == u'D')
        return pStCadena.left(conservar);
    if (pChTruncamiento == u'I')
        return pStCadena.right(conservar);
    return QString();
}

QString TDtmGnLibre::NombreMes(int16_t pSmMes, QChar pChTipo)
{
    if (pSmMes < 1 || pSmMes > 12)
        return QString();
    const TMes& mes = kMeses[pSmMes - 1];
    return QString::fromUtf16(pChTipo == u'C' ? mes.Nombre : mes.Abreviatura);
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase)
{
    TArrayPalabras palabras;
    QString palabra;
    for (const QChar c : pStFrase) {
        if (c == u' ') {
            if (!zafiro::core::Trim(palabra).isEmpty())
                palabras.append(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    if (!zafiro::core::Trim(palabra).isEmpty())
        palabras.append(palabra);
    return palabras;
}

bool TDtmGnLibre::EsNumero(const Variant& pVrNumero)
{
    try {
        (void)pVrNumero.ToDouble();
        return true;
    } catch (...) {
        return false;
    }
}

bool TDtmGnLibre::EsFecha(const Variant& pVrFecha)
{
    try {
        (void)pVrFecha.ToDate();
        return true;
    } catch (const zafiro::core::EVariantError&) {
        return false;
    }
}

TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq, const Variant& pVrRango2Der)
{
    using zafiro::core::VarCompare;
    const Variant& inferior = VarCompare(pVrRango1Izq, pVrRango2Izq) > 0 ? pVrRango1Izq : pVrRango2Izq;
    const Variant& superior = VarCompare(pVrRango1Der, pVrRango2Der) < 0 ? pVrRango1Der : pVrRango2Der;
    if (VarCompare(inferior, superior) <= 0)
        return TArrayVar{inferior, superior};
    return TArrayVar{Variant::Null(), Variant::Null()};
}
