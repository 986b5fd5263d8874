#pragma once
// Exclusive locks on lock files that runs of the program share (the work folder, a
// workbook being changed): taken by polling, so a wait has a deadline.

#include <QDeadlineTimer>
#include <functional>

// Takes the exclusive lock of the open file `fd`, trying every `pollMs` until `deadline`;
// `firstWait` is called once when another process holds it. 0 when locked, ETIMEDOUT
// when the deadline passed, else the errno of the failure.
int LockWithin(int fd, QDeadlineTimer deadline, int pollMs, const std::function<void()>& firstWait = {});
