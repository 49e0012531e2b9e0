/*
 * Converts, compares, searches and formats text, and takes file paths apart. The Try functions do
 * the numeric parsing and report failure in their result; the throwing and defaulting forms are
 * built on them. Float overloads without settings, and Format, use the shared FormatSettings()
 * object at the moment of the call, so changing it alters the next conversion. Positions passed in
 * and returned count from 1, while the Qt calls beneath count from 0, hence the adjustments by
 * one.
 */
#include "StrUtils.h"

#include "Exceptions.h"
#include "FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zafiro::core {

QString Trim(const QString& s)
{
    int b = 0, e = int(s.size());
    while (b < e && s[b].unicode() <= 32)
        ++b;
    // The bound is b, not 0, so blank text stops with e equal to b and gives an empty result.
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    int b = 0;
    while (b < s.size() && s[b].unicode() <= 32)
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    int e = int(s.size());
    while (e > 0 && s[e - 1].unicode() <= 32)
        --e;
    return s.left(e);
}

QString UpperCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString AnsiUpperCase(const QString& s) { return s.toUpper(); }
QString AnsiLowerCase(const QString& s) { return s.toLower(); }

// Inherits the ASCII-only mapping of UpperCase: "Si" equals "SI", but "ñ" and "Ñ" differ.
bool SameText(const QString& a, const QString& b)
{
    return UpperCase(a) == UpperCase(b);
}

int CompareText(const QString& a, const QString& b)
{
    return UpperCase(a).compare(UpperCase(b));
}

int Pos(const QString& sub, const QString& s)
{
    // Qt finds an empty string at index 0, which would come out as position 1; here it counts as
    // absent. For text not found, indexOf gives -1 and the sum below gives 0.
    if (sub.isEmpty())
        return 0;
    return int(s.indexOf(sub)) + 1;
}

int PosEx(const QString& sub, const QString& s, int offset)
{
    if (sub.isEmpty() || offset < 1)
        return 0;
    // The result counts from the start of s, not from offset: searching "a" in "banana" from 3
    // starts at index 2, matches at index 3 and returns 4.
    return int(s.indexOf(sub, offset - 1)) + 1;
}

QString Copy(const QString& s, int index, int count)
{
    // Raising the index does not shorten the count, so Copy("abc", 0, 2) gives "ab".
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString StringOfChar(QChar c, int n)
{
    return n > 0 ? QString(n, c) : QString();
}

QString QuotedStr(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString StringReplace(const QString& s, const QString& oldText, const QString& newText, int flags)
{
    // An empty search text would match without moving forward, and the loop below would never end
    // with rfReplaceAll.
    if (oldText.isEmpty())
        return s;
    const bool all = flags & rfReplaceAll;
    const bool ignoreCase = flags & rfIgnoreCase;
    // Case-insensitive search on the original text: upper-casing first would shift
    // positions wherever a letter folds to two (ß -> SS).
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out;
    int from = 0;
    for (;;) {
        const int at = int(s.indexOf(oldText, from, cs));
        if (at < 0)
            break;
        out += s.mid(from, at - from);
        out += newText;
        // Continues after the matched text in the original, so inserted text is not searched again
        // and replacing "a" with "aa" ends.
        from = at + int(oldText.size());
        if (!all)
            break;
    }
    out += s.mid(from);
    return out;
}

QString ReplaceTextAll(const QString& s, const QString& o, const QString& n)
{
    return StringReplace(s, o, n, rfReplaceAll | rfIgnoreCase);
}

QString IntToStr(int64_t v) { return QString::number(v); }

// Accepts decimal, or hexadecimal after "$" or "0x": "$1F" and "0x1F" both give 31. Blank text
// leaves v untouched, but other text that fails to convert sets it to 0, so callers must check the
// result before using v.
bool TryStrToInt64(const QString& s, int64_t& v)
{
    const QString t = Trim(s);
    if (t.isEmpty())
        return false;
    bool ok = false;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    return ok;
}

bool TryStrToInt(const QString& s, int& v)
{
    // Parses in 64 bits first so the range can be tested before narrowing: 2147483648 converts
    // there but is refused here. v is written only on success.
    int64_t w = 0;
    if (!TryStrToInt64(s, w) || w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max())
        return false;
    v = int(w);
    return true;
}

int StrToInt(const QString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(s));
    return v;
}

int64_t StrToInt64(const QString& s)
{
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(s));
    return v;
}

int StrToIntDef(const QString& s, int d)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : d;
}

QString FloatToStr(double v, const TFormatSettings& fs)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    // This format yields 16 significant digits, one more than is kept; the last one decides the
    // rounding below.
    std::snprintf(buf, sizeof buf, "%.15E", v);
    // buf: [-]d.dddddddddddddddE[+-]xx — 15 significant digits after the lead.
    QString text = QString::fromLatin1(buf);
    const bool neg = text.startsWith(u'-');
    if (neg)
        text.remove(0, 1);
    const int ePos = int(text.indexOf(u'E'));
    QString digits = text.left(ePos);
    digits.remove(u'.');
    int exp = text.mid(ePos + 1).toInt();
    // Round to 15 significant digits, halves away from zero.
    if (digits.size() > 15) {
        const bool up = digits[15] >= u'5';
        digits.truncate(15);
        if (up) {
            int i = 14;
            for (; i >= 0; --i) {
                if (digits[i] == u'9') {
                    digits[i] = u'0';
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            // The carry ran through fifteen nines. Digits 9999999999999998 with exp 0 become 1 and
            // fourteen zeros with exp 1, which prints as 10.
            if (i < 0) {
                digits.prepend(u'1');
                digits.truncate(15);
                ++exp;
            }
        }
    }
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    // Returning before the sign is added makes negative zero print as "0".
    if (digits == QStringLiteral("0"))
        return QStringLiteral("0");
    QString out;
    // exp is the power of ten of the first digit and picks the layout. With '.' as separator,
    // digits "15" give "1.5E15" for exp 15, "0.00015" for exp -4, "1500" for exp 3 and "1.5" for
    // exp 0. The exponent form takes over from 15 upwards and below -5.
    if (exp >= 15 || exp < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += fs.DecimalSeparator + digits.mid(1);
        out += QStringLiteral("E") + QString::number(exp);
    } else if (exp < 0) {
        out = QStringLiteral("0") + fs.DecimalSeparator + QString(-exp - 1, u'0') + digits;
    } else if (digits.size() <= exp + 1) {
        out = digits + QString(exp + 1 - int(digits.size()), u'0');
    } else {
        out = digits.left(exp + 1) + fs.DecimalSeparator + digits.mid(exp + 1);
    }
    return neg ? QStringLiteral("-") + out : out;
}

QString FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }

bool TryStrToFloat(const QString& s, double& v, const TFormatSettings& fs)
{
    const QString t = Trim(s);
    if (t.isEmpty())
        return false;
    QByteArray ascii;
    ascii.reserve(t.size());
    int i = 0;
    const int n = int(t.size());
    auto isDigit = [&](int k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ascii.append(char(t[i++].unicode()));
    int mantissa = 0;
    while (isDigit(i)) { ascii.append(char(t[i++].unicode())); ++mantissa; }
    if (i < n && t[i] == fs.DecimalSeparator) {
        ascii.append('.');
        ++i;
        while (isDigit(i)) { ascii.append(char(t[i++].unicode())); ++mantissa; }
    }
    // Digits on either side of the separator count, so ",5" gets past this test while a lone sign
    // or separator fails.
    if (mantissa == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii.append('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ascii.append(char(t[i++].unicode()));
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ascii.append(char(t[i++].unicode()));
    }
    // Leftover characters reject the whole text, including thousands separators: "1.234,5" fails
    // when ',' is the decimal separator, because the scan stops at the dot.
    if (i != n)
        return false;
    bool ok = false;
    const double d = QString::fromLatin1(ascii).toDouble(&ok);
    // Numbers too large for a double, such as "1E999", are refused rather than returned as
    // infinity.
    if (!ok || !std::isfinite(d))
        return false;
    v = d;
    return true;
}

bool TryStrToFloat(const QString& s, double& v) { return TryStrToFloat(s, v, FormatSettings()); }

double StrToFloat(const QString& s, const TFormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(QStringLiteral("'%1' no es un valor de punto flotante válido").arg(s));
    return v;
}

double StrToFloat(const QString& s) { return StrToFloat(s, FormatSettings()); }

namespace {

[[noreturn]] void FormatError(const QString& f)
{
    throw EConvertError(QStringLiteral("Formato '%1' no válido o incompatible con el argumento").arg(f));
}

QString FixedDigits(double v, int prec, const TFormatSettings& fs, bool thousands)
{
    char buf[400];
    // The sign is left out here and put back at the end, so the grouping below counts digits only.
    std::snprintf(buf, sizeof buf, "%.*f", prec, std::fabs(v));
    QString t = QString::fromLatin1(buf);
    QString ip = t.section(u'.', 0, 0), fp = t.section(u'.', 1);
    if (thousands) {
        // Works from the right so that positions still to come stay valid: in "1234567" separators
        // go in at 4 and then at 1. Stopping above 0 avoids a leading separator.
        for (int k = int(ip.size()) - 3; k > 0; k -= 3)
            ip.insert(k, fs.ThousandSeparator);
    }
    QString out = (v < 0 ? QStringLiteral("-") : QString()) + ip;
    if (prec > 0)
        out += fs.DecimalSeparator + fp;
    return out;
}

} // namespace

// Copies literal text and expands each specifier in one pass. argIndex points at the next argument
// to use and carries over from one specifier to the next.
QString Format(const QString& f, const std::vector<Variant>& args)
{
    const TFormatSettings& fs = FormatSettings();
    QString out;
    size_t argIndex = 0;
    const int n = int(f.size());
    for (int i = 0; i < n; ++i) {
        if (f[i] != u'%') {
            out += f[i];
            continue;
        }
        ++i;
        if (i >= n)
            FormatError(f);
        if (f[i] == u'%') {
            out += u'%';
            continue;
        }
        // [index:] [-] [width] [.prec] type
        int start = i;
        auto readNum = [&](int& value) -> bool {
            if (i < n && f[i] == u'*') {
                if (argIndex >= args.size())
                    FormatError(f);
                value = args[argIndex++].ToInt();
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && f[i].isDigit()) {
                value = value * 10 + f[i].digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        // Digits are an argument index, counted from 0, only if ':' follows; otherwise i goes back
        // and the same digits are read as the width, as in "%10s". An index also moves the later
        // specifiers: "%1:s %s" uses arguments 1 and 2.
        int num = 0;
        if (readNum(num) && i < n && f[i] == u':') {
            argIndex = size_t(num);
            ++i;
        } else {
            i = start;
        }
        bool left = false;
        if (i < n && f[i] == u'-') {
            left = true;
            ++i;
        }
        // -1 means not given. A dot without digits sets precision 0, so "%.f" prints no decimals.
        int width = -1, prec = -1;
        int w = 0;
        if (readNum(w))
            width = w;
        if (i < n && f[i] == u'.') {
            ++i;
            int p = 0;
            readNum(p);
            prec = p;
        }
        if (i >= n)
            FormatError(f);
        const QChar type = f[i].toLower();
        // Also catches an explicit index beyond the end of the list.
        if (argIndex >= args.size())
            FormatError(f);
        const Variant& a = args[argIndex++];
        QString piece;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            if (!a.IsOrdinal())
                FormatError(f);
            int64_t v = a.ToInt64();
            QString digits = QString::number(v < 0 ? -v : v);
            // Precision pads the digits without counting the sign: "%.3d" turns -7 into "-007".
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - int(digits.size()), u'0') + digits;
            piece = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case u'x': {
            if (!a.IsOrdinal())
                FormatError(f);
            // The cast shows negative numbers as 64-bit two's complement, so -1 prints as sixteen
            // F's.
            QString digits = QString::number(quint64(a.ToInt64()), 16).toUpper();
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - int(digits.size()), u'0') + digits;
            piece = digits;
            break;
        }
        case u's':
            if (!(a.IsText() || a.IsEmpty()))
                FormatError(f);
            piece = a.ToString();
            // For text, precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
            if (prec >= 0 && piece.size() > prec)
                piece.truncate(prec);
            break;
        case u'f':
        case u'n':
        case u'm': {
            // Dates pass and format as their numeric value; booleans are refused explicitly.
            if (!(a.IsNumeric() || a.BaseType() == varDate) || a.BaseType() == varBoolean)
                FormatError(f);
            // 'n' and 'm' group the thousands and 'f' does not; two decimals are the default.
            piece = FixedDigits(a.ToDouble(), prec < 0 ? 2 : prec, fs, type != u'f');
            break;
        }
        case u'g':
        case u'e': {
            if (!(a.IsNumeric() || a.BaseType() == varDate) || a.BaseType() == varBoolean)
                FormatError(f);
            if (type == u'g') {
                piece = FloatToStr(a.ToDouble(), fs);
            } else {
                char buf[64];
                // Precision counts significant digits, one of which stands before the point, hence
                // the minus one: "%.3e" prints 1234.5 as 1.23E+03 with '.' as separator. The
                // default 14 gives 15 digits.
                std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 14 : qMax(0, prec - 1), a.ToDouble());
                piece = QString::fromLatin1(buf).replace(u'.', fs.DecimalSeparator);
            }
            break;
        }
        default:
            FormatError(f);
        }
        // Width only pads and never cuts: "%5s" puts three spaces before "ab", and "%-5s" puts
        // them after it.
        if (width > piece.size())
            piece = left ? piece + QString(width - int(piece.size()), u' ')
                         : QString(width - int(piece.size()), u' ') + piece;
        out += piece;
    }
    return out;
}

QString Format(const QString& f, std::initializer_list<Variant> args)
{
    return Format(f, std::vector<Variant>(args));
}

QString ExtractFilePath(const QString& s)
{
    const int i = int(s.lastIndexOf(u'/'));
    return i < 0 ? QString() : s.left(i + 1);
}

QString ExtractFileName(const QString& s)
{
    const int i = int(s.lastIndexOf(u'/'));
    // Without a slash i is -1, so the whole string is the name.
    return s.mid(i + 1);
}

QString ExtractFileExt(const QString& s)
{
    // Looks at the name alone, so a dot in a folder, as in "/a.b/c", is not taken for an
    // extension.
    const QString name = ExtractFileName(s);
    const int i = int(name.lastIndexOf(u'.'));
    return i < 0 ? QString() : name.mid(i);
}

QString ChangeFileExt(const QString& s, const QString& ext)
{
    const QString folder = ExtractFilePath(s);
    QString name = ExtractFileName(s);
    const int i = int(name.lastIndexOf(u'.'));
    if (i >= 0)
        name.truncate(i);
    // ext is appended as given and must bring its own dot: "/a/b.txt" with ".bak" gives
    // "/a/b.bak", and an empty ext removes the old one.
    return folder + name + ext;
}

QString IncludeTrailingPathDelimiter(const QString& s)
{
    return s.endsWith(u'/') ? s : s + u'/';
}

bool FileExists(const QString& s)
{
    const QFileInfo fi(s);
    return fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString& s)
{
    return QFileInfo(s).isDir();
}

bool ForceDirectories(const QString& s)
{
    if (s.isEmpty())
        return false;
    // Creates missing parent folders too, and succeeds if the folder already exists.
    return QDir().mkpath(s);
}

QString ApplicationExeName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a Qt application object, the path comes from the link Linux keeps to the running
    // program.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace zafiro::core
