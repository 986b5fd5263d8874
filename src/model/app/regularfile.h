#pragma once
// Opening a file in a folder others may write to (a group's work folder, a shared
// install): a FIFO or a device planted under the name must not stop the run, nor a
// link lead it elsewhere.

#include <QByteArray>
#include <sys/types.h>

enum class LinkRule { NotFollowed, Followed };

// What OpenRegularFile returns for a name that is no regular file.
constexpr int kNotRegularFile = -2;

// Opens `path` with `flags` (the access, O_CREAT, O_APPEND...; `mode` for a file made)
// without blocking and, unless `links` says so, without following a link. Returns the
// descriptor, -1 with errno set, or kNotRegularFile (closed again).
int OpenRegularFile(const QByteArray& path, int flags, mode_t mode = 0, LinkRule links = LinkRule::NotFollowed);
