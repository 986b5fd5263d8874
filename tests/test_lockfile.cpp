// The lock files that runs share, against a real second process and what a co-user can
// plant under a lock's name.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/filelock.h"

namespace {
QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}
}

TEST(LockFile, RefusesAnythingButARegularFileAtOnce)
{
    QTemporaryDir folder;
    const QString victim = folder.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    struct Plant {
        const char* what;
        std::function<bool(const QString&)> make;
        const char* error;
    };
    const Plant plants[] = {
        {"fifo", [](const QString& p) { return ::mkfifo(name(p).constData(), 0666) == 0; }, "it is not a regular file"},
        {"link", [&](const QString& p) { return QFile::link(victim, p); }, "Too many levels of symbolic links"},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }, "Is a directory"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        const QString path = folder.filePath(QString::fromLatin1(plant.what) + ".lock");
        ASSERT_TRUE(plant.make(path));
        LockFile lock;
        QDeadlineTimer quick(5000);
        EXPECT_EQ(lock.Take(path, QDeadlineTimer(QDeadlineTimer::Forever), 10, SleepingWait), LockFile::Failed);
        EXPECT_FALSE(quick.hasExpired());
        EXPECT_TRUE(lock.ErrorString().startsWith("Cannot open the lock file " + path + ": "));
        EXPECT_TRUE(lock.ErrorString().contains(plant.error)) << lock.ErrorString().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep");
}

// Another process holds the lock: the lock waits only by its caller's way, never past
// its deadline, and is taken as soon as that process lets go.
TEST(LockFile, WaitsForAnotherProcessByTheCallersWay)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("HTML.lock");
    QProcess holder;
    // Holds the lock until it reads a line.
    holder.start("/usr/bin/flock", {"-x", path, "sh", "-c", "echo held; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    LockFile lock;
    qint64 waited = 0;
    int waits = 0;
    const auto sleep = [&](int ms) {
        EXPECT_GE(ms, 1);
        EXPECT_LE(ms, 20);
        waited += ms;
        ++waits;
        QThread::msleep(ms);
    };
    EXPECT_EQ(lock.Take(path, QDeadlineTimer(300), 20, sleep), LockFile::TimedOut);
    EXPECT_GT(waits, 0);
    EXPECT_LE(waited, 300);
    EXPECT_EQ(lock.Handle(), -1);
    // Let go once the lock is seen waiting.
    waits = 0;
    EXPECT_EQ(lock.Take(path, QDeadlineTimer(60000), 20,
                        [&](int ms) {
                            if (waits++ == 0) {
                                holder.write("go\n");
                                holder.waitForBytesWritten(10000);
                            }
                            QThread::msleep(ms);
                        }),
              LockFile::Held);
    EXPECT_GT(waits, 0);
    // NFS takes an exclusive lock only on a file open for writing.
    EXPECT_EQ(::fcntl(lock.Handle(), F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_TRUE(holder.waitForFinished(30000));
}

// Files renamed over the lock's name again and again (or a file system whose two views of
// a file never agree): the lock still gives up at its deadline.
TEST(LockFile, FilesRenamedOverItEndTheWaitAtTheDeadline)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("x.lock");
    std::atomic<bool> stop = false;
    const auto rename = [&](int n) {
        const QByteArray fresh = name(folder.filePath("fresh" + QString::number(n)));
        while (!stop) {
            ::close(::open(fresh.constData(), O_WRONLY | O_CREAT, 0600));
            ::rename(fresh.constData(), name(path).constData());
        }
    };
    std::thread first(rename, 1);
    std::thread second(rename, 2);
    for (int round = 0; round < 20; ++round) {
        LockFile lock;
        QElapsedTimer took;
        took.start();
        const LockFile::Result result = lock.Take(path, QDeadlineTimer(50), 10, SleepingWait);
        // Held when it won a race; either way it came back in time.
        EXPECT_TRUE(result == LockFile::Held || result == LockFile::TimedOut);
        EXPECT_LT(took.elapsed(), 5000);
    }
    stop = true;
    first.join();
    second.join();
}

// A lock file this process makes, or owns from an earlier run that made it 0600, can be
// taken by every user who may write the folder.
TEST(LockFile, ModeFollowsWhoMayWriteTheFolder)
{
    QTemporaryDir folder;
    const mode_t old = ::umask(022);
    for (const bool leftOver : {false, true})
    for (const auto& [folderMode, lockMode] : {std::pair{0755, 0600}, std::pair{0775, 0660}, std::pair{0777, 0666}}) {
        SCOPED_TRACE(folderMode);
        SCOPED_TRACE(leftOver);
        const QString dir = folder.filePath(QString::number(folderMode, 8) + (leftOver ? "-old" : ""));
        ASSERT_TRUE(QDir().mkdir(dir));
        ASSERT_EQ(::chmod(name(dir).constData(), mode_t(folderMode)), 0);
        if (leftOver) {
            const int made = ::open(name(dir + "/x.lock").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(made, 0);
            ::close(made);
        }
        LockFile lock;
        ASSERT_EQ(lock.Take(dir + "/x.lock", QDeadlineTimer(1000), 10, SleepingWait), LockFile::Held);
        struct stat info{};
        ASSERT_EQ(::stat(name(dir + "/x.lock").constData(), &info), 0);
        EXPECT_EQ(int(info.st_mode & 0777), lockMode);
    }
    ::umask(old);
}
