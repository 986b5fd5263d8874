/*
 * Maps an offset in the query text to a line and column, and renders the message with that place
 * once it is known.
 */
#include "model/olap/olaperror.h"

void OlapError::Locate(const QString& text)
{
    if (position < 0)
        return;
    line = 1;
    column = 1;
    // A position past the end of the text stops at its last character.
    for (int i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

QString OlapError::Text() const
{
    if (line <= 0)
        return message;
    return QStringLiteral("MDX error at line %1, column %2: %3").arg(line).arg(column).arg(message);
}
