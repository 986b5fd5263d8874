/*
 * Finds help to open. The first choice is the language's help file in the program folder, then the
 * default file. Failing those, it looks for a README with the designer section, walking upward
 * from the program folder until cdUp fails. An empty program folder gives an empty URL at once.
 */
#include "designer/helpfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "model/app/zorvekapp.h"

namespace {
const char kSection[] = "## The designer window";
const char kAnchor[] = "the-designer-window";
}

QString HelpFilePath()
{
    const QString local = theApp.m_strAppDir + QStringLiteral("Zorvek18_%1.chm").arg(theApp.m_strLang);
    // ENG always takes the default file, as does any language whose own file is missing.
    if (theApp.m_strLang != QLatin1String("ENG") && QFileInfo::exists(local))
        return local;
    return theApp.m_strAppDir + QStringLiteral("Zorvek18.chm");
}

QUrl DesignerReadme()
{
    for (QDir folder(theApp.m_strAppDir); !theApp.m_strAppDir.isEmpty();) {
        QFile readme(folder.filePath(QStringLiteral("README.md")));
        // Another project's README higher up has no such section.
        if (readme.open(QIODevice::ReadOnly) && readme.readAll().contains(kSection)) {
            QUrl url = QUrl::fromLocalFile(readme.fileName());
            url.setFragment(QString::fromLatin1(kAnchor));
            return url;
        }
        if (!folder.cdUp())
            break;
    }
    return {};
}
