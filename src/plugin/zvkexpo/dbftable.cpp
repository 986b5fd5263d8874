#include "dbftable.h"

#include <QDate>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixeddecimal.h"

namespace {

// dBASE language driver id of windows-1251.
const char* const kCodePage = "LDID/201";

QByteArray ansi(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// The encoder puts 0x1A for a character the code page has not.
bool lostCharacters(const QString& text, const QByteArray& stored)
{
    if (!stored.contains('\x1a'))
        return false;
    QStringDecoder decoder("windows-1251");
    return QString(decoder.decode(stored)) != text;
}

// What shapelib last said went wrong. Its own reporter prints to stderr, which a run
// from cron must keep for its one line.
QString& shapelibMessage()
{
    static QString message;
    return message;
}

// The new file of the table being created.
thread_local int tableFile = -1;

// Why the last write, seek, flush or close of a table's file failed (an errno value, 0 when
// none did): shapelib's own messages do not say.
thread_local int writeError = 0;

// `failed`: the call's result says it failed, and errno why.
template <typename Result>
Result keepingError(Result result, bool failed)
{
    if (failed)
        writeError = errno;
    return result;
}

// shapelib opens a new table by name, twice ("wb", then "rb+"): it gets the file OwnFile
// made, whatever the name, so nothing planted in the folder meanwhile is ever opened.
SAFile openTableFile(const char*, const char* access)
{
    if (tableFile < 0 || (access[0] == 'w' && ::ftruncate(tableFile, 0) != 0) || ::lseek(tableFile, 0, SEEK_SET) != 0)
        return nullptr;
    const int fd = ::fcntl(tableFile, F_DUPFD_CLOEXEC, 0);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb+");
    if (!file && fd >= 0)
        ::close(fd);
    return reinterpret_cast<SAFile>(file);
}

SAHooks tableHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openTableFile;
    // It removes the code page file beside a table marked with its code page; none was made.
    hooks.Remove = [](const char*) { return 0; };
    hooks.FWrite = [](void* p, SAOffset size, SAOffset count, SAFile file) {
        const SAOffset written = std::fwrite(p, size, count, reinterpret_cast<FILE*>(file));
        return keepingError(written, written < count);
    };
    // A seek writes out what stdio buffered first.
    hooks.FSeek = [](SAFile file, SAOffset offset, int whence) {
        const SAOffset result = std::fseek(reinterpret_cast<FILE*>(file), long(offset), whence);
        return keepingError(result, result != 0);
    };
    hooks.FFlush = [](SAFile file) {
        const int result = std::fflush(reinterpret_cast<FILE*>(file));
        return keepingError(result, result != 0);
    };
    hooks.FClose = [](SAFile file) {
        const int result = std::fclose(reinterpret_cast<FILE*>(file));
        return keepingError(result, result != 0);
    };
    // "Failure writing DBF record 1631: No space left on device".
    hooks.Error = [](const char* message) {
        QString text = QString::fromLocal8Bit(message);
        if (writeError != 0) {
            if (text.endsWith(u'.'))
                text.chop(1);
            text += QStringLiteral(": ") + qt_error_string(writeError);
        }
        shapelibMessage() = text;
    };
    return hooks;
}

// A date as the grid shows it: ISO, the locale's own date form, or day.month.year;
// empty when it is none or names a day the calendar has not.
QByteArray dbfDate(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::tm parts{};
    const char* end = nullptr;
    for (const char* form : {"%Y-%m-%d", "%x", "%d.%m.%Y"}) {
        parts = std::tm{};
        // What follows the date is its time.
        end = strptime(bytes.constData(), form, &parts);
        if (end)
            break;
    }
    if (!end || !QDate::isValid(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday))
        return QByteArray();
    return QStringLiteral("%1%2%3")
        .arg(parts.tm_year + 1900, 4, 10, QChar(u'0'))
        .arg(parts.tm_mon + 1, 2, 10, QChar(u'0'))
        .arg(parts.tm_mday, 2, 10, QChar(u'0'))
        .toLatin1();
}

// stdio meets a full disk only when it writes out its buffers, which shapelib does not
// check when it closes a table: the file read back says whether all of it is there.
bool isComplete(int fd, int records, qint64 size)
{
    struct stat info {};
    char header[8];
    if (::fstat(fd, &info) != 0) {
        shapelibMessage() = qt_error_string(errno);
        return false;
    }
    if (info.st_size < size || ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
        qFromLittleEndian<qint32>(header + 4) != records) {
        shapelibMessage() = writeError != 0 ? QStringLiteral("the file is incomplete: ") + qt_error_string(writeError)
                                            : QStringLiteral("the file is incomplete (disk full?)");
        return false;
    }
    return true;
}

}  // namespace

QByteArray DbfTable::StoredFieldName(const QString& column)
{
    return ansi(column).left(XBASE_FLDNAME_LEN_WRITE);
}

DbfTable::DbfTable(const QString& name, const QString& path)
    : m_name(name), m_path(path), m_file(path, OwnFile::Mode::OfReplaced)
{
}

DbfTable::~DbfTable()
{
    // The new file goes with its table.
    if (m_handle)
        DBFClose(m_handle);
}

bool DbfTable::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool DbfTable::Create(const QStringList& columns)
{
    shapelibMessage().clear();
    writeError = 0;
    m_columns = columns;
    m_cut = QList<int>(columns.size(), 0);
    m_lost = QList<int>(columns.size(), 0);
    // The new file made with the old table's mode, which keeps it.
    if (!m_file.Open())
        return fail(m_file.ErrorString());
    SAHooks hooks = tableHooks();
    tableFile = m_file.Handle();
    m_handle = DBFCreateLL(QFile::encodeName(m_path).constData(), kCodePage, &hooks);
    tableFile = -1;
    if (!m_handle)
        return fail(QStringLiteral("Cannot create file <%1>: %2").arg(m_path, shapelibMessage()));
    const QDate today = QDate::currentDate();
    DBFSetLastModifiedDate(m_handle, today.year() - 1900, today.month(), today.day());
    return true;
}

bool DbfTable::AddField(const QByteArray& stored, const DbfFieldType& type)
{
    if (DBFAddNativeFieldType(m_handle, stored.constData(), type.native, type.width, type.decimals) < 0)
        return fail(QStringLiteral("Cannot add field '%1'").arg(QString::fromLatin1(stored)));
    return true;
}

bool DbfTable::AppendRecord(const std::vector<int>& fields, const std::vector<SqlValue>& values)
{
    shapelibMessage().clear();
    writeError = 0;
    const int record = DBFGetRecordCount(m_handle);
    const int row = record + 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int field = fields[i];
        const SqlValue& value = values[i];
        const QString& column = m_columns[field];
        int ok = 0;
        switch (DBFGetNativeFieldType(m_handle, field)) {
        case 'C': {
            QByteArray text = ansi(value.raw);
            if (lostCharacters(value.raw, text))
                ++m_lost[field];
            if (const int width = m_handle->panFieldSize[field]; text.size() > width) {
                text.truncate(width);
                ++m_cut[field];
            }
            ok = DBFWriteStringAttribute(m_handle, record, field, text.constData());
            break;
        }
        case 'N':
        case 'F': {
            if (value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            const int width = m_handle->panFieldSize[field];
            QByteArray digits = FixedDecimal(value.raw, m_handle->panFieldDecimals[field]);
            // "0.1234" in a field of 5 places: ".1234", as dBASE writes it.
            if (digits.size() > width && (digits.startsWith("0.") || digits.startsWith("-0.")))
                digits.remove(digits.indexOf('0'), 1);
            if (digits.isEmpty() || digits.size() > width)
                return fail(QStringLiteral("Value %1 does not fit field '%2' in row %3").arg(value.raw, column).arg(row));
            digits.prepend(QByteArray(width - digits.size(), ' '));
            ok = DBFWriteAttributeDirectly(m_handle, record, field, digits.data());
            break;
        }
        case 'L':
            if (value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            ok = DBFWriteLogicalAttribute(m_handle, record, field, value.raw.toDouble() != 0 ? 'T' : 'F');
            break;
        case 'D': {
            if (!value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            const QByteArray date = value.raw.isEmpty() ? QByteArray() : dbfDate(value.raw);
            if (date.isEmpty() && !value.raw.isEmpty())
                return fail(QStringLiteral("Invalid date '%1' for field '%2' in row %3").arg(value.raw, column).arg(row));
            // shapelib writes a date field's text as it is given.
            QByteArray stored = date.isEmpty() ? QByteArray(8, ' ') : date;
            ok = DBFWriteAttributeDirectly(m_handle, record, field, stored.data());
            break;
        }
        }
        if (!ok)
            return fail(QStringLiteral("Cannot write field '%1' in row %2: %3").arg(column).arg(row).arg(shapelibMessage()));
    }
    return true;
}

bool DbfTable::Commit(QStringList* changedTexts)
{
    const int records = DBFGetRecordCount(m_handle);
    const qint64 size = m_handle->nHeaderLength + qint64(records) * m_handle->nRecordLength;
    for (int f = 0; f < m_cut.size(); ++f) {
        if (m_lost[f] > 0)
            *changedTexts << QStringLiteral("Table <%1>: %2 values of field '%3' hold characters outside "
                                            "windows-1251, stored as 0x1A")
                                 .arg(m_path)
                                 .arg(m_lost[f])
                                 .arg(m_columns[f]);
        if (m_cut[f] > 0)
            *changedTexts << QStringLiteral("Table <%1>: %2 values of field '%3' cut to %4 characters")
                                 .arg(m_path)
                                 .arg(m_cut[f])
                                 .arg(m_columns[f])
                                 .arg(m_handle->panFieldSize[f]);
    }
    writeError = 0;
    DBFClose(m_handle);
    m_handle = nullptr;
    if (!isComplete(m_file.Handle(), records, size))
        return fail(QStringLiteral("Cannot write the table <%1>: %2").arg(m_path, shapelibMessage()));
    if (!m_file.Commit())
        return fail(QStringLiteral("Cannot write the table <%1>: %2").arg(m_path, m_file.ErrorString()));
    return true;
}
