/*
 * Converts fonts between the LogFont record and QFont, turning point sizes into negative pixel
 * heights at a fixed 96 dpi.
 */
#include "gui/drawvalues.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDpi = 96;
}

QFont ToQFont(const LogFont& logFont)
{
    QFont font;
    if (!logFont.lfFaceName.isEmpty())
        font.setFamily(logFont.lfFaceName);
    // A zero height keeps QFont's default size; negative and positive heights both give their
    // magnitude in pixels.
    if (logFont.lfHeight != 0)
        font.setPixelSize(std::abs(logFont.lfHeight));
    // Weight 0 means normal; any other weight is clamped to 1..1000.
    font.setWeight(logFont.lfWeight == 0 ? QFont::Normal
                                         : QFont::Weight(std::clamp(logFont.lfWeight, 1, 1000)));
    font.setItalic(logFont.lfItalic);
    font.setUnderline(logFont.lfUnderline);
    font.setStrikeOut(logFont.lfStrikeOut);
    return font;
}

LogFont FromQFont(const QFont& font, int charSet)
{
    LogFont result;
    // Pixel-sized fonts keep their size. Point-sized fonts are converted, so 12 pt becomes 12 * 96
    // / 72 = 16 and is stored as -16.
    result.lfHeight = font.pixelSize() > 0
        ? -font.pixelSize()
        : -int(std::lround(font.pointSizeF() * kDpi / 72.0));
    result.lfWeight = font.weight();
    result.lfItalic = font.italic();
    result.lfUnderline = font.underline();
    result.lfStrikeOut = font.strikeOut();
    result.lfCharSet = charSet;
    // The face name is cut to 31 characters.
    result.lfFaceName = font.family().left(31);
    return result;
}
