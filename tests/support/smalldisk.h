#pragma once
// A folder made a tmpfs of `options` ("size=4k") while this lives: a disk that fills.
// Mounting needs root; where it fails, `error` says why, for the test to skip.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

struct SmallDisk {
    SmallDisk(const QString& folder, const char* options) : path(QFile::encodeName(folder))
    {
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, options) != 0)
            error = std::string("cannot mount a small tmpfs here (needs root): ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (error.empty())
            ::umount2(path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QByteArray path;
    std::string error;
};

