#include "shell/picturescan.h"

#include <QByteArray>
#include <QFile>

#include "model/app/appfolders.h"
#include "model/app/zorvekapp.h"
#include "model/document/docpath.h"

DocumentPictures ScanDocumentPictures(const QString& document)
{
    if (document.isEmpty())
        return {};
    // The file the run will read: a bare name in the program folder, else in the
    // working folder.
    if (theApp.m_strAppDir.isEmpty())
        theApp.m_strAppDir = ProgramFolder();
    QStringList tried;
    QFile file(FindDocument(document, &tried));
    if (!file.open(QIODevice::ReadOnly))
        return {.gui = true};
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {.gui = true};
    // Documents store the view as "<tpVW>GRID</tpVW>", the grid also when left out.
    // Any other mention of the key (another view, a form this scan does not follow)
    // counts as a picture.
    const qsizetype charts = text.count("<tpVW>CHART</tpVW>");
    return {.gui = text.count("tpVW") != 2 * (text.count("<tpVW>GRID</tpVW>") + charts),
            .charts = charts > 0};
}
