#pragma once
// An exclusive lock on a workbook for the whole of a change, so that two runs changing
// one workbook do not both read it and the later one's save drop the other's values.
// The lock is the hidden lock file ".<name>.lock" beside the workbook (model/app/filelock.h):
// every program run, whatever the user, waits on the same file; the system lets go of
// it when a run dies, and the holder removes it when done.

#include <QDeadlineTimer>
#include <QString>

#include "model/app/filelock.h"

class WorkbookLock {
public:
    WorkbookLock() = default;
    ~WorkbookLock();
    WorkbookLock(const WorkbookLock&) = delete;
    WorkbookLock& operator=(const WorkbookLock&) = delete;

    // Waits until the lock of `workbook` (a path without links) is held or `deadline`
    // passes; a wait is logged and shown in the status bar. False with `error` set when
    // it is not held.
    bool Acquire(const QString& workbook, QDeadlineTimer deadline);
    QString ErrorString() const { return m_error; }

private:
    QString m_path;
    LockFile m_lock;
    QString m_error;
};
