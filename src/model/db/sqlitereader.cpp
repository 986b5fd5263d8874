#include "model/db/sqlitereader.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <limits>
#include <memory>
#include <vector>
#include <sqlite3.h>

#include "model/db/dbtable.h"

namespace {
QString sqliteText(const void* text, int bytes)
{
    return QString(static_cast<const QChar*>(text), bytes / qsizetype(sizeof(QChar)));
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The texts of one column as they are read, into `rows`. ASCII is taken from SQLite's
// UTF-8 without its conversion to UTF-16; the rest goes through it, so every text reads
// as before. Report columns repeat a few values (regions, products, months) a million
// times: recent values are kept in a small table by a hash of their bytes and the
// rows hold each once; a column whose values mostly miss it stops using it.
class TextColumn {
public:
    // The text's index in `rows`.
    qsizetype Read(sqlite3_stmt* statement, int column, DbRows* rows)
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const QByteArrayView text(bytes, sqlite3_column_bytes(statement, column));
        Slot* slot = nullptr;
        if (m_bSharing) {
            if (m_slots.empty())
                m_slots.resize(kSlots);
            slot = &m_slots[hash(text) % kSlots];
            if (slot->text >= 0 && slot->bytes == text) {
                ++m_nHits;
                return slot->text;
            }
        }
        // Copied first: asking for UTF-16 frees SQLite's UTF-8 bytes.
        if (slot)
            slot->bytes = text.toByteArray();
        const qsizetype value = rows->AddText(
            isAscii(text) ? QString::fromLatin1(text)
                          : sqliteText(sqlite3_column_text16(statement, column), sqlite3_column_bytes16(statement, column)));
        if (slot) {
            slot->text = value;
            if (++m_nMisses > kSlots && m_nMisses > m_nHits) {
                m_bSharing = false;
                m_slots = {};
            }
        }
        return value;
    }

private:
    static constexpr int kSlots = 509;
    struct Slot {
        QByteArray bytes;
        qsizetype text = -1;
    };
    // FNV-1a: short texts, and only a table slot to pick.
    static quint32 hash(QByteArrayView text)
    {
        quint32 h = 2166136261u;
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }

    std::vector<Slot> m_slots;
    qsizetype m_nHits = 0;
    qsizetype m_nMisses = 0;
    bool m_bSharing = true;
};

// Qt's SQLite driver types a column by its declared type, else by its first value; a
// text in a column so typed as a real number is read as that number.
bool sqliteFloating(sqlite3_stmt* statement, int column)
{
    const void* declared = sqlite3_column_decltype16(statement, column);
    const QString type = declared ? QString(static_cast<const QChar*>(declared)).toLower() : QString();
    if (type.isEmpty())
        return sqlite3_column_type(statement, column) == SQLITE_FLOAT;
    return type == u"double" || type == u"float" || type == u"real" || type.startsWith(u"numeric");
}

// How the values of one column are taken while the rows are read.
struct Column {
    bool floating = false;
    bool fits = true;  // all its integers fit 32 bits
};
}

// SQLite's own handle under Qt's connection, null when the driver is not SQLite's.
sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqliteRead ReadSqlite(sqlite3* handle, const QString& sql, DbTable* table, QString* error)
{
    sqlite3_stmt* prepared = nullptr;
    const void* tail = nullptr;
    const int code = sqlite3_prepare16_v2(handle, sql.utf16(), int((sql.size() + 1) * sizeof(QChar)),
                                          &prepared, &tail);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared, sqlite3_finalize);
    if (code != SQLITE_OK) {
        // As Qt's driver words it; a text refused once is not prepared a second time.
        *error = QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))) +
            QStringLiteral(" Unable to execute statement");
        return SqliteRead::Failed;
    }
    if (!prepared || sqlite3_column_count(prepared) == 0 ||
        (tail && !QString(static_cast<const QChar*>(tail)).trimmed().isEmpty()))
        return SqliteRead::NotRead;

    const int count = sqlite3_column_count(prepared);
    DbTable result;
    result.rows = DbRows(count);
    for (int i = 0; i < count; ++i)
        result.fields << QString(static_cast<const QChar*>(sqlite3_column_name16(prepared, i))).remove(u'"');
    QList<Column> columns(count);
    std::vector<TextColumn> texts(count);
    for (bool first = true;; first = false) {
        const int step = sqlite3_step(prepared);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            // As Qt's driver words it.
            *error = QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))) +
                QStringLiteral(" Unable to fetch row");
            return SqliteRead::Failed;
        }
        if (first)
            for (int i = 0; i < count; ++i)
                columns[i].floating = sqliteFloating(prepared, i);
        DbRows& rows = result.rows;
        const qsizetype row = rows.AppendRow();
        for (int i = 0; i < count; ++i) {
            Column& column = columns[i];
            switch (sqlite3_column_type(prepared, i)) {
            case SQLITE_NULL:
                rows.SetNull(row, i);
                break;
            case SQLITE_INTEGER: {
                // Taken as 32-bit while the column's integers fit, as narrowIntegers
                // leaves them: the rows are not walked again. The first that does not
                // fit turns the column's earlier ones back into 64-bit ones.
                const qlonglong number = sqlite3_column_int64(prepared, i);
                const bool fits = number >= std::numeric_limits<int>::min() &&
                    number <= std::numeric_limits<int>::max();
                if (column.fits && !fits)
                    rows.WidenIntegers(i);
                column.fits = column.fits && fits;
                if (column.fits)
                    rows.SetInt(row, i, int(number));
                else
                    rows.SetLongLong(row, i, number);
                break;
            }
            case SQLITE_FLOAT:
                rows.SetDouble(row, i, sqlite3_column_double(prepared, i));
                break;
            case SQLITE_BLOB: {
                const char* bytes = static_cast<const char*>(sqlite3_column_blob(prepared, i));
                rows.SetValue(row, i, QVariant(QByteArray(bytes, sqlite3_column_bytes(prepared, i))));
                break;
            }
            default:
                if (column.floating) {
                    const void* text = sqlite3_column_text16(prepared, i);
                    rows.SetDouble(row, i, sqliteText(text, sqlite3_column_bytes16(prepared, i)).toDouble());
                } else {
                    rows.SetText(row, i, texts[i].Read(prepared, i, &rows));
                }
                break;
            }
        }
    }
    // The result may be kept for the rest of the run.
    result.rows.squeeze();
    *table = std::move(result);
    return SqliteRead::Read;
}
