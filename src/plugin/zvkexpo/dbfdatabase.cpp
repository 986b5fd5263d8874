#include "dbfdatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <shapefil.h>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixeddecimal.h"
#include "model/app/ownfile.h"

namespace {

// dBASE language driver id of windows-1251.
const char* const kCodePage = "LDID/201";
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumberWidth = 20;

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

struct SqlValue {
    bool text = false;
    QString raw;
};

// What shapelib last said went wrong. Its own reporter prints to stderr, which a run
// from cron must keep for its one line.
QString& shapelibMessage()
{
    static QString message;
    return message;
}

// The new file of the table being created.
thread_local int tableFile = -1;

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
    hooks.Error = [](const char* message) { shapelibMessage() = QString::fromLocal8Bit(message); };
    return hooks;
}

}  // namespace

// Reads one statement left to right; each reader call skips the blanks before it.
class SqlReader {
public:
    explicit SqlReader(const QString& sql) : m_sql(sql) {}

    bool keyword(QStringView word)
    {
        skip();
        const qsizetype end = m_at + word.size();
        if (end > m_sql.size() || QStringView(m_sql).mid(m_at, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
            (end < m_sql.size() && isWordChar(m_sql[end])))
            return false;
        m_at = end;
        return true;
    }
    bool punct(QChar c)
    {
        skip();
        if (m_at >= m_sql.size() || m_sql[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool identifier(QString* name)
    {
        skip();
        name->clear();
        if (m_at < m_sql.size() && m_sql[m_at] == u'[') {
            for (qsizetype i = m_at + 1; i < m_sql.size(); ++i) {
                if (m_sql[i] != u']') {
                    name->append(m_sql[i]);
                } else if (i + 1 < m_sql.size() && m_sql[i + 1] == u']') {
                    name->append(u']');
                    ++i;
                } else {
                    m_at = i + 1;
                    return true;
                }
            }
            return false;
        }
        return word(name);
    }
    bool word(QString* text)
    {
        skip();
        const qsizetype start = m_at;
        while (m_at < m_sql.size() && isWordChar(m_sql[m_at]))
            ++m_at;
        *text = m_sql.mid(start, m_at - start);
        return m_at > start;
    }
    bool integer(int* value)
    {
        QString digits;
        if (!word(&digits))
            return false;
        bool ok = false;
        *value = digits.toInt(&ok);
        return ok;
    }
    bool literal(SqlValue* value)
    {
        skip();
        value->raw.clear();
        if (m_at < m_sql.size() && m_sql[m_at] == u'\'') {
            value->text = true;
            for (qsizetype i = m_at + 1; i < m_sql.size(); ++i) {
                if (m_sql[i] != u'\'') {
                    value->raw.append(m_sql[i]);
                } else if (i + 1 < m_sql.size() && m_sql[i + 1] == u'\'') {
                    value->raw.append(u'\'');
                    ++i;
                } else {
                    m_at = i + 1;
                    return true;
                }
            }
            return false;
        }
        value->text = false;
        const qsizetype start = m_at;
        if (m_at < m_sql.size() && (m_sql[m_at] == u'-' || m_sql[m_at] == u'+'))
            ++m_at;
        while (m_at < m_sql.size() && (m_sql[m_at].isDigit() || m_sql[m_at] == u'.' || m_sql[m_at] == u'e' ||
                                       m_sql[m_at] == u'E' ||
                                       ((m_sql[m_at] == u'-' || m_sql[m_at] == u'+') &&
                                        (m_sql[m_at - 1] == u'e' || m_sql[m_at - 1] == u'E'))))
            ++m_at;
        value->raw = m_sql.mid(start, m_at - start);
        bool ok = false;
        value->raw.toDouble(&ok);
        return ok;
    }
    // Only blanks and an optional ";" are left.
    bool atEnd()
    {
        punct(u';');
        skip();
        return m_at == m_sql.size();
    }

private:
    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    void skip()
    {
        while (m_at < m_sql.size() && m_sql[m_at].isSpace())
            ++m_at;
    }

    const QString& m_sql;
    qsizetype m_at = 0;
};

struct DbfDatabase::Table {
    explicit Table(const QString& target) : path(target), file(target, OwnFile::Mode::OfReplaced) {}
    QString name;
    QString path;
    OwnFile file;
    DBFHandle handle = nullptr;
    QStringList fields;
    QList<int> cut;   // per field, the texts cut to its width
    QList<int> lost;  // per field, the texts with characters outside the code page
};

namespace {

struct FieldType {
    char native;
    int width;
    int decimals;
};

// `type` read from the column's definition; false when it is no type of the list.
bool readType(SqlReader& in, FieldType* field, QString* typeText)
{
    QString word;
    if (!in.word(&word))
        return false;
    *typeText = word;
    int size = -1;
    int decimals = -1;
    if (in.punct(u'(')) {
        if (!in.integer(&size))
            return false;
        if (in.punct(u',') && !in.integer(&decimals))
            return false;
        if (!in.punct(u')'))
            return false;
        *typeText += decimals < 0 ? QStringLiteral("(%1)").arg(size) : QStringLiteral("(%1,%2)").arg(size).arg(decimals);
    }
    const QString type = word.toLower();
    const bool sized = size >= 0;
    if (type == u"char" || type == u"character" || type == u"varchar") {
        *field = {'C', sized ? size : kMaxCharWidth, 0};
        return decimals < 0 && field->width >= 1 && field->width <= kMaxCharWidth;
    }
    if (type == u"numeric" || type == u"decimal") {
        *field = {'N', sized ? size : kMaxNumberWidth, decimals < 0 ? (sized ? 0 : 6) : decimals};
        return field->width >= 1 && field->width <= kMaxNumberWidth && field->decimals >= 0 &&
               (field->decimals == 0 || field->decimals <= field->width - 2);
    }
    if (sized)
        return false;
    if (type == u"integer" || type == u"int" || type == u"smallint")
        *field = {'N', 11, 0};
    else if (type == u"float" || type == u"double" || type == u"real")
        *field = {'F', kMaxNumberWidth, 6};
    else if (type == u"date")
        *field = {'D', 8, 0};
    else if (type == u"logical" || type == u"bit" || type == u"boolean")
        *field = {'L', 1, 0};
    else
        return false;
    return true;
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
        shapelibMessage() = QStringLiteral("the file is incomplete (disk full?)");
        return false;
    }
    return true;
}

}  // namespace

DbfDatabase::DbfDatabase() = default;

DbfDatabase::~DbfDatabase()
{
    discard();
}

bool DbfDatabase::fail(const QString& text)
{
    m_strError = text;
    return false;
}

void DbfDatabase::discard()
{
    // The new files go with their tables.
    for (const auto& table : m_tables)
        if (table->handle)
            DBFClose(table->handle);
    m_tables.clear();
}

bool DbfDatabase::Open(const QString& connect)
{
    m_strFolder.clear();
    for (const QString& part : connect.split(u';')) {
        if (part.startsWith(QLatin1String("Dbq="), Qt::CaseInsensitive))
            m_strFolder = part.mid(4);
    }
    if (m_strFolder.isEmpty() || !QFileInfo(m_strFolder).isDir())
        return fail(QStringLiteral("Folder <%1> not found").arg(m_strFolder));
    return true;
}

bool DbfDatabase::Execute(const QString& sql)
{
    shapelibMessage().clear();
    if (m_strFolder.isEmpty())
        return fail(QStringLiteral("Not connected"));
    SqlReader in(sql);
    if (in.keyword(u"Create") && in.keyword(u"Table"))
        return create(in);
    if (in.keyword(u"Insert") && in.keyword(u"Into"))
        return insert(in);
    return fail(QStringLiteral("Invalid SQL statement"));
}

bool DbfDatabase::create(SqlReader& in)
{
    QString name;
    if (!in.identifier(&name) || !in.punct(u'('))
        return fail(QStringLiteral("Syntax error in CREATE TABLE statement"));
    // A table is a file of the folder, never one elsewhere.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return fail(QStringLiteral("Invalid table name '%1'").arg(name));
    auto table = std::make_unique<Table>(QDir(m_strFolder).filePath(name));
    table->name = name;
    for (const auto& other : m_tables)
        if (other->path == table->path)
            return fail(QStringLiteral("Table '%1' already exists").arg(name));

    struct Field {
        QByteArray name;
        FieldType type;
    };
    std::vector<Field> fields;
    do {
        QString column;
        if (!in.identifier(&column))
            return fail(QStringLiteral("Syntax error in field definition"));
        FieldType type{};
        QString typeText;
        if (!readType(in, &type, &typeText))
            return fail(QStringLiteral("Unknown DBF column type '%1' of column '%2'").arg(typeText, column));
        QByteArray stored = ansi(column).left(XBASE_FLDNAME_LEN_WRITE);
        for (const Field& other : fields)
            if (qstricmp(other.name.constData(), stored.constData()) == 0)
                stored.clear();
        if (stored.isEmpty())
            return fail(QStringLiteral("Field name '%1' is empty or used twice").arg(column));
        fields.push_back({stored, type});
        table->fields << column;
        table->cut << 0;
        table->lost << 0;
    } while (in.punct(u','));
    if (!in.punct(u')') || !in.atEnd())
        return fail(QStringLiteral("Syntax error in CREATE TABLE statement"));

    // The new file made with the old table's mode, which keeps it.
    if (!table->file.Open())
        return fail(table->file.ErrorString());
    SAHooks hooks = tableHooks();
    tableFile = table->file.Handle();
    table->handle = DBFCreateLL(QFile::encodeName(table->path).constData(), kCodePage, &hooks);
    tableFile = -1;
    if (!table->handle)
        return fail(QStringLiteral("Cannot create file <%1>: %2").arg(table->path, shapelibMessage()));
    const QDate today = QDate::currentDate();
    DBFSetLastModifiedDate(table->handle, today.year() - 1900, today.month(), today.day());
    const Table& made = *m_tables.emplace_back(std::move(table));
    for (const Field& field : fields)
        if (DBFAddNativeFieldType(made.handle, field.name.constData(), field.type.native, field.type.width,
                                  field.type.decimals) < 0)
            return fail(QStringLiteral("Cannot add field '%1'").arg(QString::fromLatin1(field.name)));
    return true;
}

bool DbfDatabase::insert(SqlReader& in)
{
    QString name;
    if (!in.identifier(&name))
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    Table* table = nullptr;
    for (const auto& candidate : m_tables)
        if (candidate->name == name)
            table = candidate.get();
    if (!table)
        return fail(QStringLiteral("Table '%1' not found").arg(name));

    std::vector<int> fields;
    if (!in.punct(u'('))
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    do {
        QString column;
        if (!in.identifier(&column))
            return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
        int index = -1;
        for (int i = 0; i < table->fields.size() && index < 0; ++i)
            if (table->fields[i].compare(column, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            return fail(QStringLiteral("Unknown field name '%1'").arg(column));
        fields.push_back(index);
    } while (in.punct(u','));
    std::vector<SqlValue> values;
    if (!in.punct(u')') || !in.keyword(u"Values") || !in.punct(u'('))
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    do {
        SqlValue value;
        if (!in.literal(&value))
            return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
        values.push_back(value);
    } while (in.punct(u','));
    if (!in.punct(u')') || !in.atEnd())
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    if (values.size() != fields.size())
        return fail(QStringLiteral("Number of query values and destination fields are not the same"));

    const int record = DBFGetRecordCount(table->handle);
    const int row = record + 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int field = fields[i];
        const SqlValue& value = values[i];
        const QString& column = table->fields[field];
        int ok = 0;
        switch (DBFGetNativeFieldType(table->handle, field)) {
        case 'C': {
            QByteArray text = ansi(value.raw);
            if (lostCharacters(value.raw, text))
                ++table->lost[field];
            if (const int width = table->handle->panFieldSize[field]; text.size() > width) {
                text.truncate(width);
                ++table->cut[field];
            }
            ok = DBFWriteStringAttribute(table->handle, record, field, text.constData());
            break;
        }
        case 'N':
        case 'F': {
            if (value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            const int width = table->handle->panFieldSize[field];
            QByteArray digits = FixedDecimal(value.raw, table->handle->panFieldDecimals[field]);
            if (digits.isEmpty() || digits.size() > width)
                return fail(QStringLiteral("Value %1 does not fit field '%2' in row %3").arg(value.raw, column).arg(row));
            digits.prepend(QByteArray(width - digits.size(), ' '));
            ok = DBFWriteAttributeDirectly(table->handle, record, field, digits.data());
            break;
        }
        case 'L':
            if (value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            ok = DBFWriteLogicalAttribute(table->handle, record, field, value.raw.toDouble() != 0 ? 'T' : 'F');
            break;
        case 'D': {
            if (!value.text)
                return fail(QStringLiteral("Data type mismatch in field '%1'").arg(column));
            const QByteArray date = value.raw.isEmpty() ? QByteArray() : dbfDate(value.raw);
            if (date.isEmpty() && !value.raw.isEmpty())
                return fail(QStringLiteral("Invalid date '%1' for field '%2' in row %3").arg(value.raw, column).arg(row));
            // shapelib writes a date field's text as it is given.
            QByteArray stored = date.isEmpty() ? QByteArray(8, ' ') : date;
            ok = DBFWriteAttributeDirectly(table->handle, record, field, stored.data());
            break;
        }
        }
        if (!ok)
            return fail(QStringLiteral("Cannot write field '%1' in row %2: %3").arg(column).arg(row).arg(shapelibMessage()));
    }
    return true;
}

bool DbfDatabase::Commit()
{
    m_lstChangedTexts.clear();
    for (const auto& table : m_tables) {
        const int records = DBFGetRecordCount(table->handle);
        const qint64 size = table->handle->nHeaderLength + qint64(records) * table->handle->nRecordLength;
        for (int f = 0; f < table->cut.size(); ++f) {
            if (table->lost[f] > 0)
                m_lstChangedTexts << QStringLiteral("Table <%1>: %2 values of field '%3' hold characters outside "
                                                    "windows-1251, stored as 0x1A")
                                         .arg(table->path)
                                         .arg(table->lost[f])
                                         .arg(table->fields[f]);
            if (table->cut[f] > 0)
                m_lstChangedTexts << QStringLiteral("Table <%1>: %2 values of field '%3' cut to %4 characters")
                                         .arg(table->path)
                                         .arg(table->cut[f])
                                         .arg(table->fields[f])
                                         .arg(table->handle->panFieldSize[f]);
        }
        DBFClose(table->handle);
        table->handle = nullptr;
        if (!isComplete(table->file.Handle(), records, size))
            return fail(QStringLiteral("Cannot write the table <%1>: %2").arg(table->path, shapelibMessage()));
        if (!table->file.Commit())
            return fail(QStringLiteral("Cannot write the table <%1>: %2").arg(table->path, table->file.ErrorString()));
    }
    m_tables.clear();
    return true;
}
