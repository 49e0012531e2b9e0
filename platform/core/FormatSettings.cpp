/*
 * Builds the shared formatting settings in layers: built-in defaults with Spanish names, then the
 * system locale, then the "Formato" section of the main settings file, each overriding the one
 * before. The first call loads them, and later calls return the same object. A value that cannot
 * be used leaves the earlier layer in place.
 */
#include "FormatSettings.h"

#include "IniFile.h"
#include "Settings.h"

#include <QRegularExpression>
#include <mutex>

namespace zafiro::core {

namespace {

// Day lists begin with Sunday, the order that the loop in FromLocale also follows.
QStringList SpanishNames(bool pBoMonths, bool pBoShort)
{
    static const QStringList kMonths = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                        "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    static const QStringList kShortMonths = {"ene", "feb", "mar", "abr", "may", "jun",
                                             "jul", "ago", "sep", "oct", "nov", "dic"};
    static const QStringList kDays = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
    static const QStringList kShortDays = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
    if (pBoMonths)
        return pBoShort ? kShortMonths : kMonths;
    return pBoShort ? kShortDays : kDays;
}

// Qt date patterns use d/M/y; the platform uses d/m/y with '/' standing for the separator.
QString PlatformDateFormat(const QString& pStQtFormat, QChar& pChSeparator)
{
    // Patterns with month or weekday names are refused; the empty result makes the caller keep its
    // current date format and separator.
    if (pStQtFormat.contains(QStringLiteral("MMM")) || pStQtFormat.contains(QStringLiteral("ddd")))
        return {};
    QString out;
    pChSeparator = QChar();
    // The first character that is neither a pattern letter nor a space becomes the separator, and
    // each such character is written as '/'. "d. M. yy" gives "dd/mm/yyyy" with '.' as separator.
    for (QChar c : pStQtFormat) {
        if (c == u'd' || c == u'y') {
            out.append(c);
        } else if (c == u'M') {
            out.append(u'm');
        } else if (c.isSpace()) {
            continue;
        } else {
            if (pChSeparator.isNull())
                pChSeparator = c;
            out.append(u'/');
        }
    }
    if (pChSeparator.isNull())
        return {};
    // Always two-digit day and month and a four-digit year in entry fields.
    out.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("dd"));
    out.replace(QRegularExpression(QStringLiteral("m+")), QStringLiteral("mm"));
    out.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return out;
}

void ApplySettingsFile(TFormatSettings& fs)
{
    // Runs last so that the file wins over the locale. The date format is taken as written,
    // without the conversion applied to locale patterns.
    const TIniFile ini(MainSettingsFile());
    const QString section = QStringLiteral("Formato");
    const QString shortDate = ini.ReadString(section, QStringLiteral("FechaCorta"), QString());
    if (!shortDate.isEmpty())
        fs.ShortDateFormat = shortDate;
    auto readChar = [&](const char* key, QChar& target) {
        // Only a value of exactly one character is accepted; a missing or longer one leaves the
        // current separator.
        const QString v = ini.ReadString(section, QString::fromLatin1(key), QString());
        if (v.size() == 1)
            target = v[0];
    };
    readChar("SeparadorFecha", fs.DateSeparator);
    readChar("SeparadorHora", fs.TimeSeparator);
    readChar("SeparadorDecimal", fs.DecimalSeparator);
    readChar("SeparadorMiles", fs.ThousandSeparator);
}

std::once_flag gOnce;
TFormatSettings gSettings;

} // namespace

TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings fs;
    fs.ShortMonthNames = SpanishNames(true, true);
    fs.LongMonthNames = SpanishNames(true, false);
    fs.ShortDayNames = SpanishNames(false, true);
    fs.LongDayNames = SpanishNames(false, false);
    return fs;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& pLocale)
{
    TFormatSettings fs = Invariant();
    // The C locale keeps the defaults untouched.
    if (pLocale.language() == QLocale::C)
        return fs;
    const QString dec = pLocale.decimalPoint();
    const QString grp = pLocale.groupSeparator();
    // The fields hold a single QChar, so a longer locale symbol is ignored.
    if (dec.size() == 1)
        fs.DecimalSeparator = dec[0];
    if (grp.size() == 1)
        fs.ThousandSeparator = grp[0];
    QChar sep;
    const QString shortDate = PlatformDateFormat(pLocale.dateFormat(QLocale::ShortFormat), sep);
    if (!shortDate.isEmpty()) {
        fs.ShortDateFormat = shortDate;
        fs.DateSeparator = sep;
    }
    const QString timeFmt = pLocale.timeFormat(QLocale::ShortFormat);
    // Takes the first character that is neither letter nor space, such as ':' in "H:mm".
    for (QChar c : timeFmt) {
        if (!c.isLetter() && !c.isSpace()) {
            fs.TimeSeparator = c;
            break;
        }
    }
    // Spanish locales keep the built-in names; others replace all four lists together.
    if (pLocale.language() != QLocale::Spanish) {
        QStringList sm, lm, sd, ld;
        for (int i = 1; i <= 12; ++i) {
            sm << pLocale.monthName(i, QLocale::ShortFormat);
            lm << pLocale.monthName(i, QLocale::LongFormat);
        }
        for (int i = 0; i < 7; ++i) {
            const int qtDay = i == 0 ? 7 : i; // Qt: Monday = 1 … Sunday = 7
            sd << pLocale.dayName(qtDay, QLocale::ShortFormat);
            ld << pLocale.dayName(qtDay, QLocale::LongFormat);
        }
        fs.ShortMonthNames = sm;
        fs.LongMonthNames = lm;
        fs.ShortDayNames = sd;
        fs.LongDayNames = ld;
    }
    return fs;
}

TFormatSettings& FormatSettings()
{
    // call_once lets several threads ask first while only one loads. Callers get a reference to
    // the shared object, so their changes affect later formatting everywhere.
    std::call_once(gOnce, [] {
        gSettings = TFormatSettings::FromLocale(QLocale::system());
        ApplySettingsFile(gSettings);
    });
    return gSettings;
}

void ReloadFormatSettings()
{
    // Uses up the one-time load first; otherwise a later first call to FormatSettings would load
    // again over the result. The object is assigned in place, so references already held see the
    // new values, and changes made in code are lost.
    FormatSettings();
    gSettings = TFormatSettings::FromLocale(QLocale::system());
    ApplySettingsFile(gSettings);
}

} // namespace zafiro::core
