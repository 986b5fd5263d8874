// The text editor dialog: the mode a query opens in, its keywords and colours, the
// loaded text as the save point, brace matching, and the text it gives back.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "whenmodal.h"

#include "designer/dialogs/dlgstintilla.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfods.h"
#include "support/appfixture.h"

namespace {
using Sci = QsciScintillaBase;

// All Scintilla messages go through SendScintilla, with both arguments defaulting to 0.
long send(QsciScintilla* e, unsigned int message, unsigned long w = 0, long l = 0)
{
    return e->SendScintilla(message, w, l);
}

// Colouring the whole text first (0 to -1) makes the style at the word current. The character
// index from indexOf equals Scintilla's byte position only for ASCII text, which is what the
// callers pass.
int styleOfWord(QsciScintilla* e, const QString& text, const char* word)
{
    send(e, Sci::SCI_COLOURISE, 0, -1);
    return int(send(e, Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(text.indexOf(QLatin1String(word)))));
}

// Scintilla packs colours as red | green << 8 | blue << 16, so this value is blue 128 with no red
// or green.
constexpr long kDarkBlue = 128L << 16;

// Pixels of the brace highlight colour (dark blue) in the editor as drawn.
int darkBluePixels(QsciScintilla* e)
{
    // Repainting first makes the grabbed image show the current brace highlight.
    e->viewport()->repaint();
    const QImage image = e->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds count pixels with little red or green and blue around 128.
            count += c.red() < 40 && c.green() < 40 && c.blue() > 90 && c.blue() < 170;
        }
    return count;
}

}

class DlgStintillaTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The query mode follows ds.m_propType in these tests, so ds is registered with the
        // application while the dialog runs. TearDown clears the list because ds is destroyed with
        // the fixture.
        theApp.m_arDSs << &ds;
    }
    void TearDown() override
    {
        theApp.m_arDSs.clear();
        AppFixture::TearDown();
    }
    CBInfoDS ds{0};
};

TEST_F(DlgStintillaTest, QueryOfAnOlapSourceOpensAsMdx)
{
    const QString mdx = "with member x as 1 select join on columns from Sales";
    ds.m_propType.m_strValue = "OLAP";
    CDlgStintilla dialog;
    dialog.m_strText = mdx;
    dialog.m_pProp = &ds.m_propQuery;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.m_strMode, "OLAP");
    EXPECT_EQ(dialog.windowTitle(), "Scintilla Edit MDX expresion");
    QsciScintilla* e = dialog.Editor();
    // MDX uses the SQL lexer with its own keyword list. Style 5 is the lexer's keyword style, and
    // 11 is its identifier style.
    EXPECT_EQ(send(e, Sci::SCI_GETLEXER), Sci::SCLEX_SQL);
    EXPECT_EQ(styleOfWord(e, mdx, "select"), 5);
    EXPECT_EQ(styleOfWord(e, mdx, "with"), 5);
    // An SQL word is no keyword of MDX.
    EXPECT_EQ(styleOfWord(e, mdx, "join"), 11);
}

TEST_F(DlgStintillaTest, OtherQueriesOpenAsSqlWithTheirColours)
{
    const QString sql = "SELECT a FROM t WHERE b = 'x' -- note\nAND c = 42";
    // KPI sources open in SQL mode just like SQL sources.
    for (const char* type : {"SQL", "KPI"}) {
        ds.m_propType.m_strValue = type;
        CDlgStintilla dialog;
        dialog.m_strText = sql;
        dialog.m_pProp = &ds.m_propQuery;
        ASSERT_TRUE(dialog.OnInitDialog());
        EXPECT_EQ(dialog.windowTitle(), "Scintilla Edit SQL expresion");
        QsciScintilla* e = dialog.Editor();
        EXPECT_EQ(send(e, Sci::SCI_GETLEXER), Sci::SCLEX_SQL);
        EXPECT_EQ(styleOfWord(e, sql, "SELECT"), 5);
        // Style 7 is the SQL lexer's single-quoted string style, 2 its line comment and 4 its
        // number.
        EXPECT_EQ(styleOfWord(e, sql, "'x'"), 7);
        EXPECT_EQ(styleOfWord(e, sql, "-- note"), 2);
        EXPECT_EQ(styleOfWord(e, sql, "42"), 4);
        // Keywords are dark blue and bold, line comments are green 128, and the default style 32
        // uses size 10.
        EXPECT_EQ(send(e, Sci::SCI_STYLEGETFORE, 5), kDarkBlue);
        EXPECT_EQ(send(e, Sci::SCI_STYLEGETFORE, 2), 128L << 8);
        EXPECT_EQ(send(e, Sci::SCI_STYLEGETBOLD, 5), 1);
        EXPECT_EQ(send(e, Sci::SCI_STYLEGETSIZE, 32), 10);
    }
    // The keyword lists are space-separated, so splitting on spaces counts their words.
    const QString words = QString::fromLatin1(SqlKeywords());
    EXPECT_EQ(words.split(' ').size(), 302);
    EXPECT_TRUE(words.startsWith("between top absolute action add admin "));
    EXPECT_TRUE(words.endsWith(" work write year zone"));
    EXPECT_TRUE(words.split(' ').contains("some|"));
    EXPECT_EQ(QString::fromLatin1(HtmlKeywords()).split(' ').size(), 224);
}

TEST_F(DlgStintillaTest, HtmlModeUsesTheHtmlLexer)
{
    const QString html = "<TABLE border=1><zork></zork></TABLE>";
    CDlgStintilla dialog;
    dialog.m_strMode = "HTML";
    dialog.m_strText = html;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.windowTitle(), "Scintilla Edit HTML Text");
    QsciScintilla* e = dialog.Editor();
    EXPECT_EQ(send(e, Sci::SCI_GETLEXER), Sci::SCLEX_HTML);
    // In the HTML lexer, style 1 is a known tag, 3 an attribute and 2 an unknown tag such as zork.
    EXPECT_EQ(styleOfWord(e, html, "TABLE"), 1);
    EXPECT_EQ(styleOfWord(e, html, "border"), 3);
    EXPECT_EQ(styleOfWord(e, html, "zork"), 2);
    // Style 15 has red 255, green 255 and blue 0 as its background.
    EXPECT_EQ(send(e, Sci::SCI_STYLEGETBACK, 15), 255L | (255L << 8));
}

TEST_F(DlgStintillaTest, LoadedTextIsTheSavePointAndComesBackEdited)
{
    CDlgStintilla dialog;
    dialog.m_strText = QString::fromUtf8("SELECT 'Привет'\r\nFROM t");
    ASSERT_TRUE(dialog.OnInitDialog());
    QsciScintilla* e = dialog.Editor();
    // The loaded text is the save point: nothing to undo, unmodified, caret at the start, and undo
    // leaves the text as loaded.
    EXPECT_FALSE(send(e, Sci::SCI_CANUNDO));
    EXPECT_FALSE(send(e, Sci::SCI_GETMODIFY));
    EXPECT_EQ(send(e, Sci::SCI_GETCURRENTPOS), 0);
    send(e, Sci::SCI_UNDO);
    EXPECT_EQ(e->text(), dialog.m_strText);
    e->append(" WHERE a = 1");
    // A line typed in keeps the query's CR LF.
    send(e, Sci::SCI_DOCUMENTEND);
    // SCI_NEWLINE inserts the editor's line ending, which follows the CR LF of the loaded text.
    send(e, Sci::SCI_NEWLINE);
    e->append("ORDER BY a");
    dialog.accept();
    EXPECT_EQ(dialog.m_strText, QString::fromUtf8("SELECT 'Привет'\r\nFROM t WHERE a = 1\r\nORDER BY a"));
}

TEST_F(DlgStintillaTest, EditorFunctionReturnsTheTextOnlyAfterSave)
{
    WhenModal<CDlgStintilla>([](CDlgStintilla* shown) {
        shown->Editor()->append(" x");
        shown->reject();
    });
    // DlgScintRun returns an empty string when the editor is rejected, and the edited text when it
    // is accepted.
    EXPECT_EQ(DlgScintRun(nullptr, "SELECT 1", &ds.m_propQuery), "");
    WhenModal<CDlgStintilla>([](CDlgStintilla* shown) {
        shown->Editor()->append(" x");
        shown->accept();
    });
    EXPECT_EQ(DlgScintRun(nullptr, "SELECT 1", &ds.m_propQuery), "SELECT 1 x");
}

TEST_F(DlgStintillaTest, BracesAtTheCaretAreHighlighted)
{
    CDlgStintilla dialog;
    // Positions run x0 (1 y2 )3, two spaces, z6 )7, so the ")" at 7 has no partner.
    dialog.m_strText = "x(y)  z)";
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.resize(600, 300);
    dialog.show();
    QsciScintilla* e = dialog.Editor();
    const int before = darkBluePixels(e);
    send(e, Sci::SCI_GOTOPOS, 4);  // right after the matched ")"
    dialog.OnUpdateUI();
    const int matched = darkBluePixels(e);
    EXPECT_GT(matched, before);
    // At position 0 nothing changes: the highlight stays.
    send(e, Sci::SCI_GOTOPOS, 0);
    dialog.OnUpdateUI();
    EXPECT_EQ(darkBluePixels(e), matched);
    // An unmatched ")" gets the bad-brace style instead.
    send(e, Sci::SCI_GOTOPOS, 8);
    dialog.OnUpdateUI();
    EXPECT_EQ(darkBluePixels(e), before);
    // No indentation guide is highlighted for the unmatched brace.
    EXPECT_EQ(send(e, Sci::SCI_GETHIGHLIGHTGUIDE), 0);
}
