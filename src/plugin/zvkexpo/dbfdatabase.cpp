/*
 * Carries out the small SQL of its header on dBASE tables in one folder. Open takes the folder
 * from the connect string, Execute reads each statement with SqlReader and hands it to create or
 * insert, and Commit writes every table made since the last Commit. Between Create and Commit a
 * table lives only in m_tables, so Insert finds only tables this object made, and a successful
 * Commit empties that list. Each failing step sets m_strError through fail and returns false.
 */
#include "dbfdatabase.h"

#include <QDir>
#include <QFileInfo>

#include "dbftable.h"
#include "sqlreader.h"

namespace {

// The largest widths accepted, and also the widths used when a type has no size: char alone is 254
// wide, numeric alone 20 wide with 6 places.
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumberWidth = 20;

// `type` read from the column's definition; false when it is no type of the list.
bool readType(SqlReader& in, DbfFieldType* field, QString* typeText)
{
    QString word;
    if (!in.word(&word))
        return false;
    *typeText = word;
    // -1 stands for "not given", so an explicit size of 0 still counts as sized and is then
    // refused by the width checks (char(0) fails).
    int size = -1;
    int decimals = -1;
    // typeText keeps the word and its numbers as written, only for the error message, e.g.
    // "varchar(300)".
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
    // char(300) gives width 300 and fails; char(10,2) fails because char takes no places.
    if (type == u"char" || type == u"character" || type == u"varchar") {
        *field = {'C', sized ? size : kMaxCharWidth, 0};
        return decimals < 0 && field->width >= 1 && field->width <= kMaxCharWidth;
    }
    // numeric(10,2) gives N,10,2 and passes; numeric(5) gives 0 places; numeric alone gives 20,6;
    // numeric(5,5) fails because the places must stay below the width.
    if (type == u"numeric" || type == u"decimal") {
        *field = {'N', sized ? size : kMaxNumberWidth, decimals < 0 ? (sized ? 0 : 6) : decimals};
        // The point takes a place of the width; the rest may all be places: a number
        // below 1 goes without its leading 0 where the field needs its room (".1234").
        return field->width >= 1 && field->width <= kMaxNumberWidth && field->decimals >= 0 &&
               (field->decimals == 0 || field->decimals < field->width);
    }
    // The types below take no size, so int(4) or date(8) is refused.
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

}  // namespace

DbfDatabase::DbfDatabase() = default;

// The new files go with their tables.
DbfDatabase::~DbfDatabase() = default;

bool DbfDatabase::fail(const QString& text)
{
    m_strError = text;
    return false;
}

// The last "Dbq=" part wins; its key is matched in any case and the rest is kept as written. The
// folder is cleared first, so a failed Open leaves Execute answering "Not connected".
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
    if (m_strFolder.isEmpty())
        return fail(QStringLiteral("Not connected"));
    // Only the two statement forms are known; anything else ends as "Invalid SQL statement".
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
    // The path is built before the fields are read so that duplicates are found by full path,
    // among the tables this object holds.
    auto table = std::make_unique<DbfTable>(name, QDir(m_strFolder).filePath(name));
    for (const auto& other : m_tables)
        if (other->Path() == table->Path())
            return fail(QStringLiteral("Table '%1' already exists").arg(name));

    struct Field {
        QByteArray name;
        DbfFieldType type;
    };
    std::vector<Field> fields;
    QStringList columns;
    do {
        QString column;
        if (!in.identifier(&column))
            return fail(QStringLiteral("Syntax error in field definition"));
        DbfFieldType type{};
        QString typeText;
        if (!readType(in, &type, &typeText))
            return fail(QStringLiteral("Unknown DBF column type '%1' of column '%2'").arg(typeText, column));
        // Fields clash by their stored names, compared without case through qstricmp, so two SQL
        // names that store alike fail here; an empty stored name fails too.
        QByteArray stored = DbfTable::StoredFieldName(column);
        for (const Field& other : fields)
            if (qstricmp(other.name.constData(), stored.constData()) == 0)
                stored.clear();
        if (stored.isEmpty())
            return fail(QStringLiteral("Field name '%1' is empty or used twice").arg(column));
        fields.push_back({stored, type});
        columns << column;
    } while (in.punct(u','));
    // Text after the closing parenthesis fails the statement before any file is made.
    if (!in.punct(u')') || !in.atEnd())
        return fail(QStringLiteral("Syntax error in CREATE TABLE statement"));

    // Create gets the SQL column names, which insert later matches; the stored fields are added
    // after.
    if (!table->Create(columns))
        return fail(table->Error());
    DbfTable& made = *m_tables.emplace_back(std::move(table));
    for (const Field& field : fields)
        if (!made.AddField(field.name, field.type))
            return fail(made.Error());
    return true;
}

bool DbfDatabase::insert(SqlReader& in)
{
    QString name;
    if (!in.identifier(&name))
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    // The table is found by its name compared exactly, with case, unlike the column lookup below.
    DbfTable* table = nullptr;
    for (const auto& candidate : m_tables)
        if (candidate->Name() == name)
            table = candidate.get();
    if (!table)
        return fail(QStringLiteral("Table '%1' not found").arg(name));

    // Column indices in the order the statement names them, so values pair with columns by
    // position: "(b,a) Values(1,2)" puts 1 in b.
    std::vector<int> fields;
    if (!in.punct(u'('))
        return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
    do {
        QString column;
        if (!in.identifier(&column))
            return fail(QStringLiteral("Syntax error in INSERT INTO statement"));
        int index = -1;
        // The first SQL column name given to Create that matches without case is taken.
        for (int i = 0; i < table->Columns().size() && index < 0; ++i)
            if (table->Columns()[i].compare(column, Qt::CaseInsensitive) == 0)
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
    // The counts are compared only once both lists have been read: "(a,b) Values(1)" fails here.
    if (values.size() != fields.size())
        return fail(QStringLiteral("Number of query values and destination fields are not the same"));
    // A value the table cannot store fails the statement with the table's own error text.
    return table->AppendRecord(fields, values) || fail(table->Error());
}

bool DbfDatabase::Commit()
{
    // The list of changed texts is rebuilt by each Commit; a failing table stops the loop, the
    // later tables are not reached, and m_tables is kept.
    m_lstChangedTexts.clear();
    for (const auto& table : m_tables)
        if (!table->Commit(&m_lstChangedTexts))
            return fail(table->Error());
    // Once committed the tables are let go, so a later Insert into one of them finds no table.
    m_tables.clear();
    return true;
}
