#pragma once
// Files the steps leave alone because someone protects them: one its owner made
// read-only, a workbook someone has open in the office suite.

#include <QString>

// True when the regular file `path` (links followed) is read-only to this process: it
// has no write bit at all, as its owner left it (a check even root makes, as office
// programs do), or the system refuses this process to write it.
bool IsReadOnlyFile(const QString& path);

// Who has the workbook `path` open in the office suite, from the lock file
// ".~lock.<name>#" the suite keeps beside it while it is open ("Jane Doe (user jane on
// pc-17) since 01.02.2024 10:30"); empty when there is no such file. `lockFile` gets
// the lock file's path. A crashed session leaves its lock file behind: removing it
// frees the workbook.
QString SuiteLockHolder(const QString& path, QString* lockFile);
