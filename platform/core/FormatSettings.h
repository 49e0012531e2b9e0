#pragma once
// Workstation format settings: separators, date and time formats, month and day names.
// Taken from the system locale at first use; code may change them, and the settings
// file (section [Formato] of zafiro.ini in the settings folder) overrides the locale.
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace zafiro::core {

struct TFormatSettings {
    QChar DecimalSeparator = '.';
    QChar ThousandSeparator = ',';
    QChar DateSeparator = '/';
    QChar TimeSeparator = ':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy"); // platform letters d, m, y
    QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames; // Sunday first
    QStringList LongDayNames;
    int TwoDigitYearCenturyWindow = 50;

    static TFormatSettings FromLocale(const QLocale& pLocale);
    static TFormatSettings Invariant(); // '.' decimals, dd/mm/yyyy, Spanish names
};

// Process-wide settings used by every conversion that does not take its own.
TFormatSettings& FormatSettings();
// Re-reads the locale and the settings file; tests call it after changing either.
void ReloadFormatSettings();

} // namespace zafiro::core
