#include "xlschange.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cellnumber.h"
#include "gridsheet.h"
#include "model/app/appfolders.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfosheet.h"
#include "namebeside.h"
#include "output/redirector.h"
#include "output/windowservices.h"

namespace {

// Debian's interpreter: the one that has the suite's bridge module.
const char* const kPython = "/usr/bin/python3";
const char* const kSuite = "LibreOffice Calc";

enum HelperExit { Changed = 0, Failed = 2, SuiteMissing = 3 };

struct Mapping {
    QString letters;
    int grid;
};

void box(const QString& text)
{
    Ui().MessageBox(text, UiServices::Ok);
}

QString suiteError(const QString& message, const QString& description)
{
    return QString::asprintf("%s error:\nError       : %08lX\nErrorMessage: %s\nDescription : %s\nSource      : %s\n",
                             kSuite, 0x80004005UL, message.toUtf8().constData(), description.toUtf8().constData(),
                             kSuite);
}

// What the helper needs: the workbook, where to save the changed copy, the key and
// entry columns, and the grid's keys and values (texts and the numbers they show).
QByteArray makeJob(const QString& workbook, const QString& output, const QTemporaryDir& work, const QString& key,
                   int mode, const QList<Mapping>& mappings, CView* view)
{
    QJsonArray letters;
    for (const Mapping& m : mappings)
        letters.append(m.letters);
    QJsonArray rows;
    const int count = GV_getRowCount(view);
    for (int g = 1; g < count; ++g) {
        QJsonArray row{GV_getRowCol(view, g, 0)};
        for (const Mapping& m : mappings) {
            const QString text = GV_getRowCol(view, g, m.grid);
            row.append(QJsonArray{text, CellNumber(text)});
        }
        rows.append(row);
    }
    const QJsonObject job{{"workbook", workbook},
                          {"copy", work.filePath(QStringLiteral("book.") + QFileInfo(workbook).suffix())},
                          {"output", output},
                          {"profile", QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString()},
                          {"key", key},
                          {"mode", mode},
                          {"columns", letters},
                          {"rows", rows}};
    return QJsonDocument(job).toJson(QJsonDocument::Compact);
}

// The helper and everything it starts form a process group of their own; whatever of
// it is left when the helper ends (or is ended at the time limit) ends with it.
class HelperRun {
public:
    ~HelperRun() { endGroup(); }

    bool Start(const QString& jobFile)
    {
        m_process.setProgram(QString::fromLatin1(kPython));
        m_process.setArguments({ProgramFolder() + QStringLiteral("zvkxlschange.py"), jobFile});
        m_process.setStandardInputFile(QProcess::nullDevice());
        // Nobody reads its errors: they must not fill a pipe and stop it.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start();
        if (!m_process.waitForStarted(-1))
            return false;
        m_group = m_process.processId();
        return true;
    }

    // Hands each line the helper writes to `onLine` until it ends or the time passes.
    template <typename OnLine>
    bool Wait(int timeLimitMs, OnLine onLine)
    {
        QDeadlineTimer deadline(timeLimitMs);
        auto deliver = [&] {
            while (m_process.canReadLine())
                onLine(m_process.readLine());
        };
        while (m_process.state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                endGroup();
                return false;
            }
            m_process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 200)));
            deliver();
        }
        deliver();
        if (m_process.bytesAvailable() > 0)
            onLine(m_process.readAll());
        endGroup();
        return true;
    }

    int ExitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

private:
    void endGroup()
    {
        if (m_group > 0)
            ::kill(pid_t(-m_group), SIGKILL);
        m_group = 0;
        m_process.waitForFinished(-1);
    }

    QProcess m_process;
    qint64 m_group = 0;
};

}  // namespace

bool ChangeXlsFile(CBInfoAct& act)
{
    QString path = GetPropS(QStringLiteral("FN"), &act.m_arProps);
    path.replace(u'\\', u'/');
    const int mode = CAtoi(GetPropS(QStringLiteral("bEM"), &act.m_arProps));
    if (!path.isEmpty() && !path.startsWith(u'/'))
        path.prepend(theApp.m_strAppDir);

    CBInfoSheet* sheet = SheetOfNumber(GetPropS(QStringLiteral("SN"), &act.m_arProps));
    if (!sheet || path.isEmpty() || !QFileInfo(path).isFile()) {
        box(QStringLiteral("Incorect Sheet Number or file <") + path + QStringLiteral("> not found"));
        return false;
    }
    CView* view = sheet->m_pView;
    if (!IsGridView(view)) {
        box(QStringLiteral("Passible Only On Grid Table"));
        return false;
    }

    QString key;
    QList<Mapping> mappings;
    for (qsizetype j = 0; j < sheet->m_arGCols.size(); ++j) {
        CBInfoGCols* column = sheet->m_arGCols.at(j);
        const QString value = GetPropS(QStringLiteral("XLSC"), &column->m_arProps);
        if (value.isEmpty())
            continue;
        const QString letters = value.left(2).trimmed();
        if (j == 0)
            key = letters;
        else
            mappings.append({letters, GridColumnOf(*column)});
    }
    if (key.isEmpty() || mappings.isEmpty()) {
        box(QStringLiteral("Incorect Grid Columns prepare!"));
        return false;
    }

    QTemporaryDir work;
    const QFileInfo book(path);
    const QString output = UnusedNameBeside(book.dir(), book.completeBaseName(), book.suffix());
    QFile job(work.filePath(QStringLiteral("job.json")));
    if (!work.isValid() || !job.open(QIODevice::WriteOnly) ||
        job.write(makeJob(path, output, work, key, mode, mappings, view)) < 0 ||
        !job.flush()) {
        box(suiteError(QStringLiteral("Cannot prepare the change"), work.errorString()));
        return false;
    }
    job.close();

    // The workbook itself is only read; the changed one replaces it when all went well.
    HelperRun helper;
    QString failure;
    QString description;
    const bool started = helper.Start(job.fileName());
    const bool finished = started && helper.Wait(CmdTimeLimitMs(), [&](const QByteArray& line) {
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.contains(QLatin1String("status")))
            SetPaneTextStatBar(0, message.value(QLatin1String("status")).toString());
        if (message.contains(QLatin1String("error"))) {
            failure = message.value(QLatin1String("error")).toString();
            description = message.value(QLatin1String("description")).toString();
        }
    });
    const int exit = finished ? helper.ExitCode() : -1;
    if (exit == Changed) {
        QFile::setPermissions(output, QFile::permissions(path));
        if (std::rename(QFile::encodeName(output).constData(), QFile::encodeName(path).constData()) == 0) {
            SetPaneTextStatBar(0, QString());
            return true;
        }
        failure = QStringLiteral("Cannot replace the workbook");
        description = QString::fromLocal8Bit(std::strerror(errno));
    }
    QFile::remove(output);
    if (!started || exit == SuiteMissing)
        box(QStringLiteral("%1 not found;\nPlease install %1 for operation").arg(QLatin1String(kSuite)));
    else if (!finished)
        box(suiteError(QStringLiteral("Time limit"),
                       QStringLiteral("The change did not end within %1 s").arg(CmdTimeLimitMs() / 1000)));
    else if (!failure.isEmpty())
        box(suiteError(failure, description));
    else
        box(suiteError(QStringLiteral("The helper stopped"), QStringLiteral("exit code %1").arg(exit)));
    return false;
}
