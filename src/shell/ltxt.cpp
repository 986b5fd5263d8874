/*
 * Loads a language file into the application's text map and re-titles what is on show.
 * LoadLangFile first empties the map, then finds the file with LangFilePath, decodes it and passes
 * each line to storeLine. When asked to apply, it then redoes the translations of the program and
 * its plug-ins, shows the options again and retitles the window. InitLang does the same at
 * start-up for the stored language, without applying.
 */
#include "shell/ltxt.h"

#include <QFile>

#include "model/app/appfolders.h"
#include "model/document/textcodec.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"

namespace {
// Values are cut to this length after their "\n" escapes have become newlines.
constexpr qsizetype kMaxTextLength = 500;

QString decodeLangFile(const QByteArray& bytes)
{
    // Files are windows-1251 unless they announce UTF-8 with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return DecodeCp1251(bytes);
}

void storeLine(const QString& line)
{
    // Blank lines and lines starting with "//" are skipped.
    if (line.isEmpty() || line.startsWith(QLatin1String("//")))
        return;
    const qsizetype equals = line.indexOf(u'=');
    // A line without "=" becomes a key with an empty value. Only spaces are trimmed, so "Save  =
    // Keep" gives the key "Save" and the value "Keep".
    QString key = equals < 0 ? line : line.left(equals);
    QString value = equals < 0 ? QString() : line.mid(equals + 1);
    while (key.endsWith(u' '))
        key.chop(1);
    qsizetype lead = 0;
    while (lead < value.size() && value.at(lead) == u' ')
        ++lead;
    value = value.mid(lead).replace(QLatin1String("\\n"), QLatin1String("\n")).left(kMaxTextLength);
    // The first value of a key wins; a repeated key is reported in a message box and its new value
    // is dropped.
    if (theApp.m_mapLangText.contains(key)) {
        Ui().MessageBox(QStringLiteral("Dublicate lang key: ") + key);
        return;
    }
    theApp.m_mapLangText.insert(key, value);
}
}

QString LangFilePath(const QString& code)
{
    const QString wanted = QStringLiteral("zorvek18_") + code.toLower() + QStringLiteral(".lng");
    const QString folder = ProgramFolder();
    QStringList files = FilesNamed(folder, wanted, u"");
    // Names of another length are removed, and the sort makes the pick stable when several
    // spellings of the name match.
    files.removeIf([&](const QString& file) { return file.size() != wanted.size(); });
    files.sort(Qt::CaseInsensitive);
    return files.isEmpty() ? QString() : folder + files.first();
}

bool LoadLangFile(const QString& code, bool apply)
{
    // The map is cleared first, so a file that cannot be opened leaves it empty, the result false
    // and m_strLang unchanged.
    theApp.m_mapLangText.clear();
    const QString path = LangFilePath(code);
    // "ENG" never reads a file and leaves the map empty, so the result is false.
    if (path.isEmpty() || code == QLatin1String("ENG")) {
        theApp.m_strLang = QStringLiteral("ENG");
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = decodeLangFile(file.readAll());
            // Splitting on "\n" and chopping "\r" reads files with either line ending.
            for (QString line : text.split(u'\n')) {
                if (line.endsWith(u'\r'))
                    line.chop(1);
                storeLine(line);
            }
            theApp.m_strLang = code;
        }
    }
    if (apply) {
        // The translations are redone before the options are shown again, so the grid shows the
        // new titles.
        TranslatePropRes(-1);
        for (const IRepPlugIn* plugIn : std::as_const(theApp.m_arPlugIns))
            TranslatePropRes(plugIn->m_nIndex);
        Ui().ShowProps(&theApp.m_arOptions, 'P');
        Ui().Retitle();
    }
    return !theApp.m_mapLangText.isEmpty();
}

void InitLang()
{
    QString code = OpenSettings()->value(QStringLiteral("Language")).toString();
    if (code.isEmpty())
        code = QStringLiteral("ENG");
    // A missing setting, or a load that stored no text, falls back to English.
    if (!LoadLangFile(code, false))
        theApp.m_strLang = QStringLiteral("ENG");
}
