#include "support/logtexts.h"

#include <QFile>
#include <QRegularExpression>

#include "model/app/bautils.h"

QStringList LogTexts()
{
    QFile file(LogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\(\\d+\\) : "));
    // A text with a line break goes on in a line of its own, without a stamp.
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        texts << line.remove(stamp);
    return texts;
}
