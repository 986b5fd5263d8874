// The HTML layout dialog over the sample report: parts moved and sized in the page,
// "Save and Exit" storing sheet parts as empty sized DIVs for the next page build, the
// HTML text through the text editor, base files read or refused, drops between blocks
// and Escape.
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <Qsci/qsciscintilla.h>

#include "designer/dialogs/dlghtmledit.h"
#include "designer/dialogs/dlgstintilla.h"
#include "designerfixture.h"
#include "whenmodal.h"
#include "model/document/textcodec.h"

namespace {

// The whole element with that id, as the text holds it (tag names in any case).
QString element(const QString& html, const QString& id)
{
    // The backreference \1 makes the closing tag's name match the opening one, and the lazy .*?
    // stops at the first such closing tag. The quotes around the id value are optional because
    // stored layouts write id="ZorvekSheet0" while the base files written here use
    // id=ZorvekSheet0. The id goes into the pattern unescaped, so it must be a plain word.
    const QRegularExpression pattern("<(\\w+)[^>]*id=\"?" + id + "\"?[^>]*>.*?</\\1>",
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
    // With no match, captured(0) is an empty string, so a missing element makes the startsWith and
    // endsWith checks fail rather than crash.
    return pattern.match(html).captured(0);
}
}

class DlgHtmlEditTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        // Every test reads or compares layout->m_strValue, so SetUp stops the test at once if the
        // default sheet has no HTMLayout property.
        DesignerFixture::SetUp();
        openSample();
        layout = frame->m_pDefSheet->GetPropByName("HTMLayout");
        ASSERT_TRUE(layout);
    }
    // Builds the page and opens the dialog on it.
    void open(CDlgHtmlEdit& dialog)
    {
        // The page text is built from the current layout before the dialog reads it, so each test
        // starts from a page that matches the stored layout.
        frame->UpdateHTML();
        ASSERT_TRUE(dialog.OnInitDialog());
        // A real window size gives the page a layout, so the getBoundingClientRect values that the
        // move and drop scripts use are not all zero.
        dialog.resize(1000, 700);
        dialog.show();
        // The tests drive the page through zvk.resize and zvk.moveTo. They would fail without the
        // editing object, so its absence is checked here.
        ASSERT_TRUE(dialog.RunScript("typeof zvk").toString() == "object");
    }
    // Script results come back as a variant and are compared as text, so the scripts wrap null and
    // booleans in String().
    QString js(CDlgHtmlEdit& dialog, const QString& script) { return dialog.RunScript(script).toString(); }

    CBInfoProp* layout = nullptr;
};

TEST_F(DlgHtmlEditTest, SaveTurnsSheetsIntoEmptySizedDivsAndKeepsParameters)
{
    // With the layout cleared, the dialog starts from the page built from the report alone, and
    // only the user's changes make it into the stored text.
    layout->m_strValue.clear();
    // The flag is reset so that the check after accept() shows that Save and Exit itself marks the
    // document modified.
    frame->m_bModified = 0;
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    EXPECT_EQ(js(dialog, "document.designMode"), "on");
    // The user sizes the first sheet's table to 500 x 200 pixels.
    js(dialog, "zvk.resize(document.getElementById('ZorvekSheet0'), 500, 200)");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(frame->m_bModified, 1);

    const QString stored = layout->m_strValue;
    // The sheet's table content is dropped and only its id and the user's size remain, in exactly
    // this form.
    EXPECT_EQ(element(stored, "ZorvekSheet0"), "<DIV id=\"ZorvekSheet0\" style=\"WIDTH:500px; HEIGHT:200px\"></DIV>");
    EXPECT_TRUE(element(stored, "ZorvekSheet1").startsWith("<DIV id=\"ZorvekSheet1\""));
    EXPECT_TRUE(element(stored, "ZorvekSheet1").endsWith("></DIV>"));
    EXPECT_TRUE(element(stored, "ZorvekSheet2").endsWith("></DIV>"));
    // Parameter parts are stored as tables and are not reduced to empty DIVs like the sheets.
    EXPECT_TRUE(element(stored, "ZorvekParam0").startsWith("<TABLE"));
    // The editor's own handles and markers, tagged data-zvk-ui, must not leak into the stored
    // layout.
    EXPECT_FALSE(stored.contains("data-zvk-ui"));

    // The next build places the sheet's table into that DIV, with the user's size.
    frame->UpdateHTML();
    // Rebuilding the page fills the stored DIV with the sheet's table and carries over the DIV's
    // size.
    const QString table = element(frame->m_strHTML, "ZorvekSheet0");
    EXPECT_TRUE(table.startsWith("<TABLE")) << table.left(200).toStdString();
    EXPECT_TRUE(table.contains("WIDTH:500px; HEIGHT:200px"));
}

TEST_F(DlgHtmlEditTest, MovedPartsStayWhereTheUserPutThem)
{
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    // Drag the third sheet onto the first one's top edge: it goes before it.
    EXPECT_EQ(js(dialog, "(function(){ const t = document.getElementById('ZorvekSheet0').getBoundingClientRect();"
                         " return String(zvk.moveTo(document.getElementById('ZorvekSheet2'), t.left + 3, t.top + 2)); })()"),
              "true");
    dialog.accept();
    const QString stored = layout->m_strValue;
    // Without this check, a missing Sheet2 would give an index of -1, and the following EXPECT_LT
    // would pass anyway.
    ASSERT_GE(stored.indexOf("ZorvekSheet2"), 0);
    EXPECT_LT(stored.indexOf("ZorvekSheet2"), stored.indexOf("ZorvekSheet0"));

    frame->UpdateHTML();
    const QString page = frame->m_strHTML;
    EXPECT_TRUE(element(page, "ZorvekSheet2").startsWith("<TABLE"));
    // The rebuilt page keeps the stored order of the two sheets.
    EXPECT_LT(page.indexOf("id=\"ZorvekSheet2\""), page.indexOf("id=\"ZorvekSheet0\""));
}

TEST_F(DlgHtmlEditTest, HtmlTextGoesThroughTheTextEditor)
{
    const QString before = layout->m_strValue;
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    QString mode;
    // The text editor runs modally, so its actions are registered before OnHtmlText, which returns
    // only after the callback has closed the editor.
    WhenModal<CDlgStintilla>([&mode](CDlgStintilla* editor) {
        mode = editor->windowTitle();
        editor->Editor()->append("<P id=added>typed</P>");
        // Rejecting throws away the typed paragraph, as the check for 'added' below confirms.
        editor->reject();
    });
    dialog.OnHtmlText();
    EXPECT_EQ(mode, "Scintilla Edit HTML Text");
    EXPECT_EQ(js(dialog, "String(document.getElementById('added'))"), "null");

    WhenModal<CDlgStintilla>([](CDlgStintilla* editor) {
        // The match ignores case because the tag names in the editor text may be in either case.
        editor->Editor()->setText(editor->Editor()->text().replace("Sales report</H2>", "Edited report</H2>",
                                                                   Qt::CaseInsensitive));
        editor->accept();
    });
    dialog.OnHtmlText();
    EXPECT_TRUE(js(dialog, "document.body.innerHTML").contains("Edited report"));
    // The editing object is still present after the body has been replaced from the edited text.
    EXPECT_EQ(js(dialog, "typeof zvk"), "object");
    // Nothing is stored before "Save and Exit".
    EXPECT_EQ(layout->m_strValue, before);
    dialog.accept();
    EXPECT_TRUE(layout->m_strValue.contains("Edited report"));
}

// A base file is shown at once in whatever encoding it is in, and becomes the layout,
// declaring the code page the pages are written in, with "Save and Exit" only.
TEST_F(DlgHtmlEditTest, BaseFileIsShownAtOnceAndStoredOnSave)
{
    // A non-Latin title makes every case fail unless the file's encoding is read correctly.
    const QString title = QString::fromUtf8("Отчёт");
    const QString body = "<BODY><H1>" + title + "</H1><DIV id=ZorvekSheet1 style=\"WIDTH:400px\"></DIV></BODY></HTML>";
    // The cases cover windows-1251 and UTF-8, each with a declared charset, without one, and (for
    // UTF-8) with a byte-order mark only.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"declared windows-1251", EncodeCp1251("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" "
                                               "CONTENT=\"text/html; CHARSET=windows-1251\"></HEAD>" + body)},
        {"undeclared windows-1251", EncodeCp1251("<HTML>" + body)},
        {"declared UTF-8", ("<html><head><meta charset=\"utf-8\"></head>" + body).toUtf8()},
        {"content type UTF-8", ("<HTML><HEAD><META http-equiv=Content-Type content=\"text/html; charset=UTF-8\">"
                                "</HEAD>" + body).toUtf8()},
        {"undeclared UTF-8", ("<HTML>" + body).toUtf8()},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + ("<HTML>" + body).toUtf8()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // A fresh temporary folder per case is removed at the end of the iteration, so no case
        // reads another's file.
        QTemporaryDir folder;
        const QString path = folder.path() + "/base.htm";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();

        const QString before = layout->m_strValue;
        const QString folderBefore = frame->m_pDefSheet->GetPropByName("HTMLPath")->m_strValue;
        CDlgHtmlEdit dialog(wnd.get());
        open(dialog);
        // The flag is cleared after open() so that only the base file and the save can set it.
        frame->m_bModified = 0;
        // The path is passed directly, so no file chooser is shown.
        dialog.OnBaseFile(path);
        EXPECT_EQ(dialog.m_strFile, path);
        EXPECT_TRUE(js(dialog, "document.body.innerHTML").contains(title));
        // The empty DIV in the base file is shown with the sheet's table in it.
        EXPECT_TRUE(js(dialog, "document.getElementById('ZorvekSheet1').tagName").compare("TABLE", Qt::CaseInsensitive) == 0);
        // Loading a base file changes only what is shown. The layout, HTMLPath and the modified
        // flag all wait for Save and Exit.
        EXPECT_EQ(layout->m_strValue, before);
        EXPECT_EQ(frame->m_pDefSheet->GetPropByName("HTMLPath")->m_strValue, folderBefore);
        EXPECT_EQ(frame->m_bModified, 0);

        dialog.accept();
        // On save, HTMLPath becomes the base file's folder with a trailing slash.
        EXPECT_EQ(frame->m_pDefSheet->GetPropByName("HTMLPath")->m_strValue, folder.path() + "/");
        EXPECT_TRUE(layout->m_strValue.contains("<H1>" + title + "</H1>")) << layout->m_strValue.left(300).toStdString();
        // No UTF-8 declaration from the base file survives in the stored layout.
        EXPECT_FALSE(layout->m_strValue.contains("utf-8", Qt::CaseInsensitive));
        EXPECT_EQ(frame->m_bModified, 1);
        frame->UpdateHTML();
        EXPECT_TRUE(QString(frame->m_strHTML).contains(title));
    }
}

// F4, a base file, then the dialog closed without "Save and Exit": nothing changed,
// the page shown is built on the layout again.
TEST_F(DlgHtmlEditTest, ClosingWithoutSaveKeepsLayoutPageAndFlag)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/base.htm";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<HTML><BODY><H1>Replaced</H1><DIV id=ZorvekSheet0></DIV></BODY></HTML>");
    file.close();
    frame->UpdateHTML();
    const QString before = layout->m_strValue;
    const QString page = frame->m_strHTML;
    frame->m_bModified = 0;
    bool shown = false;
    QString question;
    // The dialog's actions are registered before wnd->Run, which opens the dialog modally and
    // returns only once it has closed.
    WhenModal<CDlgHtmlEdit>([&](CDlgHtmlEdit* dialog) {
        dialog->OnBaseFile(path);
        shown = dialog->RunScript("document.body.innerHTML").toString().contains("Replaced");
        // Closing a changed layout asks; "No" leaves it as it was.
        WhenModal<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        dialog->reject();
    });
    wnd->Run(ID_HTML_EDIT);
    EXPECT_TRUE(shown);
    EXPECT_EQ(question, "The HTML layout was changed. Save it?");
    EXPECT_EQ(layout->m_strValue, before);
    EXPECT_EQ(frame->m_bModified, 0);
    EXPECT_FALSE(QString(frame->m_strHTML).contains("Replaced"));
    // The page is rebuilt from the unchanged layout and equals the page from before the dialog
    // opened.
    EXPECT_EQ(QString(frame->m_strHTML), page);
}

TEST_F(DlgHtmlEditTest, PageScriptsDoNotRunInTheEditor)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/scripted.htm";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The inline script would add the paragraph 'injected' if it ran.
    file.write("<HTML><BODY><DIV id=ZorvekSheet0></DIV>"
               "<SCRIPT>document.body.insertAdjacentHTML('beforeend', '<P id=injected>x</P>')</SCRIPT>"
               "</BODY></HTML>");
    file.close();
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    dialog.OnBaseFile(path);
    EXPECT_EQ(js(dialog, "String(document.getElementById('injected'))"), "null");
    EXPECT_EQ(js(dialog, "document.designMode"), "on");
    dialog.accept();
    EXPECT_FALSE(layout->m_strValue.contains("id=\"injected\""));
    // The script element itself is kept in the stored layout, but it never ran in the editor.
    EXPECT_TRUE(layout->m_strValue.contains("<SCRIPT>"));
}

TEST_F(DlgHtmlEditTest, AnEmptiedPageTextIsBuiltAgainSoSavingKeepsTheLayout)
{
    // As after a step that wrote the page file.
    frame->m_strHTML.clear();
    CDlgHtmlEdit dialog(wnd.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.accept();
    // The stored layout holds the sample's heading and sheet DIVs, not an empty page.
    EXPECT_TRUE(layout->m_strValue.contains("Products in the chosen region"));
    EXPECT_TRUE(element(layout->m_strValue, "ZorvekSheet1").startsWith("<DIV"));
}

TEST_F(DlgHtmlEditTest, UnreadableBaseFileKeepsTheLayoutAndSaysSo)
{
    const QString before = layout->m_strValue;
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    frame->m_bModified = 0;
    QString text;
    // The error box is modal, so it is answered before OnBaseFile is called.
    WhenModal<QMessageBox>([&text](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    // The folder does not exist, so opening the file fails for certain.
    const QString missing = QDir::tempPath() + "/no-such-folder-zvk/base.htm";
    dialog.OnBaseFile(missing);
    // The message names the path that failed.
    EXPECT_EQ(text, "Error read file " + missing + " !");
    EXPECT_EQ(layout->m_strValue, before);
    EXPECT_EQ(frame->m_bModified, 0);
}

TEST_F(DlgHtmlEditTest, F4RunsTheDialogAndRefreshesAfterSave)
{
    frame->UpdateHTML();
    WhenModal<CDlgHtmlEdit>([](CDlgHtmlEdit* dialog) {
        dialog->RunScript("zvk.resize(document.getElementById('ZorvekSheet1'), 321, 123)");
        dialog->accept();
    });
    // ID_HTML_EDIT is the command that F4 runs. It opens the dialog modally and rebuilds the page
    // after a save.
    wnd->Run(ID_HTML_EDIT);
    EXPECT_TRUE(element(layout->m_strValue, "ZorvekSheet1").contains("WIDTH:321px; HEIGHT:123px"));
    // After the save, the page shows the sheet's table in the resized place.
    EXPECT_TRUE(element(frame->m_strHTML, "ZorvekSheet1").startsWith("<TABLE"));
    // The first tab is current when the command returns.
    EXPECT_EQ(tabs()->currentIndex(), 0);
}

// A part dragged over a heading lands before or after it, never inside its text, and a
// line shows where while it is dragged.
TEST_F(DlgHtmlEditTest, APartDropsBetweenBlocksAndALineShowsWhere)
{
    CDlgHtmlEdit dialog(wnd.get());
    open(dialog);
    // The heading is found by its text, so the lookup is independent of the heading's position or
    // level.
    const QString heading = "[...document.querySelectorAll('h1,h2,h3')].find(h => h.textContent.includes('chosen region'))";
    ASSERT_EQ(js(dialog, heading + ".textContent"), "Products in the chosen region");
    struct Case {
        const char* where;  // the point over the heading, as a script
        const char* side;   // the sibling the part becomes
    };
    // The first point is a third of the way across and 2 px below the heading's vertical middle,
    // so the part lands after the heading. The second point is 4 px in and 2 px below the top, so
    // it lands before the heading.
    const Case cases[] = {
        {"r.left + r.width / 3, r.top + r.height / 2 + 2", "nextElementSibling"},
        {"r.left + 4, r.top + 2", "previousElementSibling"},
    };
    // Both drops run on the same page, so the second moves Sheet2 from after the heading to before
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The user grips the part, drags it over the heading's text and lets go.
        const QString drag = QStringLiteral(
                                 "(function(){ const h = %1; const r = h.getBoundingClientRect();"
                                 " const part = document.getElementById('ZorvekSheet2');"
                                 " const p = part.getBoundingClientRect();"
                                 " part.dispatchEvent(new MouseEvent('mouseover', {bubbles: true, clientX: p.left + 5, clientY: p.top + 5}));"
                                 " const mover = document.querySelector('[title=\"Drag to move\"]');"
                                 " mover.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
                                 " const at = [%2];"
                                 " document.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: at[0], clientY: at[1]}));"
                                 " const line = document.querySelector('[data-zvk-drop]');"
                                 " const shown = getComputedStyle(line).display + ' ' + Math.round(line.getBoundingClientRect().top)"
                                 "   + ' ' + Math.round(r.top) + ' ' + Math.round(r.bottom);"
                                 " document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true, clientX: at[0], clientY: at[1]}));"
                                 " return shown + ' ' + getComputedStyle(line).display; })()")
                                 .arg(heading, QLatin1String(c.where));
        // The five fields are: display while dragging, line top, heading top, heading bottom and
        // display after the drop.
        const QStringList seen = js(dialog, drag).split(' ');
        ASSERT_EQ(seen.size(), 5);
        EXPECT_EQ(seen[0], "block") << "the line shows while dragging";
        EXPECT_EQ(seen[4], "none") << "and goes with the drop";
        EXPECT_EQ(js(dialog, heading + ".textContent"), "Products in the chosen region");
        EXPECT_EQ(js(dialog, heading + "." + c.side + ".id"), "ZorvekSheet2");
        // The line stood at the heading's edge where the part went.
        const int expected = (QLatin1String(c.side) == "nextElementSibling" ? seen[3] : seen[2]).toInt();
        // A 30 px tolerance allows for margins between the heading and the line.
        EXPECT_LE(std::abs(seen[1].toInt() - expected), 30) << seen[1].toStdString() << " " << expected;
    }
    dialog.accept();
    // The heading's tag survives both drops unchanged and with its text whole.
    EXPECT_TRUE(layout->m_strValue.contains(QRegularExpression("<H3>Products in the chosen region</H3>",
                                                               QRegularExpression::CaseInsensitiveOption)));
}

// Escape leaves the editor as its close button does: at once when nothing changed,
// after a question when something did (Cancel stays, No leaves the layout as it was,
// Yes saves).
TEST_F(DlgHtmlEditTest, EscapeLeavesAndAsksWhenSomethingChanged)
{
    struct Case {
        bool change;
        // answer holds a QMessageBox::StandardButton value to click.
        int answer;  // 0: no question expected
        bool stays;
        bool saved;
    };
    const Case cases[] = {
        {false, 0, false, false},
        {true, QMessageBox::Cancel, true, false},
        {true, QMessageBox::No, false, false},
        {true, QMessageBox::Yes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // before is re-read on each case, because a Yes case stores the resized layout.
        const QString before = layout->m_strValue;
        CDlgHtmlEdit dialog(wnd.get());
        open(dialog);
        dialog.activateWindow();
        // The window must be active, or the Escape key would not reach the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Focus is given to the web view, so Escape travels from inside the page and not from the
        // dialog itself.
        dialog.HtmlView()->setFocus();
        if (c.change)
            js(dialog, "zvk.resize(document.getElementById('ZorvekSheet1'), 333, 111)");
        QString question;
        // A question is expected only when the layout changed. In the unchanged case, no answer is
        // registered.
        if (c.answer) {
            WhenModal<QMessageBox>([&question, &c](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::StandardButton(c.answer))->click();
            });
        }
        // The focused widget is a child of the view, and the key is sent there, where a user's key
        // press would arrive.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && dialog.isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Escape);
        // The wait lets the close, and any question, be handled before the checks.
        QTest::qWait(100);
        EXPECT_EQ(question, c.answer ? "The HTML layout was changed. Save it?" : "");
        EXPECT_EQ(dialog.isVisible(), c.stays);
        EXPECT_EQ(layout->m_strValue.contains("WIDTH:333px"), c.saved);
        if (!c.saved) {
            EXPECT_EQ(layout->m_strValue, before);
        }
        if (c.stays)
            dialog.done(QDialog::Rejected);
    }
}
