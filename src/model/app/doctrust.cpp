#include "model/app/doctrust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sys/stat.h>

#include "model/app/appfolders.h"
#include "model/app/ownfile.h"
#include "model/app/zorvekapp.h"

const char kDataTurnedOff[] = "Data connections of this document are turned off: it is not in a trusted folder";

namespace {
bool g_trustRequired = false;
bool g_dataEnabled = true;
int g_decisions = 0;

// A real path for a file or folder that exists; empty otherwise. Links are followed,
// so a link in a trusted folder that leads out of it is judged by where it leads.
QString realPath(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// Whether the real path `file` is `folder` itself or below it: "/a/b" holds "/a/b/c"
// but not "/a/bc".
bool holds(const QString& folder, const QString& file)
{
    const QString real = realPath(folder);
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return false;
    return file == real || file.startsWith(real.endsWith(u'/') ? real : real + u'/');
}

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The open document's real path and the hash of its bytes as read or last saved.
QString g_openPath;
QByteArray g_openHash;

void setOpenDocument(const QString& path, const std::optional<QByteArray>& bytes)
{
    g_openPath = bytes ? realPath(path) : QString();
    g_openHash = g_openPath.isEmpty() ? QByteArray() : hashOf(*bytes);
}

// The recorded documents: real path (percent-encoded, so that no name breaks a line)
// and the hash of its bytes, one a line.
QList<std::pair<QByteArray, QByteArray>> readRecords()
{
    QList<std::pair<QByteArray, QByteArray>> records;
    QFile file(TrustRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            records.append({line.left(tab), line.mid(tab + 1)});
    }
    return records;
}

// Records the real path `real` with `hash`, replacing its earlier line.
bool writeRecord(const QString& real, const QByteArray& hash)
{
    const QByteArray key = QUrl::toPercentEncoding(real, "/");
    QByteArray text;
    for (const auto& [recorded, bytes] : readRecords())
        if (recorded != key)
            text += recorded + '\t' + bytes + '\n';
    text += key + '\t' + hash + '\n';
    const QString record = TrustRecordPath();
    QDir().mkpath(QFileInfo(record).absolutePath());
    // Only its owner reads which documents run unasked, and none but the owner adds one.
    OwnFile file(record);
    return file.Open() && fchmod(file.Handle(), S_IRUSR | S_IWUSR) == 0 && file.Write(text) && file.Commit();
}
}

void SetTrustRequired(bool required)
{
    g_trustRequired = required;
}

bool TrustRequired()
{
    return g_trustRequired;
}

QStringList TrustedFolders()
{
    // A value holding "," comes back from the settings as a list.
    const QVariant value = OpenSettings()->value(QStringLiteral("TrustedFolders"));
    const QString text = value.metaType().id() == QMetaType::QStringList
                             ? value.toStringList().join(u',')
                             : value.toString();
    QStringList folders;
    for (const QString& folder : text.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    return folders;
}

QStringList SampleFolders()
{
    QStringList folders;
#ifdef ZORVEK_SAMPLE_FOLDERS
    // Only where it was built: an installed program must not trust whatever someone
    // makes at the path its build machine used (a folder under /tmp, say).
    const QString running = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    if (!running.isEmpty() && realPath(running) == realPath(QStringLiteral(ZORVEK_BUILD_BIN_DIR)))
        folders = QStringLiteral(ZORVEK_SAMPLE_FOLDERS).split(u':', Qt::SkipEmptyParts);
#endif
    folders << QDir::cleanPath(ProgramFolder() + QStringLiteral("../../share/zorvek18/examples"));
    return folders;
}

QString TrustRecordPath()
{
    return QFileInfo(OpenSettings()->fileName()).absolutePath() + QStringLiteral("/Zorvek18.trusted");
}

bool IsDocumentTrusted(const QString& path, const std::optional<QByteArray>& bytes)
{
    const QString real = realPath(path);
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return false;
    for (const QString& folder : TrustedFolders() + SampleFolders())
        if (holds(folder, real))
            return true;
    if (!bytes)
        return false;
    const QByteArray key = QUrl::toPercentEncoding(real, "/");
    const QByteArray hash = hashOf(*bytes);
    for (const auto& [recorded, recordedHash] : readRecords())
        if (recorded == key && recordedHash == hash)
            return true;
    return false;
}

bool IsDocumentTrusted(const QString& path)
{
    std::optional<QByteArray> bytes;
    // A FIFO would never end the read.
    if (QFile file(path); QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            bytes.reset();
    }
    return IsDocumentTrusted(path, bytes);
}

bool RecordDocumentTrust(const QString& path, const QByteArray& bytes)
{
    const QString real = realPath(path);
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return false;
    return writeRecord(real, hashOf(bytes));
}

void SetDocumentDataEnabled(bool enabled)
{
    g_dataEnabled = enabled;
}

void DecideDocumentData(const QString& path, const std::optional<QByteArray>& bytes)
{
    ++g_decisions;
    setOpenDocument(path, bytes);
    g_dataEnabled = !g_trustRequired || IsDocumentTrusted(path, bytes);
}

void DocumentSaved(const QString& path, const QByteArray& bytes)
{
    setOpenDocument(path, bytes);
    if (g_trustRequired)
        RecordDocumentTrust(path, bytes);
}

bool RecordOpenDocumentTrust(const QString& path)
{
    const QString real = realPath(path);
    if (real.isEmpty() || real != g_openPath || !QFileInfo(real).isFile())
        return false;
    return writeRecord(real, g_openHash);
}

int DocumentDataDecisions()
{
    return g_decisions;
}

bool DataReadsAllowed()
{
    return theApp.m_bBatch || g_dataEnabled;
}
