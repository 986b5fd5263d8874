#pragma once
// Colours and fonts of the text forms (model/expr/formatting.h) as Qt draws them;
// fonts at 96 dpi.

#include <QColor>
#include <QFont>

#include "model/expr/formatting.h"

inline QColor ToQColor(const RgbColor& color)
{
    return QColor(color.red(), color.green(), color.blue());
}

QFont ToQFont(const LogFont& font);
// QFont knows no character set, so the caller says which one the font keeps.
LogFont FromQFont(const QFont& font, int charSet);
