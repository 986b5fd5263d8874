#pragma once
// Conversions between the text forms of colours and fonts that properties hold
// ("192,192,192", "Arial,100,BI,204"), the drawing values made from them and the CSS
// text of the report page, and the display text of a database value. Font sizes are
// converted at a fixed 96 dpi so that output never depends on the screen.

#include <QColor>
#include <QFont>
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

    QFont ToQFont() const;
    // QFont knows no character set, so the caller says which one the font keeps.
    static LogFont FromQFont(const QFont& font, int charSet);
};

// Six lower-case hex digits, red first, no "#".
QString ColorToHex(const QColor& color);
QColor ParseColor(const QString& text);
LogFont ParseFont(const QString& text);
QString FontToCss(const LogFont& font);
// Size in tenths of a point, rounded up to whole points.
int LogFontPointSize(const LogFont& font);
QString FormatVariant(const QVariant& value);
// printf's "%.*f" in the "C" locale, except that exact halves round away from zero.
QString FormatFixed(double value, int decimals);
