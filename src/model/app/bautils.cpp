#include "model/app/bautils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <utility>

#include "model/app/appfolders.h"
#include "model/app/ownfile.h"
#include "model/app/regularfile.h"
#include "model/document/textcodec.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
// Its first `max` characters, marked when cut.
QString capped(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    if (max > 0 && text.at(max - 1).isHighSurrogate())
        --max;  // not half a character
    return text.left(max) + QStringLiteral("[... %1 more characters cut]").arg(text.size() - max);
}

// What an escape stands in for: control and format characters (the bidi controls among
// them), line and paragraph separators and halves of pairs, so that no text can move,
// hide or break the line it is shown in. The rest of Unicode stays as it is.
bool isHidden(char32_t code)
{
    if (QChar::isSurrogate(code))
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

enum class Escape {
    Quoted,       // outside text: a backslash too, so that every escape reads one way
    ComposedLine, // a message whose outside parts are quoted already
    LogEntry,     // the same, keeping its line breaks and tabs
};

void appendEscape(char32_t code, QString* out)
{
    switch (code) {
    case u'\n':
        *out += QLatin1String("\\n");
        return;
    case u'\r':
        *out += QLatin1String("\\r");
        return;
    case u'\t':
        *out += QLatin1String("\\t");
        return;
    default:
        if (code < 0x100)
            *out += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QChar(u'0'));
        else if (code < 0x10000)
            *out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QChar(u'0'));
        else
            *out += QStringLiteral("\\U%1").arg(uint(code), 8, 16, QChar(u'0'));
    }
}

QString escaped(const QString& text, Escape escape)
{
    const auto kept = [escape](char32_t code) {
        if (code == u'\\')
            return escape != Escape::Quoted;
        if (code == u'\n' || code == u'\t')
            return escape == Escape::LogEntry;
        return !isHidden(code);
    };
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (kept(code)) {
            if (changed)
                out += QStringView(text).mid(i, length);
        } else {
            if (!changed) {
                out.reserve(text.size() + 16);
                out += QStringView(text).left(i);
                changed = true;
            }
            if (code == u'\\')
                out += QLatin1String("\\\\");
            else
                appendEscape(code, &out);
        }
        i += length - 1;
    }
    return changed ? out : text;
}
}

QString LogFilePath()
{
    const QString folder = theApp.m_strDataDir.isEmpty() ? DataFolder() : theApp.m_strDataDir;
    return folder + QStringLiteral("Zorvek18.log");
}

void BASaveLog(const QString& text, const char*, int line)
{
    // A run that fails thousands of data sources writes an entry for each: one system
    // call to open, one to write, and the time formatted once a second.
    // The folder may be a group's: a link or a FIFO planted under the log's name is
    // neither followed nor waited on.
    const int file = OpenRegularFile(QFile::encodeName(LogFilePath()), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (file < 0)
        return;
    constexpr qsizetype kMaxEntry = 256 * 1024;
    // Quoted parts are escaped already; a control or bidi character left in the rest
    // would still hide or reorder what the line shows.
    QString body = escaped(capped(text, kMaxEntry), Escape::LogEntry);
    QByteArray entry;
    if (body.startsWith(u'\n')) {
        entry += '\n';
        body.remove(0, 1);
    }
    thread_local qint64 stampSecond = -1;
    thread_local QByteArray stamp;
    if (const qint64 second = QDateTime::currentSecsSinceEpoch(); second != stampSecond) {
        stamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("dd/MM/yy HH:mm:ss")).toUtf8();
        stampSecond = second;
    }
    entry += stamp;
    entry += " (" + QByteArray::number(line) + ") : " + body.toUtf8() + '\n';
    for (qsizetype at = 0; at < entry.size();) {
        const ssize_t written = ::write(file, entry.constData() + at, size_t(entry.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
    }
    ::close(file);
}

QString EscapedControls(const QString& text)
{
    return escaped(text, Escape::ComposedLine);
}

QString CapQuoted(const QString& text, qsizetype max)
{
    return escaped(capped(text, max), Escape::Quoted);
}

namespace {
// `forBox` is shown in a box, `forLog` logged in batch mode.
void report(const QString& forBox, const QString& forLog)
{
    if (theApp.m_bBatch)
        BASaveLog(QStringLiteral("BAError: ") + forLog, __FILE__, __LINE__);
    else
        Ui().MessageBox(forBox, UiServices::Ok, UiServices::Error);
}

// Outside text as a box shows it: its line breaks and tabs as they are, other control
// characters escaped; the log keeps a report on its own lines (CapQuoted).
QString boxQuoted(const QString& text)
{
    QStringList lines = capped(text, 4096).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (QString& line : lines) {
        QStringList pieces = line.split(u'\t');
        for (QString& piece : pieces)
            piece = EscapedControls(piece);
        line = pieces.join(u'\t');
    }
    return lines.join(u'\n');
}

QString header(const char* sourceFile, int line)
{
    QString file = QString::fromUtf8(sourceFile);
    if (file.startsWith(QLatin1String("../")))
        file = QStringLiteral(ZORVEK_BUILD_ROOT "/") + file;
    file = QDir::cleanPath(file);
    const QString root = QDir::cleanPath(QStringLiteral(ZORVEK_SOURCE_ROOT)) + u'/';
    if (file.startsWith(root))
        file.remove(0, root.size());
    return QStringLiteral("COM Error (in file=%1; line=%2)").arg(file).arg(line);
}

// The caller quotes (and so caps) what in the text is outside input.
QString withText(QString message, const QString& text)
{
    if (!text.isEmpty())
        message += QStringLiteral("\n\nText = ") + text;
    return message;
}
}

void BAError(unsigned long code, const char* sourceFile, int line, const QString& text)
{
    const QString message = withText(header(sourceFile, line) + QStringLiteral("\nErrorMessage = ") +
                                         QString::fromLocal8Bit(std::strerror(int(code))),
                                     text);
    report(message, message);
}

void BAError(const BAErrorInfo& error, const char* sourceFile, int line, const QString& text)
{
    // Drivers quote what they were given, connection strings included, and may break
    // their descriptions into lines.
    const auto message = [&](QString (*quoted)(const QString&)) {
        return withText(header(sourceFile, line) + QStringLiteral("\nSource = ") + quoted(error.source) +
                            QStringLiteral("\nDescription = ") + quoted(error.description),
                        text);
    };
    report(message(boxQuoted), message([](const QString& outside) { return CapQuoted(outside); }));
}

namespace {
// Writes the pieces that `next` gives, until it gives none, as the whole content of
// the file. Only the work and temporary folders are written here: a file of our own.
template <typename Next>
bool WriteFilePieces(const QString& path, Next next)
{
    OwnFile file(path);
    if (!file.Open()) {
        Ui().MessageBox(QStringLiteral("Cannot open file %1 : %2").arg(path, file.ErrorString()),
                        UiServices::Ok, UiServices::Error);
        return false;
    }
    QByteArrayView piece;
    bool written = true;
    bool first = true;
    while (written && next(&piece)) {
#ifdef SYNC_FILE_RANGE_WRITE
        // The disk starts on what is written while the rest is made, and the commit's
        // sync waits for less. A failure here only leaves all of it to the commit.
        if (!first)
            sync_file_range(file.Handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        first = false;
        written = file.Write(piece);
    }
    if (!written || !file.Commit()) {
        Ui().MessageBox(QStringLiteral("Error write file ") + path + QStringLiteral(" !"),
                        UiServices::Ok, UiServices::Error);
        return false;
    }
    return true;
}

constexpr qsizetype kFilePiece = 1 << 20;
}

bool BAWriteFile(const QString& path, const QString& text)
{
    if (text.isEmpty())
        return true;
    // Encoded a piece at a time, so a large page has no second copy in memory.
    QByteArray bytes;
    qsizetype at = 0;
    return WriteFilePieces(path, [&](QByteArrayView* piece) {
        if (at == text.size())
            return false;
        qsizetype length = std::min(kFilePiece, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length;  // keep a pair together
        bytes.clear();
        AppendCp1251(QStringView(text).mid(at, length), &bytes);
        at += length;
        *piece = bytes;
        return true;
    });
}

BAPieceFile::BAPieceFile(const QString& path) : m_path(path)
{
}

BAPieceFile::~BAPieceFile()
{
    delete m_pFile;
    if (m_nKept >= 0)
        ::close(m_nKept);
}

void BAPieceFile::Take(QByteArray* bytes)
{
    if (m_bFailed || bytes->size() < kFilePiece)
        return;
    if (!m_pFile) {
        m_pFile = new OwnFile(m_path);
        // Without a file of its own the content stays whole: Finish writes it, and tells
        // why it could not be opened, as BAWriteFileBytes would.
        if (!m_pFile->Open() || (m_nKept = ::fcntl(m_pFile->Handle(), F_DUPFD_CLOEXEC, 0)) < 0) {
            m_bFailed = true;
            delete m_pFile;
            m_pFile = nullptr;
            return;
        }
    } else {
#ifdef SYNC_FILE_RANGE_WRITE
        // As WriteFilePieces does.
        sync_file_range(m_pFile->Handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    if (!m_pFile->Write(*bytes)) {
        m_bFailed = true;
        return;
    }
    m_nWritten += bytes->size();
    bytes->resize(0);
}

bool BAPieceFile::ReadBack(QByteArray* rest)
{
    QByteArray written(m_nWritten, Qt::Uninitialized);
    for (qsizetype at = 0; at < m_nWritten;) {
        const ssize_t read = ::pread(m_nKept, written.data() + at, size_t(m_nWritten - at), off_t(at));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        at += read;
    }
    rest->prepend(written);
    return true;
}

bool BAPieceFile::Finish(QByteArray* rest, int* kept)
{
    *kept = -1;
    if (!m_pFile)
        return BAWriteFileBytes(m_path, *rest);
    if (!m_bFailed && m_pFile->Write(*rest) && m_pFile->Commit()) {
        // The file is in place: the lock of its writing goes, the descriptor stays.
        ::flock(m_nKept, LOCK_UN);
        rest->clear();
        *kept = std::exchange(m_nKept, -1);
        return true;
    }
    // The content whole again, the new file gone, and the write done as it would have been.
    const bool readBack = ReadBack(rest);
    delete m_pFile;
    m_pFile = nullptr;
    if (!readBack) {
        Ui().MessageBox(QStringLiteral("Error write file ") + m_path + QStringLiteral(" !"),
                        UiServices::Ok, UiServices::Error);
        rest->clear();
        return false;
    }
    return BAWriteFileBytes(m_path, *rest);
}

bool BAWriteFileBytes(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    qsizetype at = 0;
    return WriteFilePieces(path, [&](QByteArrayView* piece) {
        if (at == bytes.size())
            return false;
        *piece = QByteArrayView(bytes.constData() + at, std::min(kFilePiece, bytes.size() - at));
        at += piece->size();
        return true;
    });
}
