#pragma once
// TDateTime: days since 30 December 1899; the fraction is the time of day.
// Encoding refuses impossible values with EConvertError.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace zafiro::core {

struct TFormatSettings;

// A double with its own type, so that a Variant built from it keeps the date tag.
struct TDateTime {
    double Val = 0.0;
    constexpr TDateTime() = default;
    constexpr TDateTime(double pDoValue) : Val(pDoValue) {}
    constexpr operator double() const { return Val; }
};

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr int64_t MSecsPerDayInt = 86400000;

bool IsLeapYear(uint16_t pWoYear); // Gregorian rule
uint16_t DaysInAMonth(uint16_t pWoYear, uint16_t pWoMonth);

bool TryEncodeDate(uint16_t pWoYear, uint16_t pWoMonth, uint16_t pWoDay, TDateTime& pDtResult);
TDateTime EncodeDate(uint16_t pWoYear, uint16_t pWoMonth, uint16_t pWoDay); // EConvertError
bool TryEncodeTime(uint16_t pWoHour, uint16_t pWoMin, uint16_t pWoSec, uint16_t pWoMSec, TDateTime& pDtResult);
TDateTime EncodeTime(uint16_t pWoHour, uint16_t pWoMin, uint16_t pWoSec, uint16_t pWoMSec); // EConvertError
TDateTime EncodeDateTime(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n, uint16_t s, uint16_t ms);

// Split as the platform does: the value is first rounded to the millisecond.
void DecodeDate(TDateTime pDtValue, uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
void DecodeTime(TDateTime pDtValue, uint16_t& pWoHour, uint16_t& pWoMin, uint16_t& pWoSec, uint16_t& pWoMSec);
int DayOfWeek(TDateTime pDtValue); // 1 = Sunday … 7 = Saturday
TDateTime DateOf(TDateTime pDtValue);
TDateTime TimeOf(TDateTime pDtValue);

// Clock seam: Now() reads the workstation's local clock unless a test replaced it.
TDateTime Now();
TDateTime Date();
TDateTime Time();
void SetClockForTesting(std::function<TDateTime()> pFnClock); // empty function restores the real clock

QDateTime ToQDateTime(TDateTime pDtValue);
QDate ToQDate(TDateTime pDtValue);
TDateTime FromQDateTime(const QDateTime& pValue);
TDateTime FromQDate(const QDate& pValue);

// Text conversions in the workstation's short date format (see FormatSettings.h).
QString DateToStr(TDateTime pDtValue);
QString TimeToStr(TDateTime pDtValue);
QString DateTimeToStr(TDateTime pDtValue); // time omitted when zero
bool TryStrToDate(const QString& pStText, TDateTime& pDtResult);
bool TryStrToTime(const QString& pStText, TDateTime& pDtResult);
bool TryStrToDateTime(const QString& pStText, TDateTime& pDtResult);
TDateTime StrToDate(const QString& pStText);     // EConvertError
TDateTime StrToTime(const QString& pStText);     // EConvertError
TDateTime StrToDateTime(const QString& pStText); // EConvertError

} // namespace zafiro::core
