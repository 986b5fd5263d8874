#include <gtest/gtest.h>

#include "model/document/mainframe.h"
#include "model/document/textcodec.h"
#include "output/htmledit.h"
#include "support/qtprint.h"

using CHtmlEditor::cHtmlElement;
using CHtmlEditor::cHtmlStyleSheet;

namespace {

QString Reloaded(const QString& html)
{
    CHTMLEdit edit;
    edit.SetDocumentHTML(html);
    return edit.GetDocumentHTML();
}

// The header rule of the first grid sheet with the built-in colours, as the page
// builder hands it over: the text after ".sh0 {" up to the closing brace.
const QString kHeaderBody = QStringLiteral(
    "border-style:outset; border-width:1; FILTER: progid:DXImageTransform.Microsoft.Gradient("
    "gradientType=1,startColorStr=#c0c0c0,endColorStr=#ffffff); font:  10pt \"Arial\";");

void CopyGridRule(cHtmlStyleSheet sheet, const QString& selector, const QString& body)
{
    const struct {
        const char* prefix;
        int code;
    } pairs[] = {{"background-color:", 0}, {"text-decoration:", 9}, {"font:", 10},
                 {"border-style:", 4},     {"border-width:", 3},    {"FILTER:", 11}};
    for (const auto& p : pairs)
        SetStyleRuleProp(sheet, selector, body, QString::fromLatin1(p.prefix), p.code);
}

} // namespace

TEST(HtmlEdit, SerializesInOnePinnedForm)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        // Upper-case tags, quoted values, void elements without end tag, the
        // STYLE text verbatim, the charset META kept as written, no URL escaping.
        {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
         "<style>.a > b {color:red}</style></head><body><div id=ZorvekSheet0 class='x'>a&nbsp;&amp;&lt;"
         "<br><img src=\"my pics\\a b.png\" alt='say \"hi\"'></div></body></html>",
         "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
         "<STYLE>.a > b {color:red}</STYLE></HEAD><BODY><DIV id=\"ZorvekSheet0\" class=\"x\">a&nbsp;&amp;&lt;"
         "<BR><IMG src=\"my pics\\a b.png\" alt=\"say &quot;hi&quot;\"></DIV></BODY></HTML>"},
        // A page without HEAD gets one, as in a browser.
        {"<BODY>text</BODY>", "<HTML><HEAD></HEAD><BODY>text</BODY></HTML>"},
        {"hello <B>x</B>", "<HTML><HEAD></HEAD><BODY>hello <B>x</B></BODY></HTML>"},
        // Unclosed elements: libxml2's recovered tree.
        {"<div><p>open <b>bold<table><tr><td>x</div>",
         "<HTML><HEAD></HEAD><BODY><DIV><P>open <B>bold<TABLE><TR><TD>x</TD></TR></TABLE></B></P></DIV></BODY></HTML>"},
        // A part appended after the whole page ends up at the end of the body.
        {"<HTML><HEAD></HEAD><BODY><P>x</P></BODY></HTML><TABLE id=ZorvekSheet2><TR><TD>1</TD></TR></TABLE>",
         "<HTML><HEAD></HEAD><BODY><P>x</P><TABLE id=\"ZorvekSheet2\"><TR><TD>1</TD></TR></TABLE></BODY></HTML>"},
        {"<html><body>a</body>b<p>c</p></html>", "<HTML><HEAD></HEAD><BODY>a<P>b</P><P>c</P></BODY></HTML>"},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><!-- c --><html><body>"
         "<script>if (a < b && c) x('</p>');</script></body></html>",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><!-- c --><HTML><HEAD></HEAD><BODY>"
         "<SCRIPT>if (a < b && c) x('</p>');</SCRIPT></BODY></HTML>"},
        {"<<<>>>&&& &bogus;", "<HTML><HEAD></HEAD><BODY><P>&gt;&gt;&gt;&amp;&amp;&amp; &amp;bogus;</P></BODY></HTML>"},
    };
    for (const auto& c : cases) {
        const QString out = Reloaded(QString::fromUtf8(c.input));
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.input;
        // Reading the text back must be stable, or every page build would drift.
        EXPECT_EQ(Reloaded(out), out) << c.input;
    }
}

TEST(HtmlEdit, SurvivesHostileText)
{
    const QString inputs[] = {
        QString(QChar(0)) + "<p>a", QStringLiteral("</html></body></p>"), QStringLiteral("<"),
        QStringLiteral("<p id=\"unterminated"), QString(20000, u'<') + "div>",
        QStringLiteral("<div>").repeated(5000) + "deep",
    };
    for (const QString& input : inputs) {
        CHTMLEdit edit;
        edit.SetDocumentHTML(input);
        const QString out = edit.GetDocumentHTML();
        EXPECT_EQ(edit.PlaceHTML("ZorvekSheet0", QStringLiteral("<P>x</P>")), 0);
        QList<cHtmlElement> all;
        edit.GetTagElements("P", all);
        SetStyleRuleProp(edit.GetStyleSheet(), ".sh0", kHeaderBody, "border-width:", 3);
        EXPECT_EQ(Reloaded(edit.GetDocumentHTML()), edit.GetDocumentHTML()) << input.left(40).toStdString();
    }
}

TEST(HtmlEdit, EmptyDocumentFindsNothing)
{
    CHTMLEdit edit;
    EXPECT_TRUE(edit.SetDocumentHTML(QString()));
    EXPECT_TRUE(edit.WaitComplete());
    QList<cHtmlElement> elements{cHtmlElement()};
    EXPECT_EQ(edit.GetTagElements("IMG", elements), 0);
    EXPECT_TRUE(elements.isEmpty());
    EXPECT_EQ(edit.PlaceHTML("ZorvekParam0", QStringLiteral("<TABLE></TABLE>")), 0);
    cHtmlStyleSheet sheet = edit.GetStyleSheet();
    EXPECT_TRUE(sheet.IsEmpty());
    SetStyleRuleProp(sheet, ".sh0", kHeaderBody, "border-width:", 3);
    EXPECT_EQ(edit.GetDocumentHTML(), QString());
}

TEST(HtmlEdit, StartsOnTheLastPageBuilt)
{
    {
        CHTMLEdit edit;
        EXPECT_EQ(edit.GetDocumentHTML(), QString());
    }
    CMainFrame frame;
    frame.m_strHTML = QStringLiteral("<TABLE id=ZorvekParam0></TABLE>");
    CHTMLEdit edit;
    EXPECT_EQ(edit.GetDocumentHTML(),
              QStringLiteral("<HTML><HEAD></HEAD><BODY><TABLE id=\"ZorvekParam0\"></TABLE></BODY></HTML>"));
}

TEST(HtmlEdit, PlacesPartsKeepingThePlaceholderSize)
{
    const QString layout = QStringLiteral(
        "<HTML><HEAD></HEAD><BODY><H1>Sales</H1>"
        "<DIV id=ZorvekSheet0 class=box style=\"color:red; width: 400px; HEIGHT:300px\">old <B>part</B></DIV>"
        "<SPAN id=ZorvekParam0 style=\"width:50%\">p</SPAN>"
        "<P name=ZorvekParam1>a</P><DIV id=ZorvekParam1>b</DIV>"
        "<DIV id=ZorvekSheet1><DIV id=ZorvekSheet1>inner</DIV></DIV>"
        "</BODY></HTML>");
    const QString table = QStringLiteral("<TABLE id=ZorvekSheet0 border=0 class=sgo0>\n<TR><TD>1</TD></TR></TABLE>");
    const QString body = QStringLiteral("<HTML><HEAD></HEAD><BODY><H1>Sales</H1>%1</BODY></HTML>");
    const struct {
        const char* id;
        std::optional<QString> part;
        int count;
        const char* placed; // the body after the heading, "" for unchanged
    } cases[] = {
        // The size goes first onto the part; every other placeholder attribute is gone.
        {"ZorvekSheet0", table, 1,
         "<TABLE style=\"WIDTH:400px; HEIGHT:300px\" id=\"ZorvekSheet0\" border=\"0\" class=\"sgo0\">\n"
         "<TR><TD>1</TD></TR></TABLE><SPAN id=\"ZorvekParam0\" style=\"width:50%\">p</SPAN>"},
        {"ZorvekSheet0", std::nullopt, 1,
         "<DIV id=\"ZorvekSheet0\" style=\"WIDTH:400px; HEIGHT:300px\"></DIV>"
         "<SPAN id=\"ZorvekParam0\" style=\"width:50%\">p</SPAN>"},
        // A part with a style of its own keeps only the placeholder's size.
        {"ZorvekParam0", QStringLiteral("text <IMG style=\"border:0\" src=a.png>"), 1,
         "<DIV id=\"ZorvekSheet0\" class=\"box\" style=\"color:red; width: 400px; HEIGHT:300px\">old <B>part</B></DIV>"
         "text <IMG style=\"WIDTH:50%\" src=\"a.png\">"},
        {"ZorvekParam0", QString(), 1,
         "<DIV id=\"ZorvekSheet0\" class=\"box\" style=\"color:red; width: 400px; HEIGHT:300px\">old <B>part</B></DIV>"},
        {"ZorvekSheet9", table, 0, ""},
        {"zorvekSheet0", table, 0, ""},
        {"", table, 0, ""},
    };
    for (const auto& c : cases) {
        CHTMLEdit edit;
        edit.SetDocumentHTML(layout);
        const QString before = edit.GetDocumentHTML();
        EXPECT_EQ(edit.PlaceHTML(QString::fromLatin1(c.id), c.part), c.count) << c.id;
        const QString after = edit.GetDocumentHTML();
        if (!*c.placed) {
            EXPECT_EQ(after, before) << c.id;
            continue;
        }
        const QString tail = QStringLiteral(
            "<P name=\"ZorvekParam1\">a</P><DIV id=\"ZorvekParam1\">b</DIV>"
            "<DIV id=\"ZorvekSheet1\"><DIV id=\"ZorvekSheet1\">inner</DIV></DIV>");
        EXPECT_EQ(after, body.arg(QString::fromUtf8(c.placed) + tail)) << c.id;
    }
}

TEST(HtmlEdit, PlacesIntoEveryElementOfTheId)
{
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral(
        "<BODY><P name=ZorvekParam1>a</P><DIV id=ZorvekParam1 style=\"width:10px\">b</DIV>"
        "<DIV id=ZorvekSheet1><DIV id=ZorvekSheet1>inner</DIV></DIV></BODY>"));
    EXPECT_EQ(edit.PlaceHTML("ZorvekParam1", QStringLiteral("<TABLE id=ZorvekParam1></TABLE>")), 2);
    // Both found; the inner one goes with the outer one it sits in.
    EXPECT_EQ(edit.PlaceHTML("ZorvekSheet1", QStringLiteral("<TABLE id=ZorvekSheet1></TABLE>")), 2);
    EXPECT_EQ(edit.GetDocumentHTML(),
              QStringLiteral("<HTML><HEAD></HEAD><BODY><TABLE id=\"ZorvekParam1\"></TABLE>"
                             "<TABLE style=\"WIDTH:10px\" id=\"ZorvekParam1\"></TABLE>"
                             "<TABLE id=\"ZorvekSheet1\"></TABLE></BODY></HTML>"));
}

TEST(HtmlEdit, PlacesTheContentOfAWholePage)
{
    // A plug-in may answer with a page of its own; its content is what goes in.
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral("<HTML><HEAD><TITLE>L</TITLE></HEAD><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML>"));
    EXPECT_EQ(edit.PlaceHTML("ZorvekSheet0",
                             QStringLiteral("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html\">"
                                            "</HEAD><BODY><IMG src=Zorvek0.png><P>note</P></BODY></HTML>")),
              1);
    EXPECT_EQ(edit.GetDocumentHTML(),
              QStringLiteral("<HTML><HEAD><TITLE>L</TITLE></HEAD><BODY><META http-equiv=\"Content-Type\" "
                             "content=\"text/html\"><IMG src=\"Zorvek0.png\"><P>note</P></BODY></HTML>"));
}

TEST(HtmlEdit, MissingPlaceIsAppendedAndReloaded)
{
    // The page builder's way with a part the layout has no element for.
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral("<HTML><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML>"));
    QString page = edit.GetDocumentHTML();
    const QString part = QStringLiteral("<TABLE id=ZorvekSheet2><TR><TD>2</TD></TR></TABLE>");
    ASSERT_EQ(edit.PlaceHTML("ZorvekSheet2", part), 0);
    edit.SetDocumentHTML(page + part);
    ASSERT_TRUE(edit.WaitComplete());
    page = edit.GetDocumentHTML();
    EXPECT_EQ(page, QStringLiteral("<HTML><HEAD></HEAD><BODY><DIV id=\"ZorvekSheet0\"></DIV>"
                                   "<TABLE id=\"ZorvekSheet2\"><TR><TD>2</TD></TR></TABLE></BODY></HTML>"));
    // Placed again, the part replaces the one appended before.
    EXPECT_EQ(edit.PlaceHTML("ZorvekSheet2", part), 1);
    EXPECT_EQ(edit.GetDocumentHTML(), page);
}

TEST(HtmlEdit, TagElementsReadAndRewriteAttributes)
{
    // The mail step's use: pictures by tag, their references rewritten.
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral(
        "<BODY><img SRC=\"/tmp/HTML/Zorvek0.png\"><TABLE><TR><TD background='/tmp/a b.gif'>x</TD><td>y</td>"
        "</TR></TABLE><IMG alt=none></BODY>"));
    QList<cHtmlElement> images;
    ASSERT_EQ(edit.GetTagElements("img", images), 2);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].GetTagName(), QStringLiteral("IMG"));
    EXPECT_EQ(images[0].GetAttribute("src"), QStringLiteral("/tmp/HTML/Zorvek0.png"));
    EXPECT_EQ(images[1].GetAttribute("SRC"), QString());
    images[0].SetAttribute("Src", "cid:ZorvekID0");
    images[1].SetAttribute("Title", QStringLiteral("a&b \"Отчёт\""));
    QList<cHtmlElement> cells;
    ASSERT_EQ(edit.GetTagElements("TD", cells), 2);
    EXPECT_EQ(cells[0].GetAttribute("background"), QStringLiteral("/tmp/a b.gif"));
    cells[0].SetAttribute("background", "cid:ZorvekID1");
    EXPECT_EQ(edit.GetDocumentHTML(),
              QStringLiteral("<HTML><HEAD></HEAD><BODY><IMG src=\"cid:ZorvekID0\"><TABLE><TR>"
                             "<TD background=\"cid:ZorvekID1\">x</TD><TD>y</TD></TR></TABLE>"
                             "<IMG alt=\"none\" title=\"a&amp;b &quot;Отчёт&quot;\"></BODY></HTML>"));

    cHtmlElement none;
    EXPECT_TRUE(none.IsEmpty());
    none.SetAttribute("src", "x");
    EXPECT_EQ(none.GetAttribute("src"), QString());
}

TEST(HtmlEdit, StyleSheetIsFoundOrAdded)
{
    const struct {
        const char* layout;
        const char* expected; // after the header rule's border width was copied
    } cases[] = {
        {"<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY></BODY></HTML>",
         "<HTML><HEAD><TITLE>t</TITLE><STYLE>.sh0 {border-width:1}\n</STYLE></HEAD><BODY></BODY></HTML>"},
        // A linked sheet is not ours to change.
        {"<HTML><HEAD><LINK rel=stylesheet href=site.css></HEAD><BODY></BODY></HTML>",
         "<HTML><HEAD><LINK rel=\"stylesheet\" href=\"site.css\"><STYLE>.sh0 {border-width:1}\n</STYLE></HEAD>"
         "<BODY></BODY></HTML>"},
        {"<BODY><P>x</P></BODY>",
         "<HTML><HEAD><STYLE>.sh0 {border-width:1}\n</STYLE></HEAD><BODY><P>x</P></BODY></HTML>"},
        // The first embedded sheet, wherever it stands.
        {"<BODY><STYLE>p {}</STYLE></BODY><STYLE>q {}</STYLE>",
         "<HTML><HEAD></HEAD><BODY><STYLE>p {}\n.sh0 {border-width:1}\n</STYLE><STYLE>q {}</STYLE></BODY></HTML>"},
    };
    for (const auto& c : cases) {
        CHTMLEdit edit;
        edit.SetDocumentHTML(QString::fromUtf8(c.layout));
        cHtmlStyleSheet sheet = edit.GetStyleSheet();
        ASSERT_FALSE(sheet.IsEmpty()) << c.layout;
        SetStyleRuleProp(sheet, ".sh0", kHeaderBody, "border-width:", 3);
        SetStyleRuleProp(sheet, ".sh0", kHeaderBody, "background-color:", 0); // not in the rule
        EXPECT_EQ(edit.GetDocumentHTML(), QString::fromUtf8(c.expected)) << c.layout;
        EXPECT_EQ(Reloaded(edit.GetDocumentHTML()), edit.GetDocumentHTML()) << c.layout;
    }
    // Only a document without any HTML element has no HEAD.
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral("<!-- only a comment -->"));
    EXPECT_TRUE(edit.GetStyleSheet().IsEmpty());
}

TEST(HtmlEdit, GridRuleValuesAreCopiedIntoTheLayoutRules)
{
    const QString even = QStringLiteral("background-color:f0f0f0; font:  10pt \"Arial\";");
    const struct {
        const char* style;
        const char* expected;
    } cases[] = {
        // The layout's own declarations stay; values the grid carries replace theirs.
        {"<!--\n.sh0 { color: navy; FONT: 8pt Tahoma; border-width: 3px }\n-->",
         "<!--\n.sh0 { color: navy; FONT: 10pt \"Arial\"; border-width: 1; border-style:outset; "
         "filter:progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#c0c0c0,"
         "endColorStr=#ffffff) }\n-->\n.sge0 {background-color:f0f0f0; font:10pt \"Arial\"}\n"},
        // Comments and strings do not hide or fake a rule; the last rule of a selector
        // is the one that wins, so that one is set; a group is not the same selector.
        {"/* .sh0 {font:x} */ .sh0 {font:1px a} .sh0, .sge0 {color:red} .sh0{} .sge0 {content:\"}\";}",
         "/* .sh0 {font:x} */ .sh0 {font:1px a} .sh0, .sge0 {color:red} .sh0{font:10pt \"Arial\"; "
         "border-style:outset; border-width:1; filter:progid:DXImageTransform.Microsoft.Gradient("
         "gradientType=1,startColorStr=#c0c0c0,endColorStr=#ffffff)} .sge0 {content:\"}\"; "
         "background-color:f0f0f0; font:10pt \"Arial\"}"},
        {"@media print { .sh0 {font:1px a} }",
         "@media print { .sh0 {font:1px a} }\n.sh0 {font:10pt \"Arial\"; border-style:outset; "
         "border-width:1; filter:progid:DXImageTransform.Microsoft.Gradient(gradientType=1,"
         "startColorStr=#c0c0c0,endColorStr=#ffffff)}\n.sge0 {background-color:f0f0f0; font:10pt \"Arial\"}\n"},
    };
    for (const auto& c : cases) {
        CHTMLEdit edit;
        edit.SetDocumentHTML("<HTML><HEAD><STYLE>" + QString::fromUtf8(c.style) + "</STYLE></HEAD><BODY></BODY></HTML>");
        cHtmlStyleSheet sheet = edit.GetStyleSheet();
        CopyGridRule(sheet, ".sh0", kHeaderBody);
        CopyGridRule(sheet, ".sge0", even);
        EXPECT_EQ(edit.GetDocumentHTML(), "<HTML><HEAD><STYLE>" + QString::fromUtf8(c.expected)
                                              + "</STYLE></HEAD><BODY></BODY></HTML>")
            << c.style;
    }
}

TEST(HtmlEdit, UnknownPropertyCodeChangesNothing)
{
    CHTMLEdit edit;
    edit.SetDocumentHTML(QStringLiteral("<HTML><HEAD><STYLE>.sh0 {color:red}</STYLE></HEAD></HTML>"));
    cHtmlStyleSheet sheet = edit.GetStyleSheet();
    const QString before = edit.GetDocumentHTML();
    EXPECT_FALSE(sheet.SetRuleProperty(".sh0", 5, "x"));
    sheet.AddRule(".sh1", 7, "x");
    SetStyleRuleProp(sheet, ".sh0", "color:blue", "color:", 2);
    EXPECT_EQ(edit.GetDocumentHTML(), before);
}

TEST(HtmlEdit, Windows1251LayoutFileRoundTrips)
{
    // A layout file as the system writes it: windows-1251 bytes, a character the code
    // page lacks as a reference. The text is decoded at the file boundary, so the
    // META charset inside must not decode it again.
    const QByteArray file = EncodeCp1251(QStringLiteral(
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=windows-1251\">"
        "</HEAD><BODY><H1 title=\"Отчёт\">Продажи &#945;</H1><DIV id=ZorvekSheet0></DIV></BODY></HTML>"));
    ASSERT_TRUE(file.contains("&#945;"));
    CHTMLEdit edit;
    edit.SetDocumentHTML(DecodeCp1251(file));
    edit.PlaceHTML("ZorvekSheet0", QStringLiteral("<TABLE id=ZorvekSheet0><TR><TD>Итого α</TD></TR></TABLE>"));
    EXPECT_EQ(EncodeCp1251(edit.GetDocumentHTML()),
              EncodeCp1251(QStringLiteral(
                  "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; CHARSET=windows-1251\">"
                  "</HEAD><BODY><H1 title=\"Отчёт\">Продажи α</H1><TABLE id=\"ZorvekSheet0\"><TR><TD>Итого α</TD>"
                  "</TR></TABLE></BODY></HTML>")));
    EXPECT_TRUE(EncodeCp1251(edit.GetDocumentHTML()).contains("\xcf\xf0\xee\xe4\xe0\xe6\xe8 &#945;"));
}

// A layout with texts over libxml2's default limit of ten million characters (a
// text, an attribute value, a comment) comes back whole.
TEST(HtmlEdit, HugeLayoutTextsComeBackWhole)
{
    const QString text(12 * 1000 * 1000, u'x');
    const struct {
        QString html;
        QString kept;
    } cases[] = {
        {"<P>" + text + "</P>", text},
        {"<P title=\"" + text + "\">t</P>", "title=\"" + text + "\""},
        {"<P>a<!--" + text + "-->b</P>", "<!--" + text + "-->"},
    };
    for (const auto& c : cases) {
        const QString back = Reloaded("<HTML><BODY>" + c.html + "</BODY></HTML>");
        EXPECT_TRUE(back.contains(c.kept)) << back.size();
    }
}

// A part appended to the page reads as if the whole page's text were read again with
// the part after it, whether the page was changed since it was read (read whole) or
// not (the part read alone after the page's frame): layouts with and without a body,
// a document type, a comment before the root, an open element at the end; parts of
// text, blanks, whole pages, head elements, unclosed elements, places for later parts.
TEST(HtmlEdit, AppendedPartsReadAsTheWholePageReadAgain)
{
    const QString layouts[] = {
        "<HTML><HEAD><TITLE>t</TITLE></HEAD>\n<BODY>\n<DIV id=ZorvekSheet0></DIV>\n<P>x<BR>\n</P>\n</BODY></HTML>",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<HTML><BODY>\n"
        "<DIV id=ZorvekSheet0></DIV>\n</BODY></HTML>\n",
        "<!DOCTYPE html><html><body><div id=ZorvekSheet0></div></body></html>",
        "<!-- saved -->\n<HTML><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML><!-- end -->",
        "<H1>Title</H1>\n<DIV id=ZorvekSheet0></DIV>\n<P>Unclosed <B>text",
        "Text first <DIV id=ZorvekSheet0></DIV>",
        "<FRAMESET><FRAME src=a.htm></FRAMESET>",
        "<HTML><BODY><TABLE><TR><TD id=ZorvekSheet0>cell</TD></TR></TABLE></BODY></HTML>",
        "",
    };
    const QString parts[] = {
        "<TABLE id=\"ZorvekSheet1\"><TR><TD>1 &amp; 2</TD></TR></TABLE>\n",
        "plain text &lt;b&gt; and more",
        "   \n  ",
        "<HTML><HEAD><STYLE>p {}</STYLE></HEAD><BODY bgcolor=red><P>page</P></BODY></HTML>",
        "<DIV>open <SPAN>element",
        "<META name=x content=y><TITLE>late</TITLE>text after head",
        "<!-- note --><DIV id=ZorvekSheet2></DIV>",
        "\n<TABLE><TR><TD>\u00a0x</TD></TR></TABLE>",
        "<P>one</P>two<P>three",
    };
    // Large parts too, which the page may hold as their text.
    QStringList allParts(std::begin(parts), std::end(parts));
    const QString pad = "<DIV>" + QString(70 * 1024, u'x') + "</DIV>";
    for (const QString& part : parts)
        allParts << part + pad << pad + part;
    for (const QString& layout : layouts) {
        for (const bool placeFirst : {false, true}) {
            CHTMLEdit appended;
            CHTMLEdit reread;
            appended.SetDocumentHTML(layout);
            reread.SetDocumentHTML(layout);
            if (placeFirst) {
                const QString grid = "<TABLE id=\"ZorvekSheet0\"><TR><TD>g</TD></TR></TABLE>\n";
                appended.PlaceHTML("ZorvekSheet0", grid);
                reread.PlaceHTML("ZorvekSheet0", grid);
            }
            for (const QString& part : std::as_const(allParts)) {
                appended.AppendToPage(part);
                reread.SetDocumentHTML(reread.GetDocumentHTML() + part);
                ASSERT_EQ(appended.GetDocumentHTML(), reread.GetDocumentHTML())
                    << "layout: " << layout.toStdString() << "\npart: " << part.left(200).toStdString()
                    << "\nplaced first: " << placeFirst;
                // A place in an appended part takes a later part.
                const QString later = "<B>later</B>";
                ASSERT_EQ(appended.PlaceHTML("ZorvekSheet2", later), reread.PlaceHTML("ZorvekSheet2", later));
            }
        }
    }
}

// A part read after the layout's own text (the first part, which the layout has no
// place for) makes the page the whole text makes, also where the layout's text ends
// inside an element, a comment or a script; and later parts and places find the same.
TEST(HtmlEdit, PartAfterTheLayoutTextReadsAsTheWholeText)
{
    const QString layouts[] = {
        "<HTML><HEAD><TITLE>t</TITLE></HEAD>\n<BODY>\n<DIV id=ZorvekSheet0></DIV>\n</BODY></HTML>\n",
        "<!DOCTYPE html><html><body><div id=ZorvekSheet0></div></body></html>",
        "<!-- saved -->\n<HTML><BODY><DIV id=ZorvekSheet0></DIV></BODY></HTML><!-- end -->",
        "<H1>Title</H1>\n<DIV id=ZorvekSheet0></DIV>\n<P>Unclosed <B>text",
        "Text first <DIV id=ZorvekSheet0></DIV>",
        "<HTML><BODY><TABLE><TR><TD id=ZorvekSheet0>cell",
        "<HTML><BODY><P>x</P><SCRIPT>var a = 1;",
        "<HTML><HEAD><STYLE>p {}",
        "<HTML><BODY>text <!-- open comment",
        "<HTML><HEAD><TITLE>open title",
        "<FRAMESET><FRAME src=a.htm></FRAMESET>",
        "   ",
        "",
    };
    const QString pad = "<DIV>" + QString(70 * 1024, u'x') + "</DIV>";
    const QString parts[] = {
        "<TABLE><TR><TD>1 &amp; 2</TD></TR></TABLE>\n" + pad,
        pad + "plain text &lt;b&gt; and more",
        "\n  " + pad + "\n",
        "<HTML><HEAD><STYLE>p {}</STYLE></HEAD><BODY bgcolor=red><P>page</P></BODY></HTML>" + pad,
        pad + "<DIV>open <SPAN>element",
        "<!-- note --><DIV id=ZorvekSheet2></DIV>" + pad,
        "</TD></TR></TABLE><P>one</P>two" + pad + "</BODY></HTML><P>three",
        "-->" + pad,
        pad + "text <STYLE>p { color: red }</STYLE>",
        pad + "<DIV><TABLE><TR><TD>x</TD></TR></TABLE><DIV id=a",
    };
    for (const QString& layout : layouts) {
        for (const QString& part : parts) {
            const std::string what = "layout: " + layout.toStdString() + "\npart: " + part.left(100).toStdString();
            CHTMLEdit held;
            CHTMLEdit whole;
            held.ReadPageWithPart(layout, part);
            whole.SetDocumentHTML(layout + part);
            ASSERT_EQ(held.GetDocumentHTML(), whole.GetDocumentHTML()) << what;
            held.AppendToPage(pad + "<B>next</B>");
            whole.SetDocumentHTML(whole.GetDocumentHTML() + pad + "<B>next</B>");
            ASSERT_EQ(held.GetDocumentHTML(), whole.GetDocumentHTML()) << what;
            for (const char* id : {"ZorvekSheet2", "ZorvekSheet0"})
                ASSERT_EQ(held.PlaceHTML(id, "<I>later</I>"), whole.PlaceHTML(id, "<I>later</I>")) << what << id;
            held.GetStyleSheet().AddRule(".x", 0, "red");
            whole.GetStyleSheet().AddRule(".x", 0, "red");
            ASSERT_EQ(held.GetDocumentHTML(), whole.GetDocumentHTML()) << what;
            QList<cHtmlElement> heldDivs;
            QList<cHtmlElement> wholeDivs;
            ASSERT_EQ(held.GetTagElements("DIV", heldDivs), whole.GetTagElements("DIV", wholeDivs)) << what;
            ASSERT_EQ(held.GetDocumentHTML(), whole.GetDocumentHTML()) << what;
        }
    }
}

// Many values set in one edit make the style text that setting them one by one makes:
// rules to change, rules to add, repeated selectors, values with strings and
// parentheses, texts that end oddly or hold at-rules, and values that could change
// the text's shape.
TEST(HtmlEdit, RuleValuesSetAtOnceAsOneByOne)
{
    const QString styles[] = {
        "",
        ".sh0 {color: red}",
        "<!--\n.sh0 { font: 8pt Arial; border-width: 2 }\n.sgo0 {background-color:#fff;}\n-->",
        ".sh0 {a:b}\n.sh0 {font: 1pt x; font: 2pt y}\n/* end */ ",
        "@media print { .sh0 {color: red} }\n.sh1 {x:y}",
        ".sh0 {color: red} trailing",
        ".sh0 {color: \"unclosed}",
        "p { content: \"a;b\" } .sh0{}",
    };
    const QList<CHtmlEditor::StyleRuleValue> valueLists[] = {
        {{".sh0", 10, "10pt \"Arial\""}, {".sh0", 3, "1"}, {".sgo0", 0, "#c0c0c0"}, {".sh1", 11,
          "progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#c0c0c0)"},
         {".sh1", 4, "outset"}, {".sh0", 3, "2"}},
        {{".sge5", 9, "underline"}, {".sge5", 9, "none"}},
        {{".sh0", 10, "8pt 'Times;New'"}, {".sh0", 0, "red; color: blue"}, {".sh0", 0, "x}"}},
        {{".sh0", 5, "unknown code"}, {".sh0", 0, "(open"}},
    };
    for (const QString& style : styles) {
        for (const auto& values : valueLists) {
            const QString page = "<HTML><HEAD><STYLE>" + style + "</STYLE></HEAD><BODY></BODY></HTML>";
            CHTMLEdit atOnce;
            CHTMLEdit oneByOne;
            atOnce.SetDocumentHTML(page);
            oneByOne.SetDocumentHTML(page);
            atOnce.GetStyleSheet().SetOrAddRuleProperties(values);
            cHtmlStyleSheet sheet = oneByOne.GetStyleSheet();
            for (const auto& v : values) {
                if (!sheet.SetRuleProperty(v.selector, v.property, v.value))
                    sheet.AddRule(v.selector, v.property, v.value);
            }
            EXPECT_EQ(atOnce.GetDocumentHTML(), oneByOne.GetDocumentHTML()) << style.toStdString();
        }
    }
}

// A large part is held as its text and written as its nodes would write it: the page
// reads the same as when the part is made nodes (which handing out elements does), and
// an id inside it still takes a later part. Parts of attributes with and without
// values, entities, scripts, comments, whole pages, wrappers inside elements, unclosed
// elements, text outside elements and what follows a closed page.
TEST(HtmlEdit, LargePartsWriteAsTheirNodes)
{
    const QString pad = "<DIV class=pad>" + QString(70 * 1024, u'x') + "</DIV>";
    const QString parts[] = {
        "<TABLE id=\"ZorvekSheet0\" border=1 style=\"color:red\"><TR><TD nowrap align=\"right\" title=\"\">"
        "1 &amp; 2&nbsp;&lt;3&gt; &#1046; \u00a0 \"q\" &unknown;</TD><td Checked>x</td></TR></TABLE>",
        "text first <B>bold</B> <SCRIPT>if (a < b && c > d) {}</SCRIPT><STYLE>p { color: red }</STYLE>",
        "<!-- note --><?php echo 1 ?><BR><IMG src=\"a b.png\" alt=x><P>para<P>next",
        "<HTML><HEAD><TITLE>t</TITLE><META name=x></HEAD><BODY bgcolor=red><H1 id=Inner>h</H1></BODY></HTML>",
        "<DIV><BODY>inner body</BODY><HTML>inner html</HTML></DIV><SPAN name=\"ZorvekSheet9\">s</SPAN>",
        "<DIV>open <SPAN>element <TABLE><TR><TD>cell",
        "<HTML><BODY><P>page</P></BODY></HTML><P>after the page</P><!-- after -->",
        "<P style=\"width:1px\" STYLE=\"x\">two styles</P>",
        // The large part ending inside a start tag or with elements open (%1: the pad).
        "%1<TABLE><TR><TD>x</TD></TR></TABLE><DIV id=a",
        "%1<DIV><TABLE><TR><TD>x",
        // Prefixed names, as office programs write them: the tree keeps the local name.
        "<o:p>word</o:p><x:body>b</x:body><TT:R/><SCRIPT:x>a < b</SCRIPT:x>",
    };
    const QString layouts[] = {
        "<HTML><HEAD><STYLE>.a {}</STYLE></HEAD><BODY><DIV id=ZorvekSheet0 style=\"WIDTH: 50%; height:10px\">"
        "</DIV><P>x</P><DIV id=Later></DIV></BODY></HTML>",
        "<HTML><BODY><TABLE><TR><TD id=ZorvekSheet0>cell</TD></TR></TABLE></BODY></HTML>",
    };
    for (const QString& layout : layouts) {
        for (const QString& part : parts) {
            CHTMLEdit held;
            CHTMLEdit nodes;
            held.SetDocumentHTML(layout);
            nodes.SetDocumentHTML(layout);
            const QString text = part.startsWith("%1") ? part.arg(pad) : part + pad;
            ASSERT_EQ(held.PlaceHTML("ZorvekSheet0", text), 1);
            ASSERT_EQ(nodes.PlaceHTML("ZorvekSheet0", text), 1);
            QList<cHtmlElement> elements;
            nodes.GetTagElements("P", elements);
            EXPECT_EQ(held.GetDocumentHTML(), nodes.GetDocumentHTML()) << part.toStdString();
            for (const char* id : {"Inner", "ZorvekSheet9", "ZorvekSheet0", "Later"}) {
                EXPECT_EQ(held.PlaceHTML(id, "<I>later</I>"), nodes.PlaceHTML(id, "<I>later</I>")) << id;
                EXPECT_EQ(held.GetDocumentHTML(), nodes.GetDocumentHTML()) << part.toStdString() << id;
            }
        }
    }
}
