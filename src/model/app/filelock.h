#pragma once
// The lock files that runs of the program share (the work folder's, a workbook's), in
// folders that several users or machines may share. A lock file is opened for writing,
// without following a link and without blocking (a FIFO planted under its name cannot
// stop a run), and refused unless it is a regular file; one this process makes gets a
// mode that lets every user who may write the folder take it as well. The lock is
// flock's, which NFS honours on a file open for writing; the system lets go of it when
// the file is closed or the process ends.

#include <QDeadlineTimer>
#include <QString>
#include <functional>

class LockFile {
public:
    enum Result { Held, TimedOut, Failed };
    // Passes up to `ms` milliseconds before the next try. The lock does not choose how:
    // a batch run sleeps, a window goes on painting.
    using Wait = std::function<void(int ms)>;

    LockFile() = default;
    // Lets go of the lock.
    ~LockFile() { Close(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens `path` (made when missing) and takes its exclusive lock, trying every
    // `pollMs` until `deadline`; `wait` is called between the tries, only while another
    // run holds the lock or its file keeps being replaced. When not held, ErrorString()
    // says why.
    Result Take(const QString& path, QDeadlineTimer deadline, int pollMs, const Wait& wait);
    // Lets go of the lock.
    void Close();
    int Handle() const { return m_fd; }
    QString ErrorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// The way of a run without a window: the thread sleeps.
void SleepingWait(int ms);
