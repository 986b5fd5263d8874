#pragma once
// What went wrong while defining, parsing or answering a cube query, and where: the
// position is an offset into the MDX text (or -1), line and column count from 1.

#include <QString>

struct OlapError {
    QString message;
    int position = -1;
    int line = 0;
    int column = 0;

    void Set(const QString& text, int pos = -1)
    {
        message = text;
        position = pos;
    }
    // Turns the position into a line and a column of `text`.
    void Locate(const QString& text);
    // "MDX error at line 2, column 7: ..." when located, the message alone otherwise.
    QString Text() const;
};
