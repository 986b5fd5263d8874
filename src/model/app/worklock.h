#pragma once
// The HTML work folder belongs to one run at a time: runs that share a data folder
// (cron jobs of the same minute) take turns instead of publishing each other's page,
// and the designer empties or writes it only between them.

#include <QString>

#include "model/app/filelock.h"

// Takes the lock of the work folder of `dataDir` for the rest of the process, waiting
// up to `waitSeconds` for another run to let go (logged once). Returns an empty text
// when held, else why not.
QString LockWorkFolder(const QString& dataDir, int waitSeconds);
// The setting "WorkFolderWait" in seconds, 60 when unset or negative.
int WorkFolderWaitSeconds();

// The same lock for one write of the work folder of `dataDir` (the designer's), let go
// when the scope ends; a process that holds it for good (a batch run) or in a scope
// around this one takes nothing.
// It waits up to WorkFolderWaitSeconds() for another run, as SetWorkFolderWait chose.
class WorkFolderScope {
public:
    explicit WorkFolderScope(const QString& dataDir);
    ~WorkFolderScope();
    WorkFolderScope(const WorkFolderScope&) = delete;
    WorkFolderScope& operator=(const WorkFolderScope&) = delete;

    // Empty when the folder may be written, else why not.
    const QString& Refused() const { return m_strRefused; }

private:
    LockFile m_lock;
    QString m_strRefused;
};

// How a scope passes a wait of up to `ms` for another run; `why` says so. The thread
// sleeps unless the program chose another way (the designer shows why in its status
// bar and keeps its window painting). Null puts back sleeping.
using WorkFolderWait = void (*)(const QString& why, int ms);
void SetWorkFolderWait(WorkFolderWait wait);

// Writes `text` as the file `name` of the work folder, under its lock (the MDX and tree
// texts kept there for whoever looks into a query).
bool WriteWorkFolderFile(const QString& name, const QString& text);
