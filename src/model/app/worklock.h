#pragma once
// The HTML work folder belongs to one run at a time: runs that share a data folder
// (cron jobs of the same minute) take turns instead of publishing each other's page.

#include <QString>

// Takes the lock of the work folder of `dataDir` for the rest of the process, waiting
// up to `waitSeconds` for another run to let go (logged once). Returns an empty text
// when held, else why not.
QString LockWorkFolder(const QString& dataDir, int waitSeconds);
// The setting "WorkFolderWait" in seconds, 60 when unset or negative.
int WorkFolderWaitSeconds();
