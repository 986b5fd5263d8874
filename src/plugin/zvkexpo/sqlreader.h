#pragma once
// Reads one statement of the dBASE driver's SQL left to right, a token at a time; each
// reader call skips the blanks before it. Identifiers are bracketed ("]]" stands for
// "]") or plain words; text literals take "''" for an apostrophe.

#include <QString>
#include <QStringView>

// A literal of a statement: a text, or a number as its decimal text.
struct SqlValue {
    bool text = false;
    QString raw;
};

class SqlReader {
public:
    explicit SqlReader(const QString& sql) : m_sql(sql) {}

    // The word, in any letter case, not followed by more of a word.
    bool keyword(QStringView word);
    bool punct(QChar c);
    bool identifier(QString* name);
    bool word(QString* text);
    bool integer(int* value);
    bool literal(SqlValue* value);
    // Only blanks and an optional ";" are left.
    bool atEnd();

private:
    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    void skip();

    const QString& m_sql;
    qsizetype m_at = 0;
};
