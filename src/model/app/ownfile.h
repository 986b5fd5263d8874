#pragma once
// A file written into a folder that others may write to as well (the temporary folder,
// a work folder shared by a group). The content goes into a new file of this process,
// made beside the name exclusively, without following links and with the mode any new
// file gets; when complete it is renamed over the name. A link planted under the name is
// replaced, never followed; a planted file's mode is not kept; a failed write leaves the
// name as it was.

#include <QByteArrayView>
#include <QString>

class OwnFile {
public:
    explicit OwnFile(const QString& path) : m_path(path) {}
    // An unfinished file is removed.
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool Open();
    bool Write(QByteArrayView bytes);
    // Synced to the disk and renamed over the name.
    bool Commit();
    // The open file's descriptor, -1 when none.
    int Handle() const { return m_fd; }
    // Why the last call failed.
    QString ErrorString() const { return m_error; }

private:
    bool fail(const QString& what, int error);

    QString m_path;
    QByteArray m_partial;
    int m_fd = -1;
    QString m_error;
};
