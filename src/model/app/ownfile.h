#pragma once
// A new file put in the place of a name, in a folder others may write to as well (the
// temporary folder, a work folder shared by a group) or beside a file the user chose.
// The content goes into a new file of this process, made beside the name exclusively and
// without following links, and locked while it is written; when complete it is synced,
// renamed over the name, and the folder synced. A link planted under the name is
// replaced, never followed; a failed write leaves the name as it was and nothing beside it.
//
// The new file is ".<name>.<random>.zvk18-part" (the name cut to fit the folder's limit):
// the mark is this program's alone, and whoever finds one left after a power cut still
// sees what it was for. The folders on the way are opened one at a time: a folder link
// another user made is never followed (the write fails, naming it).

#include <QByteArrayView>
#include <QFile>
#include <QString>

class OwnFile {
public:
    enum class Mode {
        // The mode any new file gets: a planted file's mode is not kept.
        New,
        // A file the user chose. A link of the user's own under the name stays, and the
        // file it leads to is replaced; a link someone else made is replaced. The new
        // file has the mode of the regular file it replaces from the start (a 0600 table
        // is never readable by others while it is written) and never more: without the
        // old file's group, no group bits. With no regular file to replace, a new file's.
        OfReplaced,
    };

    explicit OwnFile(const QString& path, Mode mode = Mode::New) : m_path(path), m_mode(mode) {}
    // An unfinished file is removed.
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool Open();
    // A name that reaches the open file and no other, whatever is planted in its folder,
    // for a writer that opens its file by name.
    QString DescriptorPath() const;
    bool Write(QByteArrayView bytes);
    // Synced to the disk, renamed over the name, and the folder synced.
    bool Commit();
    // The open file's descriptor (open for reading too), -1 when none.
    int Handle() const { return m_fd; }
    // Why the last call failed.
    QString ErrorString() const { return m_error; }
    // Removes the new files that writes of this name left when they were killed: only
    // this program's, of this user, that no write holds any longer.
    void RemoveLeftovers() const;

private:
    bool fail(const QString& what, int error);
    bool create(mode_t mode);
    QByteArray target(int* error) const;

    QString m_path;
    Mode m_mode;
    // The name replaced: the path, or where the user's own links at its end lead.
    QByteArray m_target;
    // The target's folder, opened as OpenFolder does; the new file's name in it.
    int m_folder = -1;
    QByteArray m_partial;
    int m_fd = -1;
    QString m_error;
};

// `path` with each link at its end that the user running owns followed to where it leads
// (relative to its folder); a link of someone else's is not followed. Empty, with `error`
// set, when the links go round.
QString FollowOwnLinks(const QString& path, int* error);

// Puts a copy of the file `source` in the place of `target` as OwnFile::Mode::OfReplaced
// does. False with `error` set when `target` is left as it was.
bool ReplaceWithCopy(const QString& target, const QString& source, QString* error);
