#include "shell/cmdline.h"

namespace {
// Splits "-act:Daily" into key "act" and value "Daily"; false when the word is no key.
bool splitKey(const QString& word, QString* key, QString* value, bool* hasValue)
{
    if (word.size() < 2 || (word[0] != u'-' && word[0] != u'/'))
        return false;
    const qsizetype colon = word.indexOf(u':');
    const QString name = (colon < 0 ? word.mid(1) : word.mid(1, colon - 1)).toLower();
    if (name != QLatin1String("act") && name != QLatin1String("prm"))
        return false;
    *key = name;
    *hasValue = colon >= 0;
    *value = colon < 0 ? QString() : word.mid(colon + 1);
    return true;
}
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    QString key, value, next, ignored;
    bool hasValue = false, nextHasValue = false;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!splitKey(arguments[i], &key, &value, &hasValue)) {
            if (line.docPath.isEmpty())
                line.docPath = arguments[i];
            continue;
        }
        // "-act Daily": the value is the next word unless that is a key itself.
        if (!hasValue && i + 1 < arguments.size() &&
            !splitKey(arguments[i + 1], &next, &ignored, &nextHasValue))
            value = arguments[++i];
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("act")) {
            line.act = true;
            line.actName = value;
        } else {
            line.prm = value;
        }
    }
    return line;
}
