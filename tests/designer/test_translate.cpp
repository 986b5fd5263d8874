// Re-texting from the language texts: menus by position and command id, dialogs by
// their key and control ids; nothing while English is built in.
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "designer/translate.h"
#include "designerfixture.h"

// Tests share theApp, so the language and texts set here are put back after each test and do not
// leak into later ones.
class TranslateTest : public DesignerFixture {
protected:
    void TearDown() override
    {
        // "ENG" is the built-in English, under which nothing is re-texted, so later tests see the
        // menus and dialogs as they were built.
        theApp.m_strLang = "ENG";
        theApp.m_mapLangText.clear();
        DesignerFixture::TearDown();
    }
};

TEST_F(TranslateTest, MenuTakesTopLevelTextsByPositionAndCommandsById)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    QAction* open = file->addAction("&Open");
    open->setData(40016);
    file->addSeparator();
    QAction* save = file->addAction("&Save");
    save->setData(40064);
    bar.addMenu("&Help");
    // "M0" names the first top-level menu by position and "M40016" names a command by the id
    // stored in its action data. "M1" is empty, and "M0-0" is a position key for an item inside a
    // menu; the expectation on open shows that it is not used.
    theApp.m_mapLangText = {{"M0", "Datei"}, {"M40016", "Offnen"}, {"M1", ""}, {"M0-0", "wrong"}};

    theApp.m_strLang = "ENGLISH";  // not a three-letter code
    // A language value that is not a three-letter code leaves every text as it was.
    TranslateMenu(&bar, "M");
    EXPECT_EQ(bar.actions()[0]->text(), "&File");

    theApp.m_strLang = "DEU";
    TranslateMenu(&bar, "M");
    EXPECT_EQ(bar.actions()[0]->text(), "Datei");
    EXPECT_EQ(open->text(), "Offnen");
    // 40064 has no key in the map, so Save keeps its built-in text.
    EXPECT_EQ(save->text(), "&Save");
    EXPECT_EQ(bar.actions()[1]->text(), "&Help");  // an empty text keeps the old one
    // Only the text changes: the File action still owns the same submenu.
    EXPECT_EQ(bar.actions()[0]->menu(), file);
}

TEST_F(TranslateTest, DialogTakesCaptionAndControlTextsByKey)
{
    QDialog dialog;
    dialog.setWindowTitle("Grid Select");
    auto* ok = new QPushButton("Save and Exit", &dialog);
    ok->setProperty(kControlId, 1);
    auto* label = new QLabel("Static", &dialog);
    label->setProperty(kControlId, 1001);
    auto* blank = new QLabel(&dialog);
    blank->setProperty(kControlId, 1002);
    auto* outOfRange = new QLabel("far", &dialog);
    // 32000 has a key in the map, yet this control keeps "far", so a control id this high is not
    // looked up.
    outOfRange->setProperty(kControlId, 32000);
    theApp.m_mapLangText = {{"DG", "Auswahl"}, {"DG1", "Speichern"}, {"DG1001", "Zellen"},
                            {"DG1002", "leer"}, {"DG32000", "nie"}};
    theApp.m_strLang = "DEU";
    TranslateDialog(&dialog, "DG");
    EXPECT_EQ(dialog.windowTitle(), "Auswahl");
    EXPECT_EQ(ok->text(), "Speichern");
    EXPECT_EQ(label->text(), "Zellen");
    // The map has a text for 1002, but a control whose own text is empty stays empty.
    EXPECT_EQ(blank->text(), "");
    EXPECT_EQ(outOfRange->text(), "far");
}
