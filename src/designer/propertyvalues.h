#pragma once
// The texts of property values and the values the property bar's rows edit: colours
// "r,g,b", fonts "face,tenths,style,charset,", dates, times and paths.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

// "r,g,b"; a text without commas gives the same number three times.
QColor ColorOfText(const QString& text);
QString TextOfColor(const QColor& color);

// Face, size in tenths of a point (10 when absent), style letters "B", "I", "S", "U"
// and the character set (1 when absent). A size below one tenth is read as one.
QFont FontOfText(const QString& text, int* charset);
// All four fields, each followed by a comma; the style starts with "B" or "-".
QString TextOfFont(const QFont& font, int charset);
// What the property bar shows of a font: "Arial, 14, Bold Italic".
QString ShownFont(const QFont& font);
// The installed face that fontconfig gives for `face`, as the page renderer picks it.
QString InstalledFace(const QString& face);

// Whether a date row's data (the property's m_dwData) asks for a time of day only.
inline bool IsTimeOnly(quintptr data)
{
    return (data & 9) == 9;
}
// Lenient: the stored forms first, then the user's locale; invalid when nothing parses.
QDateTime DateOfText(const QString& text, bool timeOnly);
// "%H:%M:%S" or "%Y-%m-%d"; the empty text for an invalid value.
QString TextOfDate(const QDateTime& value, bool timeOnly);

// A stored path as the user sees it: a relative one inside the program folder.
QString ShownPath(const QString& stored);
// A chosen path as it is stored: a folder ends with "/", and a path inside the program
// folder is kept relative to it. The case is kept.
QString StoredPath(const QString& chosen, bool folder);
