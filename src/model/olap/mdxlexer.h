#pragma once
// Splits MDX text into tokens. Keywords are plain identifiers here; the parser compares
// them without regard to case.

#include <QList>
#include <QString>

#include "model/olap/olaperror.h"

enum class MdxTok {
    End,
    Ident,      // MEMBERS, Crossjoin, KPI_Name
    Bracketed,  // [Sales Amount], "]]" read as "]"
    Number,
    String,     // "text"
    Quoted,     // 'text': an expression in WITH definitions, a string elsewhere
    Amp,        // & before a member key
    Dot,
    Comma,
    LBrace,
    RBrace,
    LParen,
    RParen,
    Semicolon,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};

struct MdxToken {
    MdxTok type = MdxTok::End;
    QString text;
    int pos = 0;
    // Quoted only: where each character of `text` stands in the whole query.
    QList<int> offsets;
};

// `offsets` maps each character of `text` to its place in the whole query (null: the
// text is the query itself). The list always ends with an End token.
bool LexMdx(const QString& text, const QList<int>* offsets, QList<MdxToken>* tokens,
            OlapError* error);
// How a token is quoted in messages.
QString MdxTokenText(const MdxToken& token);
