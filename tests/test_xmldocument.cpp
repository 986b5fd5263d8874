/*
 * Builds CXmlDocument trees with AddElement, writes them with Generate or Save, reads them back
 * with Parse or Load, and checks both the bytes written and the tree recovered. The cases fix the
 * output layout (CRLF line ends, one tab per level, escaped text and attributes, numeric
 * references for characters the declared encoding lacks), the XML subset the reader accepts, and
 * the exact wording of its errors. They also require that a failed parse leaves an empty root,
 * that a file that cannot be read leaves the old tree, and that a failed save leaves the previous
 * file and no stray files. FindElement, FindNextElement, GetFirstChild and GetNextChild share one
 * cursor per document, so the order of their calls matters.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "model/document/xmldocument.h"
#include "support/filebytes.h"
#include "support/smalldisk.h"

namespace {
// The declaration names windows-1251, so the expected output shows the Cyrillic word as single
// bytes while the sum sign and the emoji become numeric character references.
const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>";

// The document the report file writer builds: declaration, "root", leaves with
// text, a column list with pair attributes, and values that need escaping.
void fillSample(CXmlDocument& doc)
{
    // Clearing first lets a second call rebuild the same tree, which the round trip needs in order
    // to compare two saves byte for byte.
    doc.Clear();
    // The header is written verbatim as the first line, followed by CRLF.
    doc.m_strHeader = QString::fromLatin1(kDeclaration);
    CXmlElement* root = doc.GetRootElement();
    root->m_strName = QStringLiteral("root");
    CXmlElement* ds = doc.AddElement(root, QStringLiteral("DS"), QStringLiteral("Sales"));
    doc.AddElement(ds, QStringLiteral("Name"), QStringLiteral("Sales"));
    doc.AddElement(ds, QStringLiteral("Qry"),
                   QStringLiteral("select * from t\r\nwhere x<y & z=\"1\""));
    // The name has blanks around it yet is written as MDXC, so the writer trims element names;
    // Attribute escapes the quote, "<", ">" and "&" in the value.
    doc.AddElement(ds, QStringLiteral(" MDXC "), QStringLiteral("[Time]"),
                   CXmlDocument::Attribute(QStringLiteral("Filter"), QStringLiteral("a\"b<c>&d")));
    CXmlElement* sheet = doc.AddElement(root, QStringLiteral("SHEET"));
    doc.AddElement(sheet, QStringLiteral("Name"), QString::fromUtf8("Отчёт ∑ 😀"));
    CXmlElement* cols = doc.AddElement(sheet, QStringLiteral("GCols"));
    // Each pair is followed by a blank, and those blanks reach the file, giving two blanks before
    // "/>" in the expected bytes.
    doc.AddElement(
        cols, QStringLiteral("C0_3"), QString(),
        CXmlDocument::Attribute(QStringLiteral("ColN"), QStringLiteral("Sum \"net\"")) + u' ' +
            CXmlDocument::Attribute(QStringLiteral("ColT"), QStringLiteral("BT")) + u' ');
}
}

TEST(XmlDocument, WritesTheFormatAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.zvk"));
    CXmlDocument doc;
    fillSample(doc);
    ASSERT_TRUE(doc.Save(path)) << doc.ErrorString().toStdString();

    // A parent's own text follows its start tag on the same line, children go one tab deeper, and
    // a leaf closes on its own line; the CRLF inside Qry's text is written unchanged.
    const QByteArray expected = QByteArray(kDeclaration) +
                                "\r\n"
                                "<root>\r\n"
                                "\t<DS>Sales\r\n"
                                "\t\t<Name>Sales</Name>\r\n"
                                "\t\t<Qry>select * from t\r\nwhere x&lt;y &amp; z=\"1\"</Qry>\r\n"
                                "\t\t<MDXC Filter=\"a&quot;b&lt;c&gt;&amp;d\">[Time]</MDXC>\r\n"
                                "\t</DS>\r\n"
                                "\t<SHEET>\r\n"
                                "\t\t<Name>\xCE\xF2\xF7\xB8\xF2 &#8721; &#128512;</Name>\r\n"
                                "\t\t<GCols>\r\n"
                                "\t\t\t<C0_3 ColN=\"Sum &quot;net&quot;\" ColT=\"BT\"  />\r\n"
                                "\t\t</GCols>\r\n"
                                "\t</SHEET>\r\n"
                                "</root>\r\n";
    EXPECT_EQ(FileBytes(path), expected);

    CXmlDocument back;
    ASSERT_TRUE(back.Load(path)) << back.ErrorString().toStdString();
    CXmlElement* root = back.GetRootElement();
    EXPECT_EQ(root->m_strName, "root");
    CXmlElement* ds = back.FindElement(root, QStringLiteral("DS"));
    ASSERT_TRUE(ds);
    // The object's own text stands before its children and is overwritten.
    EXPECT_EQ(ds->m_strData, "");
    // FindElement matches names ignoring case, so "qry" finds Qry; the CRLF written inside the
    // text comes back as a bare LF.
    EXPECT_EQ(back.FindElement(ds, QStringLiteral("qry"))->m_strData,
              "select * from t\nwhere x<y & z=\"1\"");
    CXmlElement* mdx = back.FindElement(ds, QStringLiteral("MDXC"));
    EXPECT_EQ(mdx->m_strData, "[Time]");
    EXPECT_EQ(mdx->GetAttribute(QStringLiteral("Filter")), "a\"b<c>&d");
    CXmlElement* sheet = back.FindElement(root, QStringLiteral("SHEET"));
    EXPECT_EQ(back.FindElement(sheet, QStringLiteral("Name"))->m_strData,
              QString::fromUtf8("Отчёт ∑ 😀"));
    CXmlElement* column = back.GetFirstChild(back.FindElement(sheet, QStringLiteral("GCols")));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->m_strName, "C0_3");
    // The raw attribute string keeps its escapes but loses the trailing blanks written by
    // fillSample; only GetAttribute unescapes.
    EXPECT_EQ(column->m_strAttributes, "ColN=\"Sum &quot;net&quot;\" ColT=\"BT\"");
    EXPECT_EQ(column->GetAttribute(QStringLiteral("ColN")), "Sum \"net\"");
    EXPECT_EQ(column->GetAttribute(QStringLiteral("ColT")), "BT");
    // Attribute lookup is case-sensitive, unlike FindElement, and an absent attribute gives an
    // empty string rather than a failure.
    EXPECT_EQ(column->GetAttribute(QStringLiteral("coln")), "");
    EXPECT_EQ(column->GetAttribute(QStringLiteral("BCP")), "");

    // Same model, same bytes.
    fillSample(doc);
    const QString again = dir.filePath(QStringLiteral("again.zvk"));
    ASSERT_TRUE(doc.Save(again));
    EXPECT_EQ(FileBytes(again), expected);
}

TEST(XmlDocument, DecodesElementText)
{
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"a &amp; b &lt;c&gt;", "a & b <c>"},
        {"&amp;lt;", "&lt;"},
        {"it&apos;s &nbsp;", "it&apos;s &nbsp;"},
        {"&#8721;&#x416;&#1078;", "∑Жж"},
        {"&amp;#8721;", "&#8721;"},
        {"&#0; &#xD800; &#99999999;", "&#0; &#xD800; &#99999999;"},
        {"\n\t  two\nlines \r\n", "two\nlines"},
        {"\xC2\xA0kept\xC2\xA0", "\xC2\xA0kept\xC2\xA0"},
        {"&#32;x&#x9;", "x"},
    };
    // Each case gets a fresh document with an <r> root. The cases show that only the predefined
    // escapes are decoded, not &apos; or &nbsp;, and that decoding happens once. References to
    // invalid code points (0, a surrogate, beyond the Unicode range) stay as written. Trimming
    // runs after decoding, so referenced blanks and tabs go too, while non-breaking spaces stay.
    for (const auto& c : cases) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.Parse(QStringLiteral("<r>") + QString::fromUtf8(c.written) +
                              QStringLiteral("</r>")));
        EXPECT_EQ(doc.GetRootElement()->m_strData, QString::fromUtf8(c.read)) << c.written;
    }
}

TEST(XmlDocument, ReadsTheSubset)
{
    CXmlDocument doc;
    // The input mixes comments (one containing ">"), text around a child, an attribute value that
    // contains a fake "ColT=", and the odd tag "</e/>".
    ASSERT_TRUE(doc.Parse(QString::fromLatin1(kDeclaration) +
                          "\n<root>\n"
                          "<!-- a comment -->\n"
                          "<a>one<b/>two</a>\n"
                          "<a>one<b></b></a>\n"
                          "<C3 ColN=\"x ColT=\" ColT=\"BT\" />\n"
                          "<!-- with > inside -->\n"
                          "<Name>n</Name>\n"
                          "</e/>\n"
                          "</root>\n"));
    CXmlElement* root = doc.GetRootElement();
    EXPECT_EQ(root->m_strName, "root");
    // "</e/>" is an empty element, as ParseTag classifies it.
    ASSERT_EQ(root->m_listChildren.size(), 5);
    EXPECT_EQ(root->m_listChildren[4]->m_strName, "e");
    // Text after a child replaces text before it: "one" is lost and "two" stays; with nothing
    // after the child, the text ends empty.
    EXPECT_EQ(root->m_listChildren[0]->m_strData, "two");
    EXPECT_EQ(root->m_listChildren[1]->m_strData, "");
    // Each child's m_pParent points at the element that contains it.
    EXPECT_EQ(root->m_listChildren[1]->m_listChildren[0]->m_pParent, root->m_listChildren[1]);
    CXmlElement* column = root->m_listChildren[2];
    EXPECT_EQ(column->m_strName, "C3");
    // A name inside another value is not an attribute.
    EXPECT_EQ(column->GetAttribute(QStringLiteral("ColT")), "BT");
    EXPECT_EQ(column->GetAttribute(QStringLiteral("ColN")), "x ColT=");
    EXPECT_EQ(column->GetAttribute(QStringLiteral("N")), "");

    // Find ignores case; starting either walk restarts the shared cursor.
    EXPECT_EQ(doc.FindElement(root, QStringLiteral("name")), root->m_listChildren[3]);
    EXPECT_EQ(doc.GetFirstChild(root), root->m_listChildren[0]);
    // FindElement restarts at the first child and finds the first "a"; GetNextChild then moves on
    // from that match to the second "a".
    EXPECT_EQ(doc.FindElement(root, QStringLiteral("A")), root->m_listChildren[0]);
    EXPECT_EQ(doc.GetNextChild(root), root->m_listChildren[1]);
    // No "a" follows the second one, and the failed search leaves the cursor at the end, so
    // GetNextChild also returns null.
    EXPECT_EQ(doc.FindNextElement(root), nullptr);
    EXPECT_EQ(doc.GetNextChild(root), nullptr);
}

// A file may nest deeper than the call stack goes; reading and freeing it must not
// recurse once per level.
TEST(XmlDocument, DeeplyNestedTextIsReadAndFreed)
{
    // The text is "<r>" plus 3 characters per opening tag and 4 per closing tag, plus "</r>": 7 ×
    // 200000 + 7 characters, which the reserve of 7 per level plus 8 covers.
    constexpr int kLevels = 200000;
    QString text = QStringLiteral("<r>");
    text.reserve(7 * kLevels + 8);
    for (int i = 0; i < kLevels; ++i)
        text += QLatin1String("<a>");
    for (int i = 0; i < kLevels; ++i)
        text += QLatin1String("</a>");
    text += QLatin1String("</r>");
    CXmlDocument doc;
    ASSERT_TRUE(doc.Parse(text));
    const CXmlElement* element = doc.GetRootElement();
    int depth = 0;
    // The depth is counted in a loop so that the check itself does not recurse.
    while (!element->m_listChildren.isEmpty()) {
        element = element->m_listChildren.first();
        ++depth;
    }
    EXPECT_EQ(depth, kLevels);
    // Clear must free all 200000 levels; parsing again afterwards shows the document can be
    // reused.
    doc.Clear();
    EXPECT_TRUE(doc.GetRootElement()->m_listChildren.isEmpty());
    ASSERT_TRUE(doc.Parse(text));
}

TEST(XmlDocument, ClassifiesTags)
{
    CXmlDocument doc;
    const struct {
        const char* tag;
        int kind;
        const char* content;
    } cases[] = {
        {"<a x=\"1\">", 0, "a x=\"1\""},
        {"</a>", 1, "a"},
        {"<a/>", 2, "a"},
        {"<C3 x=\"1\" />", 2, "C3 x=\"1\" "},
        {"<?xml?>", -1, ""},
        {"<!-- c -->", -1, ""},
        {"", -1, ""},
    };
    // ParseTag returns 0 for a start tag, 1 for an end tag and 2 for an empty element, writing the
    // text between the brackets without the slashes into content. It returns -1 for declarations,
    // comments and empty input and empties content then, as the "stale" seed shows. The trailing
    // blank of "<C3 x="1" />" is kept.
    for (const auto& c : cases) {
        QString content = QStringLiteral("stale");
        EXPECT_EQ(doc.ParseTag(QString::fromLatin1(c.tag), content), c.kind) << c.tag;
        EXPECT_EQ(content, QString::fromLatin1(c.content)) << c.tag;
    }
}

TEST(XmlDocument, WritesEmptyAndLeafElements)
{
    CXmlDocument doc;
    // An empty document still produces a default declaration and a root with an empty name,
    // written as "< />".
    EXPECT_EQ(doc.Generate(), "<?xml version=\"1.0\"?>\r\n\r\n< />\r\n");
    doc.GetRootElement()->m_strName = QStringLiteral("r");
    // An element with neither text nor children is self-closed; its ready-made attribute string
    // keeps its own trailing blank, so two blanks precede "/>".
    doc.AddElement(doc.GetRootElement(), QStringLiteral("e"), QString(),
                   QStringLiteral("a=\"1\" "));
    CXmlElement* parent =
        doc.AddElement(doc.GetRootElement(), QStringLiteral("p"), QStringLiteral("t"));
    doc.AddElement(parent, QStringLiteral("c"), QStringLiteral("x\r\ny"));
    // With an empty header only its CRLF stays in front of the root.
    doc.m_strHeader.clear();
    EXPECT_EQ(doc.Generate(),
              "\r\n<r>\r\n\t<e a=\"1\"  />\r\n\t<p>t\r\n\t\t<c>x\r\ny</c>\r\n\t</p>\r\n</r>\r\n");
}

TEST(XmlDocument, RejectsMalformedText)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no root element"},
        {"<?xml version=\"1.0\"?>\n", "no root element"},
        {"<root><a>x</a>", "unclosed element <root>"},
        {"<root><a><b/>\n", "unclosed element <a>"},
        {"<root>\n<a></b></root>", "line 2: end tag </b> does not close <a>"},
        {"<root/>\n<root/>", "line 2: element <root> after the root element"},
        {"<root></root>junk", "text outside the root element"},
        {"junk<root/>", "text outside the root element"},
        {"<root/></root>", "end tag </root> outside the root element"},
        {"<root><a", "unterminated tag"},
        {"<root><a <b></root>", "\"<\" inside a tag"},
        {"<root><></></root>", "element without a name"},
        {"<root>\n<a\n<b></root>", "line 3: \"<\" inside a tag"},
        {"<root>\n\n<a x=\"1\"\n", "line 3: unterminated tag"},
        {"<root>\n<a></>\n</root>", "line 2: element without a name"},
    };
    // Only part of each message is compared; when a line is named, the message starts "line N:",
    // counting lines from 1 at each newline.
    for (const auto& c : cases) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Parse(QString::fromLatin1(c.text))) << c.text;
        EXPECT_TRUE(doc.ErrorString().contains(QString::fromLatin1(c.reason)))
            << c.text << " -> " << doc.ErrorString().toStdString();
        // No partial tree is left behind.
        EXPECT_TRUE(doc.GetRootElement()->m_strName.isEmpty()) << c.text;
        EXPECT_TRUE(doc.GetRootElement()->m_listChildren.isEmpty()) << c.text;
    }
    CXmlDocument doc;
    // A comment after the root is accepted, unlike text or a second element.
    EXPECT_TRUE(doc.Parse(QStringLiteral("<root/>\n<!-- trailing comment -->\n")));
}

TEST(XmlDocument, LoadFailures)
{
    QTemporaryDir dir;
    CXmlDocument doc;
    ASSERT_TRUE(doc.Parse(QStringLiteral("<kept/>")));
    // A missing file fails with a non-empty message, and the kept tree is checked below.
    EXPECT_FALSE(doc.Load(dir.filePath(QStringLiteral("missing.zvk"))));
    EXPECT_FALSE(doc.ErrorString().isEmpty());
    const QString empty = dir.filePath(QStringLiteral("empty.zvk"));
    WriteFileBytes(empty, QByteArray());
    EXPECT_FALSE(doc.Load(empty));
    EXPECT_EQ(doc.ErrorString(), "the file is empty");
    // A file that cannot be read leaves the tree alone.
    EXPECT_EQ(doc.GetRootElement()->m_strName, "kept");

    const QString zero = dir.filePath(QStringLiteral("zero.zvk"));
    // 21 bytes with a NUL after the root: reading stops at the NUL, so "<tail>" never reaches the
    // parser and the load succeeds.
    WriteFileBytes(zero, QByteArray("<root>a</root>\0<tail>", 21));
    ASSERT_TRUE(doc.Load(zero));
    EXPECT_EQ(doc.GetRootElement()->m_strData, "a");

    const QString broken = dir.filePath(QStringLiteral("broken.zvk"));
    WriteFileBytes(broken, "<root>\r\n\t<DS>\r\n");
    EXPECT_FALSE(doc.Load(broken));
    EXPECT_EQ(doc.ErrorString(), "line 3: unclosed element <DS>");
}

TEST(XmlDocument, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.zvk"));
    WriteFileBytes(path, "old content");
    // Owner-only permissions let the final good save be checked for keeping them.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    CXmlDocument doc;
    fillSample(doc);

    // A file-size limit makes the write fail for any user, root included.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // 64 bytes is less than the sample document, so writing it fails; SIGXFSZ is ignored so that
    // exceeding the limit makes the write return an error instead of ending the process.
    small.rlim_cur = 64;
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = doc.Save(path);
    // The limit and the handler are restored before any check that could end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    EXPECT_FALSE(doc.ErrorString().isEmpty());
    EXPECT_EQ(FileBytes(path), "old content");
    // Only the document remains, so the failed save left no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("doc.zvk")});

    EXPECT_FALSE(doc.Save(dir.filePath(QStringLiteral("no/such/folder/doc.zvk"))));
    EXPECT_FALSE(doc.ErrorString().isEmpty());

    // A good save replaces the file and keeps its permissions.
    ASSERT_TRUE(doc.Save(path));
    EXPECT_TRUE(FileBytes(path).startsWith(kDeclaration));
    const QFile::Permissions permissions = QFile::permissions(path);
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther));
}

// A full disk is named as the system names it; the partial files a save killed midway
// left beside the document go at its next save, and no other file does.
TEST(XmlDocument, FullDiskAndLeftPartialFiles)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    CXmlDocument doc;
    fillSample(doc);
    CXmlElement* big = doc.AddElement(doc.GetRootElement(), QStringLiteral("Big"),
                                      QString(8000, u'x'));
    {
        // The test is skipped when SmallDisk reports an error.
        SmallDisk disk(small, "size=4k");
        if (!disk.error.empty())
            GTEST_SKIP() << disk.error;
        // The 8000-character Big element makes the file larger than the 4k size, so the save fails
        // with the system's wording, and the folder must stay empty.
        EXPECT_FALSE(doc.Save(small + QStringLiteral("/big.zvk")));
        EXPECT_TRUE(doc.ErrorString().endsWith(": No space left on device")) << doc.ErrorString().toStdString();
        EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    big->m_strData.clear();

    // Only what a killed save of this program left goes: other programs' files beside the
    // document (an editor's swap file, a backup) stay, whatever their names.
    const QString path = dir.filePath(QStringLiteral("big (1).zvk"));
    // Both names follow the pattern "." + document name + "." + a tag + ".zvk18-part" and must be
    // removed by the next save.
    const QStringList left = {".big (1).zvk.1a2b3c.zvk18-part", ".big (1).zvk.0.zvk18-part"};
    // Each of these differs from that pattern in one point (suffix, leading dot, document name or
    // a 14-digit tag) and must survive.
    const QStringList others = {".big (1).zvk.swp",  ".big (1).zvk.bak",     ".big (1).zvk.1a2b3c",
                                ".big (1).zvk.ABC",  ".big (1).zvk.abc.def", ".big (1).zvk.",
                                "big (1).zvk.abc",   ".big (1)xzvk.abc",     ".other.zvk.abc.zvk18-part",
                                ".big (1).zvk.12345678901234.zvk18-part"};
    for (const QString& name : left + others)
        WriteFileBytes(dir.filePath(name), "partial");
    // A directory whose name fits the pattern is left alone.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".big (1).zvk.dir1.zvk18-part")));
    ASSERT_TRUE(doc.Save(path));
    QStringList expected = others;
    expected << QStringLiteral("big (1).zvk");
    expected.sort();
    QStringList kept = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    kept.sort();
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".big (1).zvk.dir1.zvk18-part"))).isDir());
}

// Hand-edited documents: comments are left out wherever they stand, CDATA sections
// keep their text as written, and a ">" in either does not end anything.
TEST(XmlDocument, ReadsCommentsAndCdataSections)
{
    const struct {
        const char* inside;  // the content of <Qry>
        const char* value;
    } cases[] = {
        {"<![CDATA[select * from t where a > 1 and b < 2]]>", "select * from t where a > 1 and b < 2"},
        {"<![CDATA[&amp; &#65; <tag/>]]>", "&amp; &#65; <tag/>"},
        {"a <!-- x > y --> b", "a  b"},
        {"one<!-- <Qry>fake</Qry> -->two", "onetwo"},
        {"x &lt; <![CDATA[y]]> &gt; z", "x < y > z"},
        {"<![CDATA[]]>", ""},
        {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        // A comment holding ">" precedes Qry in every case, so the reader must not end a comment
        // at the first ">".
        ASSERT_TRUE(doc.Parse(QStringLiteral("<root>\n<!-- > -->\n<Qry>%1</Qry>\n</root>").arg(QString::fromUtf8(c.inside))))
            << c.inside << " -> " << doc.ErrorString().toStdString();
        // Comments create no element, so Qry is the only child.
        ASSERT_EQ(doc.GetRootElement()->m_listChildren.size(), 1) << c.inside;
        EXPECT_EQ(doc.GetRootElement()->m_listChildren[0]->m_strData, QString::fromUtf8(c.value)) << c.inside;
    }
    const struct {
        const char* text;
        const char* error;
    } broken[] = {
        {"<root>\n<a><!-- never closed > </a></root>", "line 2: unterminated comment"},
        {"<root>\n<a><![CDATA[never closed > </a></root>", "line 2: unterminated CDATA section"},
        {"<![CDATA[x]]><root/>", "line 1: text outside the root element"},
        {"<root>\n<!-- one\ntwo -->\n</a></root>", "line 4: end tag </a> does not close <root>"},
    };
    // The last case shows that newlines inside a comment still advance the line count used in
    // messages.
    for (const auto& c : broken) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Parse(QString::fromUtf8(c.text))) << c.text;
        EXPECT_EQ(doc.ErrorString(), QString::fromUtf8(c.error)) << c.text;
    }
}

// The declared encoding is honoured; without one the file is windows-1251, as written.
TEST(XmlDocument, ReadsTheDeclaredEncoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.zvk"));
    const QString word = QString::fromUtf8("Отчёт");
    const QByteArray cp1251 = "\xCE\xF2\xF7\xB8\xF2";
    const struct {
        QByteArray bytes;
        const char* error;  // empty when the word reads back
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>" + word.toUtf8() + "</root>", ""},
        {"<?xml version='1.0' encoding='utf-8' standalone='yes'?><root>" + word.toUtf8() + "</root>", ""},
        {"\xEF\xBB\xBF<root>" + word.toUtf8() + "</root>", ""},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><root>" + cp1251 + "</root>", ""},
        {"<?xml version=\"1.0\"?><root>" + cp1251 + "</root>", ""},
        {"<root>" + cp1251 + "</root>", ""},
        {"<?xml version=\"1.0\" encoding=\"no-such-charset\"?><root/>",
         "unknown encoding \"no-such-charset\" in the XML declaration"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>" + cp1251 + "</root>", "the text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path, c.bytes);
        CXmlDocument doc;
        const bool loaded = doc.Load(path);
        // A successful load leaves ErrorString empty.
        EXPECT_EQ(doc.ErrorString(), QString::fromUtf8(c.error)) << c.bytes.toStdString();
        // An empty error string marks a case whose word must read back.
        if (!*c.error) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(doc.GetRootElement()->m_strData, word) << c.bytes.toStdString();
        } else {
            EXPECT_FALSE(loaded);
        }
    }
}

// Outside text quoted in a message is cut to a few KiB, marked.
TEST(XmlDocument, HugeNamesInMessagesAreCut)
{
    const QString name(50 * 1000 * 1000, u'n');
    CXmlDocument doc;
    EXPECT_FALSE(doc.Parse(QStringLiteral("<root></") + name + QStringLiteral("></root>")));
    const QString error = doc.ErrorString();
    // The message stays under 10000 characters although the name alone has 50 million.
    EXPECT_LT(error.size(), 10000);
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 1: end tag </nnn"))) << error.left(100).toStdString();
    // The first 4096 characters of the name stay: 50000000 − 49995904 = 4096, followed by a note
    // of how many were cut.
    EXPECT_TRUE(error.contains(QStringLiteral("nnn[... 49995904 more characters cut]> does not close <root>")))
        << error.right(100).toStdString();
}
