#pragma once
// Which file a path held when something was written to it, so that work kept from an
// earlier write is trusted only while nobody has changed or removed the file.

#include <QFile>
#include <QString>
#include <sys/stat.h>

struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileIdentity Of(const QString& path)
    {
        FileIdentity id;
        struct stat info{};
        if (stat(QFile::encodeName(path).constData(), &info) == 0)
            id = {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        return id;
    }
    bool operator==(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode &&
            size == other.size && modified.tv_sec == other.modified.tv_sec &&
            modified.tv_nsec == other.modified.tv_nsec;
    }
};
