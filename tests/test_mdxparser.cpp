/*
 * Checks the MDX parser by turning each parsed query into one line of text and comparing it with
 * the expected text. Dump walks an expression tree recursively and writes names as MdxNameText
 * gives them, calls in lower case, and operators in prefix form with their operands in brackets.
 * DumpQuery joins the WITH definitions, the axes, the cube and the slicer with " | ", in that
 * order. Parsed runs ParseMdx and returns either that text or "ERROR " followed by the error text,
 * so every test compares plain strings.
 */
#include <gtest/gtest.h>

#include "model/olap/mdxparser.h"
#include "support/qtprint.h"

namespace {
// A compact picture of a parsed expression: calls and operators in prefix form.
QString Dump(const MdxNode& node)
{
    // Children are dumped before the switch, so each kind can use its operands' text; kinds that
    // take no operands ignore the list.
    QStringList args;
    for (const auto& arg : node.args)
        args.append(Dump(*arg));
    switch (node.kind) {
    case MdxNode::Kind::Name:
        return MdxNameText(node.parts);
    case MdxNode::Kind::Number:
        // QString::number defaults to the shortest 'g' form with six significant digits, so 1.5e2
        // dumps as "150" and .5 as "0.5".
        return QString::number(node.number);
    case MdxNode::Kind::Null:
        return QStringLiteral("NULL");
    case MdxNode::Kind::String:
        // Strings always appear in double quotes, however the query quoted them, so 'yes' and "no"
        // dump alike.
        return u'"' + node.text + u'"';
    case MdxNode::Kind::Set:
        return u'{' + args.join(u',') + u'}';
    case MdxNode::Kind::Tuple:
        return u'(' + args.join(u',') + u')';
    case MdxNode::Kind::Call:
        // Function names are lowercased, so Crossjoin, HIERARCHIZE and Aggregate are expected in
        // lower case.
        return node.text.toLower() + u'(' + args.join(u',') + u')';
    case MdxNode::Kind::Members:
        // Members and Children read their single operand at index 0, and the suffix is lower case
        // whatever case the query used.
        return args[0] + QStringLiteral(".members");
    case MdxNode::Kind::Children:
        return args[0] + QStringLiteral(".children");
    case MdxNode::Kind::Unary:
    case MdxNode::Kind::Binary:
        // Unary and binary operators share one form: "-[Measures].[Units]" becomes
        // "-([Measures].[Units])" and "2 + 1" becomes "+(2,1)".
        return node.text + u'(' + args.join(u',') + u')';
    }
    // Reached only for a kind the switch does not list.
    return QString();
}

QString DumpQuery(const MdxQuery& query)
{
    QStringList parts;
    // WITH items come first, in the order the query declares them, as "set " or "member " followed
    // by name=expression.
    for (const MdxWith& with : query.withs)
        parts.append((with.isSet ? QStringLiteral("set ") : QStringLiteral("member ")) +
                     MdxNameText(with.name) + u'=' + Dump(*with.expr));
    // Axes are dumped in the order they are written, not by number, so a query that names PAGES
    // first shows axis2 first; an empty property list leaves no " props" part.
    for (const MdxAxis& axis : query.axes)
        parts.append(QStringLiteral("axis%1%2 %3%4")
                         .arg(axis.number)
                         .arg(axis.nonEmpty ? QStringLiteral(" nonempty") : QString())
                         .arg(Dump(*axis.set))
                         .arg(axis.properties.isEmpty() ? QString()
                                                        : QStringLiteral(" props ") + axis.properties.join(u',')));
    // The cube name is dumped without brackets: "[Sales]" gives "from Sales" and "[a]]b]" gives
    // "from a]b".
    parts.append(QStringLiteral("from ") + query.cube);
    // The slicer is optional, so a query without WHERE has no "where" part.
    if (query.slicer)
        parts.append(QStringLiteral("where ") + Dump(*query.slicer));
    return parts.join(QStringLiteral(" | "));
}

QString Parsed(const QString& text)
{
    MdxQuery query;
    OlapError error;
    // On failure only the error text is returned, and nothing of the partly filled query is
    // dumped.
    if (!ParseMdx(text, &query, &error))
        return QStringLiteral("ERROR ") + error.Text();
    return DumpQuery(query);
}
}

// The texts the query builder and the KPI list write, as they write them.
TEST(MdxParser, ParsesGeneratedShapes)
{
    // The DIMENSION PROPERTIES clause that generated queries write after a set; it dumps as "
    // props MEMBER_NAME,PARENT_UNIQUE_NAME".
    const QString dims = QStringLiteral(" DIMENSION PROPERTIES MEMBER_NAME, PARENT_UNIQUE_NAME ");
    // A quoted WITH expression such as 'HIERARCHIZE(...)' is expected parsed as an expression, not
    // kept as a string, and bare names such as KPI_Name dump in brackets.
    const struct {
        QString mdx;
        QString expected;
    } cases[] = {
        {"Select \n{[Measures].[Amount]} On Columns\nFrom [Sales]",
         "axis0 {[Measures].[Amount]} | from Sales"},
        {"Select \n{[Measures].[Amount],[Measures].[Units]} On Columns\nFrom [Sales]",
         "axis0 {[Measures].[Amount],[Measures].[Units]} | from Sales"},
        {"Select \nNon Empty  {[Product].[Category].members}" + dims + " On Columns\nFrom [Sales]",
         "axis0 nonempty {[Product].[Category].members} props MEMBER_NAME,PARENT_UNIQUE_NAME | from Sales"},
        {"with\nSet [Set0] as 'HIERARCHIZE({[Time].[Calendar].[Month].&[1],[Time].[Calendar].[Month].&[2]})'\n"
         "Select \n{[Measures].[Amount]} On Pages,\nNon Empty [Set0]" + dims + " On Columns,\n"
         "Non Empty  {[Product].[Category].members}" + dims + " On Rows\nFrom [Sales]",
         "set [Set0]=hierarchize({[Time].[Calendar].[Month].&[1],[Time].[Calendar].[Month].&[2]}) | "
         "axis2 {[Measures].[Amount]} | "
         "axis0 nonempty [Set0] props MEMBER_NAME,PARENT_UNIQUE_NAME | "
         "axis1 nonempty {[Product].[Category].members} props MEMBER_NAME,PARENT_UNIQUE_NAME | from Sales"},
        {"Select \nNon Empty Crossjoin(Crossjoin( {[Region].[Geography].members}, {[Product].[Category].members}),[Set0])" +
             dims + " On Columns\nFrom [Sales]",
         "axis0 nonempty crossjoin(crossjoin({[Region].[Geography].members},{[Product].[Category].members}),[Set0]) "
         "props MEMBER_NAME,PARENT_UNIQUE_NAME | from Sales"},
        {"with\nMember [Time].[Filter0] as 'Aggregate({[Time].[Calendar].[Year].&[2023]})'\n"
         "Member [Region].[Filter1] as 'Aggregate({[Region].[Geography].[Country].&[North]})'\n"
         "Select \n{[Measures].[Amount]} On Columns\nFrom [Sales]\nWhere ([Time].[Filter0],[Region].[Filter1])",
         "member [Time].[Filter0]=aggregate({[Time].[Calendar].[Year].&[2023]}) | "
         "member [Region].[Filter1]=aggregate({[Region].[Geography].[Country].&[North]}) | "
         "axis0 {[Measures].[Amount]} | from Sales | where ([Time].[Filter0],[Region].[Filter1])"},
        // The KPI list writes expressions unquoted and the next "member" right after them.
        {"with member KPI_Name as \"Revenue\" member KPI_Value as [Measures].[Amount]member KPI_Trend as 0"
         "member KPI_Weight as \"\" Select {KPI_Name, KPI_Value, KPI_Trend, KPI_Weight} on Columns From [Sales]",
         "member [KPI_Name]=\"Revenue\" | member [KPI_Value]=[Measures].[Amount] | member [KPI_Trend]=0 | "
         "member [KPI_Weight]=\"\" | axis0 {[KPI_Name],[KPI_Value],[KPI_Trend],[KPI_Weight]} | from Sales"},
    };
    // The query text is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.mdx), c.expected) << qPrintable(c.mdx);
}

TEST(MdxParser, ParsesHandWrittenForms)
{
    // Operator precedence is read from the expected trees: "/ -[Units] * (2 + 1)" gives
    // *(/(A,-(U)),+(2,1)), so / and * group left to right and unary minus binds tighter; "and"
    // binds tighter than "or", and "not" applies to the comparison after it.
    const struct {
        const char* mdx;
        const char* expected;
    } cases[] = {
        {"SELECT [Region].[Geography].[Country].&[North].Children ON AXIS(0), "
         "[Time].[Calendar].[Year].Members ON 1 FROM Sales;",
         "axis0 [Region].[Geography].[Country].&[North].children | "
         "axis1 [Time].[Calendar].[Year].members | from Sales"},
        {"WITH MEMBER [Measures].[Avg] AS '[Measures].[Amount] / -[Measures].[Units] * (2 + 1)' "
         "SELECT {[Measures].[Avg]} ON COLUMNS FROM [Sales]",
         "member [Measures].[Avg]=*(/([Measures].[Amount],-([Measures].[Units])),+(2,1)) | "
         "axis0 {[Measures].[Avg]} | from Sales"},
        {"with member x as iif([Measures].[A] >= 1 and not [Measures].[B] <> 2 or 1 = 0, 'yes', \"no\")"
         " select {x} on 0 from [C]",
         "member [x]=iif(or(and(>=([Measures].[A],1),not(<>([Measures].[B],2))),=(1,0)),\"yes\",\"no\") | "
         "axis0 {[x]} | from C"},
        {"/* totals */ SELECT -- no axes\n FROM [Sales] // by itself\n WHERE ([Time].[Calendar].[All], "
         "[Measures].[Units])",
         "from Sales | where ([Time].[Calendar].[All],[Measures].[Units])"},
        {"with member [Measures].[Q] as 'iif(1, ''it''''s'', 2)' select {} on columns from [a]]b]",
         "member [Measures].[Q]=iif(1,\"it's\",2) | axis0 {} | from a]b"},
        {"SELECT {([Measures].[Amount], [Region].[Geography].[All])} PROPERTIES MEMBER_CAPTION ON PAGES, "
         "{} ON ROWS, {} ON COLUMNS FROM [Sales]",
         "axis2 {([Measures].[Amount],[Region].[Geography].[All])} props MEMBER_CAPTION | axis1 {} | "
         "axis0 {} | from Sales"},
        {"select {1.5e2, .5, 2} on 0 from s", "axis0 {150,0.5,2} | from s"},
        // NULL is the empty value; in brackets it is a name like any other.
        {"with member x as NULL member y as null + [Null] select {x, y} on 0 from s",
         "member [x]=NULL | member [y]=+(NULL,[Null]) | axis0 {[x],[y]} | from s"},
        // A key of several parts.
        {"select {[Time].[Calendar].[Quarter].&[2023]&[Q1].Children} on 0 from s",
         "axis0 {[Time].[Calendar].[Quarter].&[2023]&[Q1].children} | from s"},
    };
    // Both the query and the expected text are UTF-8 literals converted before parsing and
    // comparing.
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(QString::fromUtf8(c.mdx)), QString::fromUtf8(c.expected)) << c.mdx;
}

// Every fault is reported with the place it was found, never by a crash.
TEST(MdxParser, ReportsErrorsWithTheirPosition)
{
    // Positions are 1-based: "SELECT {[A]} ON COLUMNS" has 23 characters, so the end of the query
    // is reported at column 24. The depth cases build 300 levels from brackets, unary minuses, "+"
    // or "or" chains, or repeated ".Members", and a 150-term chain checked after the loop must
    // still parse.
    const struct {
        QString mdx;
        QString expected;
    } cases[] = {
        {"SELECT {[A]} ON COLUMNS", "line 1, column 24: Expected FROM, found the end of the query"},
        {"SELECT {[A] ON COLUMNS FROM [S]", "line 1, column 13: Expected '}', found 'ON'"},
        {"SELECT\n  [A ON 0 FROM S", "line 2, column 3: The name in brackets is not closed"},
        {"SELECT {} ON ROWS FROM [S]", "line 1, column 8: Axes must be numbered from 0 without gaps: AXIS(0) is missing"},
        {"SELECT {} ON 0, {} ON COLUMNS FROM [S]", "line 1, column 17: The axis AXIS(0) is given twice"},
        {"SELECT {} ON AXIS(x) FROM [S]", "line 1, column 19: Expected an axis number from 0 to 127, found 'x'"},
        {"SELECT {} ON LINES FROM [S]", "line 1, column 14: Expected COLUMNS, ROWS, PAGES, SECTIONS, CHAPTERS or AXIS(n), found 'LINES'"},
        {"SELECT {} ON 0 FROM [S] [T]", "line 1, column 25: Unexpected '[T]' after the end of the query"},
        {"SELECT {} ON 0 FROM [S] WHERE", "line 1, column 30: Expected an expression, found the end of the query"},
        {"SELECT # ON 0 FROM [S]", "line 1, column 8: Unexpected character '#'"},
        {"WITH SELECT {} ON 0 FROM [S]", "line 1, column 6: Expected SET or MEMBER after WITH, found 'SELECT'"},
        {"WITH MEMBER [Measures].[X] AS\n '1 +  ' SELECT FROM [S]", "line 2, column 8: Expected an expression, found the end of the query"},
        {"WITH MEMBER [Measures].[X] AS '1 2' SELECT FROM [S]", "line 1, column 34: Unexpected '2' after the expression"},
        {"WITH SET [S] AS 'SELECT' SELECT FROM [S]", "line 1, column 18: Expected an expression, found 'SELECT'"},
        {"SELECT {[A].} ON 0 FROM [S]", "line 1, column 13: Expected a name, found '}'"},
        {"SELECT {[A].&B} ON 0 FROM [S]", "line 1, column 14: Expected a key in brackets after '&', found 'B'"},
        {"SELECT {[A].members.x} ON 0 FROM [S]", "line 1, column 21: Unexpected 'x' after '.'"},
        {"SELECT NON {} ON 0 FROM [S]", "line 1, column 12: Expected EMPTY, found '{'"},
        {"SELECT {} DIMENSION MEMBER_NAME ON 0 FROM [S]", "line 1, column 21: Expected PROPERTIES, found 'MEMBER_NAME'"},
        {"SELECT {()} ON 0 FROM [S]", "line 1, column 10: Expected an expression, found ')'"},
        {"SELECT {} ON 0 FROM [S].[T]", "line 1, column 24: Unexpected '.' after the end of the query"},
        {"SELECT {\"open} ON 0 FROM [S]", "line 1, column 9: The string is not closed"},
        {"SELECT {} ON 0 /* open FROM [S]", "line 1, column 16: The comment is not closed"},
        {"SELECT " + QString(300, u'(') + "1" + QString(300, u')') + " ON 0 FROM [S]",
         "The expression is nested too deeply"},
        {"SELECT {" + QString(300, u'-').split(QString()).join(u' ') + "1} ON 0 FROM [S]", "The expression is nested too deeply"},
        // A chain of operators is as deep a tree as brackets make.
        {"WITH MEMBER [Measures].[X] AS '" + QStringList(300, "1").join(u'+') + "' SELECT FROM [S]",
         "The expression is nested too deeply"},
        {"SELECT " + QStringList(300, "[A]").join(QStringLiteral(" or ")) + " ON 0 FROM [S]",
         "The expression is nested too deeply"},
        {"SELECT {[A]" + QString(".Members").repeated(300) + "} ON 0 FROM [S]",
         "The expression is nested too deeply"},
    };
    for (const auto& c : cases) {
        const QString result = Parsed(c.mdx);
        // Every error, including the depth errors, must carry the common prefix with a line
        // number; the end of the text must match the case.
        EXPECT_TRUE(result.startsWith(QLatin1String("ERROR MDX error at line "))) << qPrintable(c.mdx) << " -> " << qPrintable(result);
        EXPECT_TRUE(result.endsWith(c.expected)) << qPrintable(c.mdx) << " -> " << qPrintable(result);
    }
    // A long chain within the limit still reads.
    EXPECT_TRUE(Parsed("WITH MEMBER [Measures].[X] AS '" + QStringList(150, "1").join(u'+') +
                       "' SELECT FROM [S]").startsWith(QLatin1String("member [Measures].[X]=+(+(")));
}
