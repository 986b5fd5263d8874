#pragma once
// Opening a file in a folder others may write to (a group's work folder, a shared
// install): a FIFO or a device planted under the name must not stop the run, nor a
// link lead it elsewhere.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

enum class LinkRule { NotFollowed, Followed };

// What OpenRegularFile returns for a name that is no regular file.
constexpr int kNotRegularFile = -2;

// Opens `path` with `flags` (the access, O_CREAT, O_APPEND...; `mode` for a file made)
// without blocking and, unless `links` says so, without following a link. A file opened
// for writing is reached as OpenFolder reaches its folder. Returns the descriptor, -1
// with errno set (and `why`, when given, saying why), or kNotRegularFile (closed again).
int OpenRegularFile(const QByteArray& path, int flags, mode_t mode = 0, LinkRule links = LinkRule::NotFollowed,
                    QString* why = nullptr);

// The folders on the way to a file the program writes, replaces or deletes: in a folder
// others write to, another user's link `d -> /victim` must not take the file elsewhere.
// Opens `folder` one name at a time without following links, and follows a link only
// when the user running or root owns it. Returns a descriptor (for openat, renameat,
// unlinkat, fsync), or -1 with errno set and `why` naming the link or the failure.
int OpenFolder(const QByteArray& folder, QString* why);
// False, with `why` naming the link, when a link on the way to `path`'s folder is not
// followed (or the links go round); a folder that is missing or shut is left to the
// write itself to report.
bool FolderLinksOwned(const QString& path, QString* why);
// True for the errno of OpenFolder's refusal of a link (EPERM, ELOOP).
bool IsFolderLinkRefusal(int error);
// Removes the name `path` (a link there, not what it leads to) when a regular file is
// found there, following a link at its end as a check does. 1 when removed, 0 when no
// regular file is there, -1 with `why` set.
int RemoveFileAt(const QString& path, QString* why);
