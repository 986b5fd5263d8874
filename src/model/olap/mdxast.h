#pragma once
// The parsed form of an MDX query. Names are kept as written; what they denote is
// decided against the cube when the query is answered.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A key of several parts, &[2023]&[Q1], is one name part whose text holds the parts
// joined by this character; member keys of several columns are joined the same way.
inline constexpr char16_t kKeySeparator = u'\x1f';

// One part of a name: [Region], Sales, or the key part &[12].
struct MdxNamePart {
    QString text;
    bool isKey = false;
    int pos = 0;
};

struct MdxNode {
    enum class Kind {
        Name,      // parts
        Number,    // number
        Null,      // the empty value, NULL
        String,    // text
        Set,       // {args}
        Tuple,     // (args), two or more
        Call,      // text(args)
        Members,   // args[0].Members
        Children,  // args[0].Children
        Unary,     // text is "-", "+" or "not"
        Binary     // text is "+", "-", "*", "/", "=", "<>", "<", "<=", ">", ">=", "and", "or"
    };

    Kind kind = Kind::Name;
    int pos = 0;
    QString text;
    double number = 0;
    QList<MdxNamePart> parts;
    std::vector<std::unique_ptr<MdxNode>> args;
};

struct MdxWith {
    bool isSet = false;
    QList<MdxNamePart> name;
    int pos = 0;
    std::unique_ptr<MdxNode> expr;
};

struct MdxAxis {
    int number = 0;
    int pos = 0;
    bool nonEmpty = false;
    std::unique_ptr<MdxNode> set;
    QStringList properties;
};

struct MdxQuery {
    std::vector<MdxWith> withs;
    std::vector<MdxAxis> axes;
    QString cube;
    int cubePos = 0;
    std::unique_ptr<MdxNode> slicer;
};

// "[Region].[Geography].&[7]": a name as MDX writes it.
QString MdxNameText(const QList<MdxNamePart>& parts);
// "[Sales ]]Q1]": a name part in brackets.
QString MdxQuote(const QString& name);
