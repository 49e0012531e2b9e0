/*
 * Formats a number by a picture string with up to three sections, split at semicolons, for
 * positive, negative and zero values. The chosen section is scanned once into counts, the number
 * is rounded to that many decimals as decimal text, and the section is walked again to mix digits
 * with literals. Sign handling happens at the top level, so the inner steps work on magnitudes.
 * NaN, infinities and an empty picture go to FloatToStr.
 */
#include "Formatting.h"

#include "StrUtils.h"

#include <QStringList>
#include <cmath>
#include <cstdio>

namespace zafiro::core {

namespace {

// |v| rounded to pInDecimals decimals, halves away from zero, working on the value's
// 15 significant digits (what the user typed or saw) rather than its binary expansion.
void RoundDecimal(double v, int pInDecimals, QString& pStInt, QString& pStFrac)
{
    // 1.005 prints as 1.00500000000000e+00, so the digits are 1005 followed by zeros. With two
    // decimals three digits are kept, the next is 5, and the result is "1" and "01"; the binary
    // value lies just below 1.005 and would round down.
    v = std::fabs(v);
    QString digits = QStringLiteral("0");
    int intLen = 1; // how many leading digits form the whole part
    if (v != 0.0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14e", v);
        const QString text = QString::fromLatin1(buf);
        const int ePos = int(text.indexOf(u'e'));
        digits = text.left(ePos);
        digits.remove(u'.');
        intLen = text.mid(ePos + 1).toInt() + 1;
    }
    if (intLen <= 0) {
        // Below 0.1 the leading zeros are put back: 0.05 has exponent -2, so intLen is -1, one
        // zero is prepended and the digits read as .0500.
        digits = QString(-intLen, u'0') + digits;
        intLen = 0;
    }
    const int keep = intLen + pInDecimals;
    QString kept;
    bool up = false;
    if (keep >= digits.size()) {
        kept = digits + QString(keep - int(digits.size()), u'0');
    } else {
        kept = digits.left(keep);
        up = digits[keep] >= u'5';
    }
    if (up) {
        // The carry runs leftward through nines. 9.99 to one decimal keeps "99", which turns to
        // "00" and then "100" with intLen raised to 2, giving "10" and "0". An empty kept works
        // too: 0.5 to no decimals becomes "1".
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == u'9') {
                kept[i] = u'0';
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            kept.prepend(u'1');
            ++intLen;
        }
    }
    pStInt = intLen > 0 ? kept.left(intLen) : QStringLiteral("0");
    pStFrac = kept.mid(intLen);
    while (pStInt.size() > 1 && pStInt[0] == u'0')
        pStInt.remove(0, 1);
}

// Semicolons inside quotes do not split. The quotes stay in the text because Analyse and Render
// must recognise the literals again. The list has at least one entry, so sections[0] exists.
QStringList SplitSections(const QString& f)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : f) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// What one section asks for, gathered before any digit is written, since rounding needs the number
// of decimals first.
struct Mask {
    int IntPlaceholders = 0;
    int IntZeros = 0;     // digits forced before the point, counted from the first '0'
    int FracMax = 0;
    int FracMin = 0;
    bool Thousands = false;
    bool HasPoint = false;
    bool Scientific = false;
    bool ExpPlus = false;
    int ExpDigits = 0;
};

// For "#,##0.0#" this gives four integer placeholders, one forced integer digit, at most two and
// at least one decimals, and grouping. It must recognise quotes and exponents as Render does, or
// counts and output drift apart.
Mask Analyse(const QString& f)
{
    Mask m;
    QChar quote;
    bool afterPoint = false;
    bool seenIntZero = false;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // The exponent's zeros were counted when it was found; skipping the rest keeps them from
        // being taken for mantissa digits.
        if (m.Scientific)
            continue;
        if ((c == u'E' || c == u'e') && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) {
            m.Scientific = true;
            m.ExpPlus = f[i + 1] == u'+';
            int k = i + 2;
            while (k < f.size() && f[k] == u'0') {
                ++m.ExpDigits;
                ++k;
            }
            continue;
        }
        if (c == u'.') {
            if (!afterPoint) {
                afterPoint = true;
                m.HasPoint = true;
            }
        } else if (c == u',') {
            if (!afterPoint)
                m.Thousands = true;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++m.FracMax;
                if (c == u'0')
                    m.FracMin = m.FracMax;
            } else {
                ++m.IntPlaceholders;
                if (c == u'0')
                    seenIntZero = true;
                // From the first 0 on, every placeholder forces a digit: "#0##" forces three.
                if (seenIntZero)
                    ++m.IntZeros;
            }
        }
    }
    return m;
}

QString Render(const QString& f, const Mask& m, const QString& pStInt, const QString& pStFrac,
               const QString& pStExp, const TFormatSettings& fs)
{
    QString intDigits = pStInt;
    // Without a forced digit a zero whole part disappears, so 0.5 under "#.##" starts with the
    // decimal separator.
    if (intDigits == QStringLiteral("0") && m.IntZeros == 0)
        intDigits.clear();
    if (intDigits.size() < m.IntZeros)
        intDigits = QString(m.IntZeros - int(intDigits.size()), u'0') + intDigits;
    if (m.Thousands) {
        // Working from the right keeps the remaining positions valid: for 1234567 separators go in
        // at 4 and then at 1.
        for (int k = int(intDigits.size()) - 3; k > 0; k -= 3)
            intDigits.insert(k, fs.ThousandSeparator);
    }
    QString frac = pStFrac;
    // Drops optional trailing zeros, but never below the forced count.
    while (frac.size() > m.FracMin && frac.endsWith(u'0'))
        frac.chop(1);

    QString out;
    QChar quote;
    bool afterPoint = false;
    bool intWritten = false;
    int fracIndex = 0;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if ((c == u'E' || c == u'e') && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) {
            out += c;
            // pStExp already has its sign and padding, so the mask's own sign and zeros are
            // skipped.
            out += pStExp;
            i += 1;
            while (i + 1 < f.size() && f[i + 1] == u'0')
                ++i;
            continue;
        }
        if (c == u'0' || c == u'#' || c == u',') {
            if (!afterPoint) {
                if (!intWritten && c != u',') {
                    // The whole part goes out complete at the first placeholder, so a number
                    // longer than the mask loses no digits.
                    out += intDigits;
                    intWritten = true;
                }
            } else if (c != u',') {
                if (fracIndex < frac.size())
                    out += frac[fracIndex];
                ++fracIndex;
            }
            continue;
        }
        if (c == u'.') {
            if (!afterPoint) {
                if (!intWritten) {
                    out += intDigits;
                    intWritten = true;
                }
                afterPoint = true;
                // No separator is written without decimals after it: 3 under "0.##" gives "3".
                if (!frac.isEmpty())
                    out += fs.DecimalSeparator;
            }
            continue;
        }
        out += c;
    }
    if (!intWritten && m.IntPlaceholders > 0)
        out += intDigits;
    return out;
}

QString FormatSection(const QString& f, double v, const TFormatSettings& fs)
{
    const Mask m = Analyse(f);
    QString ip, fp, ep;
    if (m.Scientific && v != 0.0) {
        const int intDigits = qMax(1, m.IntPlaceholders);
        // Scales the value so that the mantissa has as many whole digits as the mask has integer
        // placeholders: 12345 under "0.00E+00" has exponent 4 and mantissa 1.2345.
        int exp = int(std::floor(std::log10(std::fabs(v)))) - (intDigits - 1);
        double mant = std::fabs(v) / std::pow(10.0, exp);
        RoundDecimal(mant, m.FracMax, ip, fp);
        // Rounding can add a digit: 9.999 becomes "10", so the exponent goes up by one and the
        // rounding is redone on 0.9999, giving 1.00 with exponent 1.
        if (ip.size() > intDigits) {
            ++exp;
            mant = std::fabs(v) / std::pow(10.0, exp);
            RoundDecimal(mant, m.FracMax, ip, fp);
        }
        QString e = QString::number(std::abs(exp));
        if (e.size() < m.ExpDigits)
            e = QString(m.ExpDigits - int(e.size()), u'0') + e;
        ep = (exp < 0 ? QStringLiteral("-") : (m.ExpPlus ? QStringLiteral("+") : QString())) + e;
    } else {
        RoundDecimal(v, m.FracMax, ip, fp);
        // Zero has no logarithm, so its exponent is written directly as at least one 0.
        if (m.Scientific) {
            QString e(qMax(1, m.ExpDigits), u'0');
            ep = (m.ExpPlus ? QStringLiteral("+") : QString()) + e;
        }
    }
    return Render(f, m, ip, fp, ep, fs);
}

bool RoundsToZero(const QString& f, double v)
{
    const Mask m = Analyse(f);
    // A scientific mask scales to the value, so only an exact zero counts.
    if (m.Scientific)
        return v == 0.0;
    QString ip, fp;
    RoundDecimal(v, m.FracMax, ip, fp);
    return ip == QStringLiteral("0") && fp.count(u'0') == fp.size();
}

} // namespace

QString FormatFloat(const QString& f, double v, const TFormatSettings& fs)
{
    if (std::isnan(v) || std::isinf(v))
        return FloatToStr(v, fs);
    if (f.isEmpty())
        return FloatToStr(v, fs);
    const QStringList sections = SplitSections(f);
    const QString& positive = sections[0];
    // Tested before the sign, so a tiny negative that rounds away also gets the zero section.
    if (sections.size() >= 3 && !sections[2].isEmpty() && RoundsToZero(positive, v))
        return FormatSection(sections[2], 0.0, fs);
    // The negative section supplies its own sign or brackets: -5 under "0;(0)" gives "(5)".
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return FormatSection(sections[1], -v, fs);
    const QString text = FormatSection(positive, std::fabs(v), fs);
    // Prevents a minus before a plain zero: -0.004 under "0.00" gives "0.00".
    if (v < 0 && !RoundsToZero(positive, v))
        return QStringLiteral("-") + text;
    return text;
}

QString FormatFloat(const QString& f, double v)
{
    return FormatFloat(f, v, FormatSettings());
}

} // namespace zafiro::core
