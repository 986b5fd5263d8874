/*
 * Converts between the stored texts of property values and the Qt values the property bar's rows
 * edit. Colour and font texts are comma-separated fields read with CAtoi. A field that is out of
 * range or absent is clamped or given a default, and the text is never rejected. Dates and times
 * are parsed leniently but always written in one fixed form. Paths are made absolute from, or
 * relative to, the program folder held in theApp.
 */
#include "designer/propertyvalues.h"

#include <QFontInfo>
#include <QLocale>

#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"

QColor ColorOfText(const QString& text)
{
    const qsizetype first = text.indexOf(u',');
    if (first < 0) {
        // With no comma, the single number serves all three channels, each clamped to 0..255.
        const int all = CAtoi(text);
        return QColor(qBound(0, all, 255), qBound(0, all, 255), qBound(0, all, 255));
    }
    const qsizetype second = text.indexOf(u',', first + 1);
    // Red is read from the start of the whole text and green from after the first comma; with no
    // second comma, blue is 0.
    const int red = CAtoi(text);
    const int green = CAtoi(QStringView(text).mid(first + 1));
    const int blue = second < 0 ? 0 : CAtoi(QStringView(text).mid(second + 1));
    return QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
}

QString TextOfColor(const QColor& color)
{
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

QFont FontOfText(const QString& text, int* charset)
{
    int size = 10;
    int set = 1;
    QString style;
    qsizetype comma = text.indexOf(u',');
    const QString face = comma < 0 ? text : text.left(comma);
    // The test is comma > 0, not >= 0, so a text that starts with a comma gives an empty face and
    // keeps the default size, style and set. For example, "Arial,140,BI,0," gives face Arial, size
    // 140, style "BI" and set 0.
    if (comma > 0) {
        const QString rest = text.mid(comma + 1);
        size = CAtoi(rest);
        comma = rest.indexOf(u',');
        if (comma > 0) {
            const QString part = rest.mid(comma + 1);
            comma = part.indexOf(u',');
            style = comma < 0 ? part : part.left(comma);
            if (comma > 0)
                set = CAtoi(QStringView(part).mid(comma + 1));
        }
    }
    QFont font(face);
    // Sizes are stored in tenths, so 140 becomes 14 pt, and zero or a negative size becomes 0.1
    // pt.
    font.setPointSizeF(qMax(1, size) / 10.0);
    font.setBold(style.contains(u'B'));
    font.setItalic(style.contains(u'I'));
    font.setStrikeOut(style.contains(u'S'));
    font.setUnderline(style.contains(u'U'));
    if (charset)
        *charset = set;
    return font;
}

QString TextOfFont(const QFont& font, int charset)
{
    // The "-" keeps the style field non-empty. With an empty style the next comma sits at position
    // 0, and FontOfText would then skip the charset and fall back to 1.
    QString style = font.weight() >= QFont::Bold ? QStringLiteral("B") : QStringLiteral("-");
    if (font.italic())
        style += u'I';
    if (font.underline())
        style += u'U';
    if (font.strikeOut())
        style += u'S';
    return QStringLiteral("%1,%2,%3,%4,")
        .arg(font.family())
        .arg(qRound(font.pointSizeF() * 10))
        .arg(style)
        .arg(charset);
}

QString ShownFont(const QFont& font)
{
    QStringList parts{font.family(), QString::number(font.pointSizeF())};
    QStringList style;
    if (font.weight() >= QFont::Bold)
        style << QStringLiteral("Bold");
    if (font.italic())
        style << QStringLiteral("Italic");
    if (font.underline())
        style << QStringLiteral("Underline");
    if (font.strikeOut())
        style << QStringLiteral("Strikeout");
    if (!style.isEmpty())
        parts << style.join(u' ');
    return parts.join(QStringLiteral(", "));
}

QString InstalledFace(const QString& face)
{
    // QFontInfo reports the family actually matched for the request, which can differ from `face`
    // when that face is not installed.
    return QFontInfo(QFont(face)).family();
}

QDateTime DateOfText(const QString& text, bool timeOnly)
{
    const QString trimmed = text.trimmed();
    const QLocale locale;
    if (timeOnly) {
        // The fixed 24-hour forms are tried first, with seconds optional, then the locale's short
        // and long forms.
        for (const QString& format : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
            const QTime time = QTime::fromString(trimmed, format);
            if (time.isValid())
                return QDateTime(QDate(2000, 1, 1), time);
        }
        for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QTime time = locale.toTime(trimmed, format);
            if (time.isValid())
                return QDateTime(QDate(2000, 1, 1), time);
        }
        return {};
    }
    // The order is a plain ISO date, then an ISO date-time whose date is kept, then the locale
    // forms; each later step runs only while the date is still invalid.
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, Qt::ISODate).date();
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat})
        if (!date.isValid())
            date = locale.toDate(trimmed, format);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

QString TextOfDate(const QDateTime& value, bool timeOnly)
{
    if (!value.isValid())
        return {};
    // Hours are written with two digits, while the reader also accepts one digit.
    return timeOnly ? value.time().toString(QStringLiteral("HH:mm:ss"))
                    : value.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString ShownPath(const QString& stored)
{
    // Empty paths and paths with a leading '/' are kept. Any other path is appended to m_strAppDir
    // as it stands, with no separator added.
    if (stored.isEmpty() || stored.startsWith(u'/'))
        return stored;
    return theApp.m_strAppDir + stored;
}

QString StoredPath(const QString& chosen, bool folder)
{
    QString path = chosen;
    // A folder gains a trailing slash, so "/opt/app/data" becomes "/opt/app/data/".
    if (folder && !path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    const QString& program = theApp.m_strAppDir;
    // The prefix match is case-sensitive and ignores folder boundaries. With m_strAppDir
    // "/opt/app/", the path "/opt/app/data/" is stored as "data/".
    if (!program.isEmpty() && path.startsWith(program))
        path.remove(0, program.size());
    return path;
}
