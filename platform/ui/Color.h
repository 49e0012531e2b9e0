#pragma once
// Colours as the platform keeps them: red in the lowest byte, green in the second, blue in
// the third.
#include <QColor>
#include <cstdint>

namespace zafiro::ui {

using TColor = uint32_t;

constexpr TColor RGB(int pInRed, int pInGreen, int pInBlue)
{
    return TColor(pInRed & 0xFF) | (TColor(pInGreen & 0xFF) << 8) | (TColor(pInBlue & 0xFF) << 16);
}
constexpr int GetRValue(TColor pColor) { return int(pColor & 0xFF); }
constexpr int GetGValue(TColor pColor) { return int((pColor >> 8) & 0xFF); }
constexpr int GetBValue(TColor pColor) { return int((pColor >> 16) & 0xFF); }

inline QColor ToQColor(TColor pColor)
{
    return QColor(GetRValue(pColor), GetGValue(pColor), GetBValue(pColor));
}
inline TColor FromQColor(const QColor& pColor)
{
    return RGB(pColor.red(), pColor.green(), pColor.blue());
}

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clBtnFace = RGB(240, 240, 240);
// The info-tip background and the selection highlight of a classic desktop palette.
constexpr TColor clInfoBk = RGB(255, 255, 225);
constexpr TColor clHighlight = RGB(0, 120, 215);

} // namespace zafiro::ui
