// The lock files that runs share, against a real second process and what a co-user can
// plant under a lock's name.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/fanotify.h>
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

// A file renamed over the lock's name at every open of it (or a file system whose two
// views of a file never agree): the file locked is never the one under the name, and
// the lock still gives up at its deadline, waiting by its caller's way meanwhile.
TEST(LockFile, FilesRenamedOverItEndTheWaitAtTheDeadline)
{
    QTemporaryDir folder;
    const QString watched = folder.filePath("locks");
    const QString spare = folder.filePath("spare");
    ASSERT_TRUE(QDir().mkdir(watched) && QDir().mkdir(spare));
    const QString path = watched + "/x.lock";
    // Every open in the folder waits for this test's answer, given once a new file is
    // under the name.
    const int events = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
    if (events < 0)
        GTEST_SKIP() << "fanotify: " << std::strerror(errno);
    if (::fanotify_mark(events, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        name(watched).constData()) != 0) {
        ::close(events);
        GTEST_SKIP() << "fanotify permission events: " << std::strerror(errno);
    }
    std::atomic<bool> renaming = true;
    std::atomic<bool> done = false;
    std::atomic<int> renamed = 0;
    std::thread answering([&] {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!done) {
            pollfd ready{events, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            ssize_t length = ::read(events, buffer, sizeof buffer);
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, length);
                 event = FAN_EVENT_NEXT(event, length)) {
                if (renaming) {
                    const QByteArray fresh = name(spare + "/" + QString::number(renamed));
                    ::close(::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                    if (::rename(fresh.constData(), name(path).constData()) == 0)
                        ++renamed;
                }
                const fanotify_response allow{event->fd, FAN_ALLOW};
                EXPECT_EQ(::write(events, &allow, sizeof allow), ssize_t(sizeof allow));
                ::close(event->fd);
            }
        }
    });

    int waits = 0;
    auto taking = std::async(std::launch::async, [&] {
        LockFile lock;
        return lock.Take(path, QDeadlineTimer(300), 10, [&](int ms) {
            ++waits;
            QThread::msleep(ms);
        });
    });
    const bool returned = taking.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Past that, the renames stop, so that a lock that never looks at its deadline ends.
    renaming = false;
    EXPECT_TRUE(returned);
    EXPECT_EQ(taking.get(), LockFile::TimedOut);
    EXPECT_GT(renamed, 2);
    EXPECT_GT(waits, 0);
    done = true;
    answering.join();
    ::close(events);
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
