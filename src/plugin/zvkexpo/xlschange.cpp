#include "xlschange.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "exportcell.h"
#include "gridsheet.h"
#include "model/app/appfolders.h"
#include "model/app/bautils.h"
#include "model/app/ownfile.h"
#include "model/app/regularfile.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfosheet.h"
#include "output/redirector.h"
#include "output/windowservices.h"
#include "protectedfile.h"
#include "workbooklock.h"

namespace {

// Debian's interpreter: the one that has the suite's bridge module.
const char* const kPython = "/usr/bin/python3";
const char* const kSuite = "LibreOffice Calc";

enum HelperExit { Changed = 0, Failed = 2, SuiteMissing = 3 };

struct Mapping {
    QString letters;
    int grid;
};

bool box(const QString& text, QString* why)
{
    Ui().MessageBox(text, UiServices::Ok);
    *why = QString(text).replace(u'\n', u' ');
    return false;
}

bool suiteError(const QString& message, const QString& description, QString* why)
{
    Ui().MessageBox(QString::asprintf("%s error:\nError       : %08lX\nErrorMessage: %s\nDescription : %s\nSource      : "
                                      "%s\n",
                                      kSuite, 0x80004005UL, message.toUtf8().constData(),
                                      description.toUtf8().constData(), kSuite),
                    UiServices::Ok);
    *why = QStringLiteral("%1 error: %2").arg(QLatin1String(kSuite), message);
    if (!description.isEmpty())
        *why += QStringLiteral(": ") + QString(description).replace(u'\n', u' ');
    return false;
}

// What the helper needs besides the suite's profile: the workbook, the key and entry
// columns, and the grid's keys and values (texts, numbers, whether a value is a number,
// and whether it is one no finite number stands for). The suite's copy, the changed
// workbook and its profile stay in `work`.
QByteArray makeJob(const QString& workbook, const QTemporaryDir& work, const QString& key,
                   int mode, const QList<Mapping>& mappings, CView* view)
{
    QJsonArray letters;
    for (const Mapping& m : mappings)
        letters.append(m.letters);
    QJsonArray rows;
    const int count = GV_getRowCount(view);
    for (int g = 1; g < count; ++g) {
        // A key as shown and as cleaned, which is how keys matched before texts kept
        // their blanks.
        QJsonArray row{QJsonArray{ExportCellText(view, g, 0), GV_getRowCol(view, g, 0)}};
        for (const Mapping& m : mappings) {
            const ExportCell cell = ReadExportCell(view, g, m.grid);
            // An infinity goes as null.
            row.append(QJsonArray{cell.text, cell.number, cell.isNumber, cell.overflows});
        }
        rows.append(row);
    }
    const QString suffix = QFileInfo(workbook).suffix();
    const QJsonObject job{{"workbook", workbook},
                          {"copy", work.filePath(QStringLiteral("book.") + suffix)},
                          {"output", work.filePath(QStringLiteral("changed.") + suffix)},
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

    bool Start(const QString& jobFile, const QString& profile, const QString& tempDir)
    {
        // Whatever the suite leaves in its temporary folder when it is ended goes with
        // the step's work folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tempDir);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QString::fromLatin1(kPython));
        m_process.setArguments({ProgramFolder() + QStringLiteral("zvkxlschange.py"), jobFile, profile});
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

// Why the workbook, named `path` and reached at `target`, must not change: its owner made
// it read-only, or someone has it open in the office suite, whose next save would drop
// the change or lose their own. Empty when it may change.
QString protectedWorkbook(const QString& path, const QString& target)
{
    if (IsReadOnlyFile(target))
        return QStringLiteral("The workbook <%1> is read-only; it is left as it was").arg(path);
    // The suite marks the name it opened, which may be a link's; most often it is the
    // target's own name, one lock file to look for.
    QString lockFile;
    const QStringList names = QFileInfo(path).absoluteFilePath() == target ? QStringList{path} : QStringList{path, target};
    for (const QString& name : names) {
        if (const QString holder = SuiteLockHolder(name, &lockFile); !holder.isEmpty())
            return QStringLiteral("The workbook <%1> is locked for editing by %2 (lock file <%3>); it is left as it was")
                .arg(path, holder, lockFile);
    }
    return QString();
}

}  // namespace

bool ChangeXlsFile(CBInfoAct& act, QString* why)
{
    QString path = GetPropS(QStringLiteral("FN"), &act.m_arProps);
    path.replace(u'\\', u'/');
    const int mode = CAtoi(GetPropS(QStringLiteral("bEM"), &act.m_arProps));
    if (!path.isEmpty() && !path.startsWith(u'/'))
        path.prepend(theApp.m_strAppDir);

    const QString number = GetPropS(QStringLiteral("SN"), &act.m_arProps);
    CBInfoSheet* sheet = SheetOfNumber(number);
    if (!sheet)
        return box(QStringLiteral("Incorect Sheet Number %1").arg(CapQuoted(number, 100)), why);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return box(QStringLiteral("File <") + path + QStringLiteral("> not found"), why);
    CView* view = sheet->m_pView;
    if (!IsGridView(view))
        return box(QStringLiteral("Passible Only On Grid Table"), why);
    if (const QString source = FailedSourceOf(*sheet); !source.isEmpty())
        return box(QStringLiteral("The data source <%1> of sheet <%2> failed; the workbook <%3> is left as it was")
                       .arg(CapQuoted(source), CapQuoted(sheet->m_propName.m_strValue), path),
                   why);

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
    if (key.isEmpty() || mappings.isEmpty())
        return box(QStringLiteral("Incorect Grid Columns prepare!"), why);

    // Through a link of the user's own the link stays and its workbook changes; one that
    // someone else made is not followed. Runs reaching one workbook by different names
    // take the same lock.
    int loop = 0;
    QString folders;
    const QString followed = FolderLinksOwned(path, &folders) ? FollowOwnLinks(path, &loop) : QString();
    // Links at the end of the name that lead to another folder: its way is checked too.
    if (!folders.isEmpty() ||
        (!followed.isEmpty() && QFileInfo(followed).absolutePath() != QFileInfo(path).absolutePath() &&
         !FolderLinksOwned(followed, &folders)))
        return box(QStringLiteral("The workbook <%1> is left as it was: %2").arg(path, folders), why);
    if (followed.isEmpty() || QFileInfo(followed).isSymLink())
        return box(QStringLiteral("The workbook <%1> is reached through a link %2; it is left as it was")
                       .arg(path, followed.isEmpty() ? QStringLiteral("that goes round")
                                                     : QStringLiteral("of another user")),
                   why);
    const QString target = QFileInfo(followed).canonicalFilePath();
    if (const QString refused = protectedWorkbook(path, target); !refused.isEmpty())
        return box(refused, why);
    WorkbookLock lock;
    if (!lock.Acquire(target, QDeadlineTimer(CmdTimeLimitMs())))
        return suiteError(QStringLiteral("Workbook locked"), lock.ErrorString(), why);

    QTemporaryDir work;
    QFile job(work.filePath(QStringLiteral("job.json")));
    if (!work.isValid() || !QDir(work.path()).mkdir(QStringLiteral("tmp")) || !job.open(QIODevice::WriteOnly) ||
        job.write(makeJob(target, work, key, mode, mappings, view)) < 0 || !job.flush())
        return suiteError(QStringLiteral("Cannot prepare the change"), work.isValid() ? job.errorString() : work.errorString(),
                          why);
    job.close();

    // The workbook itself is only read; the changed one replaces it when all went well.
    HelperRun helper;
    QString failure;
    QString description;
    const bool started =
        helper.Start(job.fileName(), QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                     work.filePath(QStringLiteral("tmp")));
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
        // Someone may have opened it, or made it read-only, while it was changed.
        if (const QString refused = protectedWorkbook(path, target); !refused.isEmpty())
            return box(refused, why);
        // A full disk or a failure on the way leaves the workbook as it was and nothing beside it.
        if (ReplaceWithCopy(target, work.filePath(QStringLiteral("changed.") + QFileInfo(target).suffix()),
                            &description)) {
            SetPaneTextStatBar(0, QString());
            return true;
        }
        failure = QStringLiteral("Cannot replace the workbook");
    }
    if (!started || exit == SuiteMissing)
        return box(QStringLiteral("%1 not found;\nPlease install %1 for operation").arg(QLatin1String(kSuite)), why);
    if (!finished)
        return suiteError(QStringLiteral("Time limit"),
                          QStringLiteral("The change did not end within %1 s").arg(CmdTimeLimitMs() / 1000), why);
    if (!failure.isEmpty())
        return suiteError(failure, description, why);
    return suiteError(QStringLiteral("The helper stopped"), QStringLiteral("exit code %1").arg(exit), why);
}
