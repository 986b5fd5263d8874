#pragma once
// The one way both exports put a new file in the place of an old one: the new file is
// made beside the old one with the old one's mode from the start (a 0600 table is never
// readable by others while it is written), written, synced, renamed over the old one,
// and the folder synced. A file not committed is removed, and the old one stays.

#include <QByteArray>
#include <QString>

class ReplacementFile {
public:
    // `target`: the file to replace, or to make when there is none.
    explicit ReplacementFile(const QString& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the new file, hidden beside the target under a name ending in `suffix`.
    bool Create(const QString& suffix, QString* error);
    // Where the new file is, for a writer that opens it by name.
    const QString& NewPath() const { return m_strNew; }
    bool Write(const QByteArray& bytes, QString* error);
    // Syncs the new file, renames it over the target and syncs the folder.
    bool Commit(QString* error);

private:
    QString m_strTarget;
    QString m_strNew;
    int m_nFile = -1;
};
