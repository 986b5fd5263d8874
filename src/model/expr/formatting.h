#pragma once
// Conversions between the text forms of colours and fonts that properties hold
// ("192,192,192", "Arial,100,BI,204"), the drawing values made from them and the CSS
// text of the report page, and the display text of a database value. Font sizes are
// converted at a fixed 96 dpi so that output never depends on the screen.

#include <QString>
#include <QVariant>

// A font as the text form describes it. Heights follow the old GDI convention the
// stored documents were made with: negative is the character height in pixels, 0 the
// default size; weight 0 is the default, 700 and up is bold.
struct LogFont {
    int lfHeight = 0;
    int lfWeight = 0;
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    int lfCharSet = 0;
    QString lfFaceName;
};

// Red, green and blue, 0 to 255 each.
class RgbColor {
public:
    constexpr RgbColor() = default;
    constexpr RgbColor(int red, int green, int blue) : m_red(red), m_green(green), m_blue(blue) {}
    constexpr int red() const { return m_red; }
    constexpr int green() const { return m_green; }
    constexpr int blue() const { return m_blue; }
    friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;

private:
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};

// Six lower-case hex digits, red first, no "#".
QString ColorToHex(const RgbColor& color);
RgbColor ParseColor(const QString& text);
LogFont ParseFont(const QString& text);
QString FontToCss(const LogFont& font);
// Size in tenths of a point, rounded up to whole points.
int LogFontPointSize(const LogFont& font);
QString FormatVariant(const QVariant& value);
// FormatVariant into `text`: a number's text goes into the buffer `text` has when it
// is its own, for a reader of many cells that keeps one text a column.
void FormatVariantInto(const QVariant& value, QString* text);
// printf's "%.*f" in the "C" locale, except that exact halves round away from zero.
QString FormatFixed(double value, int decimals);
