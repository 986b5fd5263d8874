#include "workbooklock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "model/app/bautils.h"
#include "model/app/uiservices.h"

namespace {
constexpr int kPollMs = 50;
}

WorkbookLock::~WorkbookLock()
{
    if (m_lock.Handle() < 0)
        return;
    // Removed while still held: a run waiting on this file finds it gone once it gets
    // the lock and takes the new one, so no two runs ever hold a lock at once.
    ::unlink(QFile::encodeName(m_path).constData());
    m_lock.Close();
}

bool WorkbookLock::Acquire(const QString& workbook, QDeadlineTimer deadline)
{
    const QFileInfo book(workbook);
    m_path = book.dir().filePath(u'.' + book.fileName() + QStringLiteral(".lock"));
    bool waited = false;
    // A batch run sleeps (its services have no window), the designer's window paints.
    const LockFile::Result result = m_lock.Take(m_path, deadline, kPollMs, [&](int ms) {
        if (!waited) {
            const QString text = QStringLiteral("The workbook %1 is being changed by another run; waiting").arg(workbook);
            Ui().StatusText(text);
            BASaveLog(text, __FILE__, __LINE__);
        }
        waited = true;
        Ui().Pause(ms);
    });
    if (waited)
        Ui().StatusText(QString());
    if (result == LockFile::Held)
        return true;
    m_error = result == LockFile::TimedOut ? QStringLiteral("Another change of the workbook holds <%1>").arg(m_path)
                                           : m_lock.ErrorString();
    return false;
}
