/*
 * Writes a date-time as text by walking a format string from left to right and replacing each run
 * of a known letter with a date or time part. The value is split once when the writer is built,
 * and each token then reads those parts. Tokens that stand for a whole configured format run the
 * same walker again on that format, with a depth limit. An empty format is treated as "c".
 */
#include "Formatting.h"

namespace zafiro::core {

namespace {

class DateTimeWriter {
public:
    // Keeps a reference to the settings, so they must outlive the writer.
    DateTimeWriter(TDateTime v, const TFormatSettings& fs) : FValue(v), FSettings(fs)
    {
        DecodeDate(v, FYear, FMonth, FDay);
        DecodeTime(v, FHour, FMin, FSec, FMSec);
    }

    // The depth stops formats that refer to themselves, such as a short date format containing
    // "c": at depth 2 such tokens print nothing. Each nested run starts with its own empty
    // lastToken.
    QString Run(const QString& f, int depth = 0)
    {
        QString out;
        const int n = int(f.size());
        QChar lastToken;
        int i = 0;
        while (i < n) {
            const QChar c = f[i];
            const QChar u = c.toUpper();
            // Measures the run of the current letter, ignoring case, and moves i past it, so
            // "yyYY" counts as four. Code after the call sees i at the next token.
            auto count = [&]() {
                int k = i;
                while (k < n && f[k].toUpper() == u)
                    ++k;
                const int cnt = k - i;
                i = k;
                return cnt;
            };
            if (c == u'\'' || c == u'"') {
                // Quoted text is copied without its quotes; with no closing quote, the rest of the
                // format is literal.
                const int close = int(f.indexOf(c, i + 1));
                if (close < 0) {
                    out += f.mid(i + 1);
                    i = n;
                } else {
                    out += f.mid(i + 1, close - i - 1);
                    i = close + 1;
                }
                continue;
            }
            if (c == u'/') {
                out += FSettings.DateSeparator;
                ++i;
                continue;
            }
            if (c == u':') {
                out += FSettings.TimeSeparator;
                ++i;
                continue;
            }
            switch (u.unicode()) {
            case u'Y': {
                const int cnt = count();
                // For 2024, "y" and "yy" both give "24", while three or more letters give "2024".
                out += cnt <= 2 ? Pad(FYear % 100, 2) : Pad(FYear, 4);
                lastToken = u;
                break;
            }
            case u'M': {
                const int cnt = count();
                // One or two m's mean minutes when the last token was an hour. Separators and
                // literals leave lastToken alone, so at 09:05 "hh:mm" gives "09:05", while in
                // "dd/mm" the same letters give the month.
                if (lastToken == u'H' && cnt <= 2) {
                    out += cnt == 1 ? QString::number(FMin) : Pad(FMin, 2);
                } else if (cnt <= 2) {
                    out += cnt == 1 ? QString::number(FMonth) : Pad(FMonth, 2);
                } else if (FMonth >= 1) {
                    out += cnt == 3 ? Name(FSettings.ShortMonthNames, FMonth - 1) : Name(FSettings.LongMonthNames, FMonth - 1);
                }
                lastToken = u;
                break;
            }
            case u'D': {
                const int cnt = count();
                // DayOfWeek counts from 1 for Sunday, and the name lists start with Sunday at
                // index 0.
                const int dow = DayOfWeek(FValue) - 1;
                switch (cnt) {
                case 1: out += QString::number(FDay); break;
                case 2: out += Pad(FDay, 2); break;
                case 3: out += Name(FSettings.ShortDayNames, dow); break;
                case 4: out += Name(FSettings.LongDayNames, dow); break;
                // Five d's insert the short date format, six or more the long one.
                case 5: if (depth < 2) out += Run(FSettings.ShortDateFormat, depth + 1); break;
                default: if (depth < 2) out += Run(FSettings.LongDateFormat, depth + 1); break;
                }
                lastToken = u;
                break;
            }
            case u'H': {
                const int cnt = count();
                int h = FHour;
                // By now i is past the hour letters, so the search for a marker starts after this
                // token and does not stop at its own h.
                if (UsesTwelveHours(f, i)) {
                    h %= 12;
                    // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
                    if (h == 0)
                        h = 12;
                }
                out += cnt == 1 ? QString::number(h) : Pad(h, 2);
                lastToken = u;
                break;
            }
            case u'N': {
                const int cnt = count();
                out += cnt == 1 ? QString::number(FMin) : Pad(FMin, 2);
                lastToken = u;
                break;
            }
            case u'S': {
                const int cnt = count();
                out += cnt == 1 ? QString::number(FSec) : Pad(FSec, 2);
                lastToken = u;
                break;
            }
            case u'Z': {
                const int cnt = count();
                out += cnt == 1 ? QString::number(FMSec) : Pad(FMSec, 3);
                lastToken = u;
                break;
            }
            case u'T': {
                const int cnt = count();
                // A single t takes the short time format, a longer run the long one.
                if (depth < 2)
                    out += Run(cnt == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1);
                lastToken = u;
                break;
            }
            case u'C': {
                // Only one letter is consumed, so "cc" writes the value twice.
                ++i;
                if (depth < 2) {
                    out += Run(FSettings.ShortDateFormat, depth + 1);
                    // At exactly midnight the time is left out and only the date is written.
                    if (FHour || FMin || FSec || FMSec)
                        out += u' ' + Run(FSettings.LongTimeFormat, depth + 1);
                }
                lastToken = u;
                break;
            }
            case u'A': {
                // The marker's case carries over: "am/pm" gives "pm" in the afternoon and "AM/PM"
                // gives "PM". The "AMPM" form takes its text from the settings. An a that starts
                // none of these is copied as it stands. None of them touches lastToken.
                const QString rest = f.mid(i);
                if (rest.startsWith(QStringLiteral("AM/PM"), Qt::CaseInsensitive)) {
                    QString s = FHour >= 12 ? QStringLiteral("pm") : QStringLiteral("am");
                    if (rest.startsWith(QStringLiteral("AM/PM"))) s = s.toUpper();
                    else if (rest[0] == u'A') s = s.toUpper();
                    out += s;
                    i += 5;
                } else if (rest.startsWith(QStringLiteral("A/P"), Qt::CaseInsensitive)) {
                    QString s = FHour >= 12 ? QStringLiteral("p") : QStringLiteral("a");
                    if (rest[0] == u'A') s = s.toUpper();
                    out += s;
                    i += 3;
                } else if (rest.startsWith(QStringLiteral("AMPM"), Qt::CaseInsensitive)) {
                    out += FHour >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
                    i += 4;
                } else {
                    out += c;
                    ++i;
                }
                break;
            }
            default:
                out += c;
                ++i;
                break;
            }
        }
        return out;
    }

private:
    static QString Pad(int v, int w) { return QString::number(v).rightJustified(w, u'0'); }
    // Name lists can come from settings and be shorter than expected, so a missing entry gives an
    // empty string, not an out-of-range access.
    static QString Name(const QStringList& l, int i) { return (i >= 0 && i < l.size()) ? l[i] : QString(); }

    // An hour is on a 12-hour clock when an am/pm marker follows before the next hour.
    static bool UsesTwelveHours(const QString& f, int from)
    {
        bool quoted = false;
        for (int k = from; k < f.size(); ++k) {
            const QChar c = f[k];
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
                continue;
            }
            if (quoted)
                continue;
            // Each hour token answers only for the stretch up to the next one: in "hh hh am/pm"
            // the first hour is on the 24-hour clock and the second on the 12-hour clock.
            if (c.toUpper() == u'H')
                return false;
            if (c.toUpper() == u'A') {
                const QString rest = f.mid(k);
                if (rest.startsWith(QStringLiteral("AM/PM"), Qt::CaseInsensitive)
                    || rest.startsWith(QStringLiteral("A/P"), Qt::CaseInsensitive)
                    || rest.startsWith(QStringLiteral("AMPM"), Qt::CaseInsensitive))
                    return true;
            }
        }
        return false;
    }

    TDateTime FValue;
    const TFormatSettings& FSettings;
    uint16_t FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
};

} // namespace

QString FormatDateTime(const QString& f, TDateTime v, const TFormatSettings& fs)
{
    if (f.isEmpty())
        return FormatDateTime(QStringLiteral("c"), v, fs);
    return DateTimeWriter(v, fs).Run(f);
}

QString FormatDateTime(const QString& f, TDateTime v)
{
    return FormatDateTime(f, v, FormatSettings());
}

} // namespace zafiro::core
