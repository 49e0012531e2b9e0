#pragma once
// Text helpers that behave as the platform's: 1-based positions, trimming of every
// character up to code 32, ASCII-only case mapping unless the name says Ansi.
#include "Variant.h"

#include <QString>
#include <initializer_list>

namespace zafiro::core {

QString Trim(const QString& s);      // removes chars <= U+0020 at both ends
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
QString UpperCase(const QString& s); // a-z only
QString LowerCase(const QString& s); // A-Z only
QString AnsiUpperCase(const QString& s); // every letter, by the locale
QString AnsiLowerCase(const QString& s);
bool SameText(const QString& a, const QString& b); // ASCII case-insensitive
int CompareText(const QString& a, const QString& b);

int Pos(const QString& pStSub, const QString& pStText);                  // 0 when absent
int PosEx(const QString& pStSub, const QString& pStText, int pInOffset); // offset 1-based
QString Copy(const QString& s, int pInIndex, int pInCount);              // index 1-based, clamps
QString StringOfChar(QChar c, int pInCount);
QString QuotedStr(const QString& s); // '...' with inner quotes doubled

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString& s, const QString& pStOld, const QString& pStNew, int pInFlags);
QString ReplaceTextAll(const QString& s, const QString& pStOld, const QString& pStNew); // all, ignoring case

QString IntToStr(int64_t v);
int StrToInt(const QString& s);                     // EConvertError
bool TryStrToInt(const QString& s, int& pInValue);
int StrToIntDef(const QString& s, int pInDefault);
int64_t StrToInt64(const QString& s);               // EConvertError
bool TryStrToInt64(const QString& s, int64_t& pValue);

// Floats in the workstation's decimal separator unless settings are given.
struct TFormatSettings;
QString FloatToStr(double v);                            // general form, 15 significant digits
QString FloatToStr(double v, const TFormatSettings& fs);
double StrToFloat(const QString& s);                     // EConvertError
double StrToFloat(const QString& s, const TFormatSettings& fs);
bool TryStrToFloat(const QString& s, double& pDoValue);
bool TryStrToFloat(const QString& s, double& pDoValue, const TFormatSettings& fs);

// Format with the platform's specifiers: %d %u %x %s %f %g %e %n %m %%, with
// index ("%1:s"), '-', width and precision ("%.3d" pads digits); EConvertError when an
// argument does not fit its specifier or is missing.
QString Format(const QString& pStFormat, std::initializer_list<Variant> pArgs);
QString Format(const QString& pStFormat, const std::vector<Variant>& pArgs);

// Files and paths.
QString ExtractFilePath(const QString& s); // folder with trailing separator
QString ExtractFileName(const QString& s);
QString ExtractFileExt(const QString& s);  // from the last dot of the name, dot included
QString ChangeFileExt(const QString& s, const QString& pStExt);
QString IncludeTrailingPathDelimiter(const QString& s);
bool FileExists(const QString& s);
bool DirectoryExists(const QString& s);
bool ForceDirectories(const QString& s);
QString ApplicationExeName(); // full path of the running executable

} // namespace zafiro::core
