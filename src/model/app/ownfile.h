#pragma once
// A new file put in the place of a name, in a folder others may write to as well (the
// temporary folder, a work folder shared by a group) or beside a file the user chose.
// The content goes into a new file of this process, made beside the name exclusively and
// without following links; when complete it is synced, renamed over the name, and the
// folder synced. A link planted under the name is replaced, never followed; a failed
// write leaves the name as it was and nothing beside it.

#include <QByteArrayView>
#include <QFile>
#include <QString>

class OwnFile {
public:
    enum class Mode {
        // The mode any new file gets: a planted file's mode is not kept.
        New,
        // The mode of the file replaced, from the start (a 0600 table is never readable
        // by others while it is written), or a new file's when there is none.
        OfReplaced,
    };

    explicit OwnFile(const QString& path, Mode mode = Mode::New) : m_path(path), m_mode(mode) {}
    // An unfinished file is removed.
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // The new file's name ends in ".<suffix>" when one is given, for a writer that
    // opens it by name and looks at the extension.
    bool Open(const QString& suffix = {});
    // Where the new file is, for a writer that opens it by name.
    QString PartialPath() const { return QFile::decodeName(m_partial); }
    bool Write(QByteArrayView bytes);
    // Synced to the disk, renamed over the name, and the folder synced.
    bool Commit();
    // The open file's descriptor, -1 when none.
    int Handle() const { return m_fd; }
    // Why the last call failed.
    QString ErrorString() const { return m_error; }

private:
    bool fail(const QString& what, int error);

    QString m_path;
    Mode m_mode;
    QByteArray m_partial;
    int m_fd = -1;
    QString m_error;
};
