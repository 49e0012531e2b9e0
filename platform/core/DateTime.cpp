/*
 * Converts between calendar fields, Qt's date types, text and one double that counts days from 30
 * December 1899, its fraction being the time of day. Values are taken apart by SplitStamp and
 * composed by the matching sign rule, so those before day 0 survive a round trip. Now, Date and
 * Time share one replaceable clock behind a mutex. Text is read by small scanners that advance a
 * common position; the TryStrTo functions also check that nothing is left over, and the StrTo
 * functions turn their false into EConvertError.
 */
#include "DateTime.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "Formatting.h"
#include "StrUtils.h"

#include <QDateTime>
#include <cmath>
#include <mutex>

namespace zafiro::core {

namespace {

constexpr int64_t kJulianDayOfZero = 2415019; // 30 December 1899

std::mutex gClockMutex;
std::function<TDateTime()> gFnClock;

// Split into a day serial and milliseconds of the day, rounding to the millisecond.
void SplitStamp(double v, int64_t& pDays, int64_t& pMs)
{
    // The fraction counts forward from midnight even in a negative value: -1.25 gives day -1 and 6
    // h, that is 29 December 1899 06:00. Rounding the whole value before splitting turns
    // 1.999999999 into day 2 at 0:00 instead of day 1 at 24:00.
    const auto total = static_cast<int64_t>(std::llround(std::fabs(v) * MSecsPerDay));
    pDays = total / MSecsPerDayInt;
    pMs = total % MSecsPerDayInt;
    if (v < 0)
        pDays = -pDays;
}

} // namespace

bool IsLeapYear(uint16_t y)
{
    return (y % 4 == 0) && ((y % 100 != 0) || (y % 400 == 0));
}

uint16_t DaysInAMonth(uint16_t y, uint16_t m)
{
    static const uint16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

// r is written only on success. Example: 1 January 1900 gives 2.0, two days after the base date.
bool TryEncodeDate(uint16_t y, uint16_t m, uint16_t d, TDateTime& r)
{
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m))
        return false;
    r = TDateTime(double(QDate(y, m, d).toJulianDay() - kJulianDayOfZero));
    return true;
}

TDateTime EncodeDate(uint16_t y, uint16_t m, uint16_t d)
{
    TDateTime r;
    if (!TryEncodeDate(y, m, d, r))
        throw EConvertError(QStringLiteral("Argumento no válido para codificar la fecha"));
    return r;
}

bool TryEncodeTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms, TDateTime& r)
{
    if (h > 23 || n > 59 || s > 59 || ms > 999)
        return false;
    r = TDateTime((h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / MSecsPerDay);
    return true;
}

TDateTime EncodeTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms)
{
    TDateTime r;
    if (!TryEncodeTime(h, n, s, ms, r))
        throw EConvertError(QStringLiteral("Argumento no válido para codificar la hora"));
    return r;
}

TDateTime EncodeDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s, uint16_t ms)
{
    const double date = EncodeDate(y, m, d);
    const double time = EncodeTime(h, n, s, ms);
    // Before day 0 the time is subtracted, since SplitStamp reads the fraction as a magnitude: 29
    // December 1899 06:00 is -1 - 0.25 = -1.25.
    return TDateTime(date >= 0 ? date + time : date - time);
}

void DecodeDate(TDateTime v, uint16_t& y, uint16_t& m, uint16_t& d)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    const QDate date = QDate::fromJulianDay(days + kJulianDayOfZero);
    // Outside years 1 to 9999 no error is raised: the three fields become 0, a combination
    // TryEncodeDate refuses.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        y = m = d = 0;
        return;
    }
    y = uint16_t(date.year());
    m = uint16_t(date.month());
    d = uint16_t(date.day());
}

void DecodeTime(TDateTime v, uint16_t& h, uint16_t& n, uint16_t& s, uint16_t& ms)
{
    int64_t days = 0, msDay = 0;
    SplitStamp(v, days, msDay);
    h = uint16_t(msDay / 3600000);
    msDay %= 3600000;
    n = uint16_t(msDay / 60000);
    msDay %= 60000;
    s = uint16_t(msDay / 1000);
    ms = uint16_t(msDay % 1000);
}

int DayOfWeek(TDateTime v)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    // Day 0 (30 Dec 1899) was a Saturday.
    int64_t r = (days + 6) % 7;
    // The remainder keeps the sign of the dividend, so earlier days need the shift: day -8 gives
    // -2, then 5, and returns 6, a Friday. 1 is Sunday and 7 Saturday.
    if (r < 0)
        r += 7;
    return int(r) + 1;
}

TDateTime DateOf(TDateTime v)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    return TDateTime(double(days));
}

TDateTime TimeOf(TDateTime v)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    // The time comes out as a positive fraction even for values before day 0: -1.25 gives 0.25.
    return TDateTime(double(ms) / MSecsPerDay);
}

TDateTime Now()
{
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        // The substitute clock runs while the mutex is held, so it must not call Now, Date, Time
        // or SetClockForTesting: std::mutex is not recursive.
        if (gFnClock)
            return gFnClock();
    }
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

void SetClockForTesting(std::function<TDateTime()> pFnClock)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    // An empty function brings back the system clock.
    gFnClock = std::move(pFnClock);
}

QDate ToQDate(TDateTime v)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    return QDate::fromJulianDay(days + kJulianDayOfZero);
}

QDateTime ToQDateTime(TDateTime v)
{
    int64_t days = 0, ms = 0;
    SplitStamp(v, days, ms);
    return QDateTime(QDate::fromJulianDay(days + kJulianDayOfZero), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime FromQDate(const QDate& d)
{
    // An invalid date becomes 0.0, the same value as 30 December 1899; a caller that must tell
    // them apart has to test isValid first.
    if (!d.isValid())
        return TDateTime(0.0);
    return TDateTime(double(d.toJulianDay() - kJulianDayOfZero));
}

TDateTime FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return TDateTime(0.0);
    const double date = double(dt.date().toJulianDay() - kJulianDayOfZero);
    const double time = dt.time().msecsSinceStartOfDay() / MSecsPerDay;
    return TDateTime(date >= 0 ? date + time : date - time);
}

QString DateToStr(TDateTime v)
{
    return FormatDateTime(QStringLiteral("ddddd"), v);
}

QString TimeToStr(TDateTime v)
{
    return FormatDateTime(QStringLiteral("tt"), v);
}

QString DateTimeToStr(TDateTime v)
{
    return FormatDateTime(QStringLiteral("c"), v);
}

namespace {

// Reads up to pInMax digits at pos; false when none.
bool ScanNumber(const QString& s, int& pos, int pInMax, int& pInValue, int& pInDigits)
{
    pInValue = 0;
    pInDigits = 0;
    // Blanks are skipped even when no digit follows, so a failed scan can still move pos; callers
    // that go on must restore it. Digits beyond pInMax stay unread for the next scan.
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    while (pos < s.size() && pInDigits < pInMax && s[pos] >= u'0' && s[pos] <= u'9') {
        pInValue = pInValue * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++pInDigits;
    }
    return pInDigits > 0;
}

bool ScanChar(const QString& s, int& pos, QChar c)
{
    while (pos < s.size() && s[pos].isSpace() && !c.isSpace())
        ++pos;
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Order of day, month and year in the short date format: "DMY", "MDY" or "YMD".
QString DateOrder(const QString& pStFormat)
{
    QString order;
    // Each letter counts at its first appearance: "dd/MM/yyyy" gives DMY and "yyyy-MM-dd" gives
    // YMD. A format lacking one of them falls back to DMY.
    for (QChar c : pStFormat) {
        const QChar u = c.toUpper();
        if ((u == u'D' || u == u'M' || u == u'Y') && !order.contains(u))
            order.append(u);
    }
    if (order.size() != 3)
        order = QStringLiteral("DMY");
    return order;
}

bool ScanDate(const QString& s, int& pos, TDateTime& r)
{
    const TFormatSettings& fs = FormatSettings();
    const QString order = DateOrder(fs.ShortDateFormat);
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const int save = pos;
        // A missing third part is no failure: pos returns to the end of the previous number, so
        // with "/" as separator "5/3 10:30" leaves " 10:30" for ScanTime.
        if (i > 0 && !ScanChar(s, pos, fs.DateSeparator)) {
            pos = save;
            break;
        }
        if (!ScanNumber(s, pos, 4, n[i], digits[i])) {
            if (i == 0)
                return false;
            pos = save;
            break;
        }
        ++count;
    }
    // A lone number is not a date, which lets TryStrToDateTime go on to try the text as a time.
    if (count < 2)
        return false;
    int y = 0, m = 0, d = 0;
    bool yearGiven = true;
    if (count == 2) {
        // Day and month alone: the current year, in the order of the format.
        uint16_t cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        y = cy;
        yearGiven = false;
        if (order.indexOf(u'M') < order.indexOf(u'D')) {
            m = n[0];
            d = n[1];
        } else {
            d = n[0];
            m = n[1];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            switch (order[i].unicode()) {
            case u'D': d = n[i]; break;
            case u'M': m = n[i]; break;
            default:
                y = n[i];
                // Only one or two typed digits are expanded; "0024" stays year 24. With current
                // year 2024 and a window of 50 the earliest year is 1974: "74" becomes 1974, while
                // "73" gives 1973 and moves to 2073. A window of 0 keeps the current century.
                if (digits[i] <= 2) {
                    uint16_t cy, cm, cd;
                    DecodeDate(Date(), cy, cm, cd);
                    int century = cy - fs.TwoDigitYearCenturyWindow;
                    y += (century / 100) * 100;
                    if (fs.TwoDigitYearCenturyWindow > 0 && y < century)
                        y += 100;
                }
                break;
            }
        }
    }
    (void)yearGiven;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    return TryEncodeDate(uint16_t(y), uint16_t(m), uint16_t(d), r);
}

bool ScanTime(const QString& s, int& pos, TDateTime& r)
{
    const TFormatSettings& fs = FormatSettings();
    int h = 0, n = 0, sec = 0, ms = 0, digits = 0;
    if (!ScanNumber(s, pos, 2, h, digits))
        return false;
    if (!ScanChar(s, pos, fs.TimeSeparator))
        return false;
    if (!ScanNumber(s, pos, 2, n, digits))
        return false;
    const int save = pos;
    if (ScanChar(s, pos, fs.TimeSeparator)) {
        if (!ScanNumber(s, pos, 2, sec, digits))
            return false;
        const int save2 = pos;
        if (ScanChar(s, pos, fs.DecimalSeparator) || ScanChar(s, pos, u'.')) {
            if (!ScanNumber(s, pos, 3, ms, digits))
                return false;
            // The digits are a decimal fraction, padded to thousandths: ".5" becomes 500 ms and
            // ".05" becomes 50 ms.
            while (digits++ < 3)
                ms *= 10;
        } else {
            pos = save2;
        }
    } else {
        pos = save;
    }
    // Optional AM/PM marker.
    int p = pos;
    while (p < s.size() && s[p].isSpace())
        ++p;
    const QString rest = s.mid(p).toUpper();
    // A marker restricts the hour to 1 to 12. 1 PM becomes 13 and 12 PM stays 12; in the next loop
    // 12 AM becomes 0. Without a marker the hour is read on the 24-hour clock.
    for (const QString& pm : {fs.TimePMString.toUpper(), QStringLiteral("PM"), QStringLiteral("P.M.")}) {
        if (!pm.isEmpty() && rest.startsWith(pm)) {
            if (h < 1 || h > 12)
                return false;
            if (h < 12)
                h += 12;
            pos = p + int(pm.size());
            break;
        }
    }
    for (const QString& am : {fs.TimeAMString.toUpper(), QStringLiteral("AM"), QStringLiteral("A.M.")}) {
        if (!am.isEmpty() && rest.startsWith(am)) {
            if (h < 1 || h > 12)
                return false;
            if (h == 12)
                h = 0;
            pos = p + int(am.size());
            break;
        }
    }
    return TryEncodeTime(uint16_t(h), uint16_t(n), uint16_t(sec), uint16_t(ms), r);
}

bool AtEnd(const QString& s, int pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    return pos >= s.size();
}

} // namespace

bool TryStrToDate(const QString& s, TDateTime& r)
{
    int pos = 0;
    TDateTime d;
    // Scans into a local value and copies it only after the whole text was consumed, so r is
    // unchanged on failure; a date followed by a time is refused here.
    if (!ScanDate(s, pos, d) || !AtEnd(s, pos))
        return false;
    r = d;
    return true;
}

bool TryStrToTime(const QString& s, TDateTime& r)
{
    int pos = 0;
    TDateTime t;
    if (!ScanTime(s, pos, t) || !AtEnd(s, pos))
        return false;
    r = t;
    return true;
}

bool TryStrToDateTime(const QString& s, TDateTime& r)
{
    int pos = 0;
    TDateTime d, t;
    if (ScanDate(s, pos, d)) {
        if (AtEnd(s, pos)) {
            r = d;
            return true;
        }
        // Once a date was read, the rest must be a time; the text is not tried again as a time
        // alone.
        if (!ScanTime(s, pos, t) || !AtEnd(s, pos))
            return false;
        r = TDateTime(d >= 0 ? d + t : d - t);
        return true;
    }
    // ScanDate may have advanced pos before failing, so the time scan starts over. A time alone
    // yields a value on day 0.
    pos = 0;
    if (ScanTime(s, pos, t) && AtEnd(s, pos)) {
        r = t;
        return true;
    }
    return false;
}

TDateTime StrToDate(const QString& s)
{
    TDateTime r;
    if (!TryStrToDate(s, r))
        throw EConvertError(QStringLiteral("'%1' no es una fecha válida").arg(s));
    return r;
}

TDateTime StrToTime(const QString& s)
{
    TDateTime r;
    if (!TryStrToTime(s, r))
        throw EConvertError(QStringLiteral("'%1' no es una hora válida").arg(s));
    return r;
}

// Accepts a date, a time or both, as TryStrToDateTime does; the exception quotes the rejected
// text.
TDateTime StrToDateTime(const QString& s)
{
    TDateTime r;
    if (!TryStrToDateTime(s, r))
        throw EConvertError(QStringLiteral("'%1' no es una fecha y hora válida").arg(s));
    return r;
}

} // namespace zafiro::core
