// The about box: version, build mark, and the loaded plug-ins striped in their list.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "designer/dialogs/aboutdlg.h"
#include "designer/drawnicons.h"
#include "designerfixture.h"
#include "model/app/repplugin.h"
#include "shell/cmdline.h"
#include "whenmodal.h"

namespace {
// Sets only the three fields the about box lists, so the Note column stays empty.
class FakePlugIn : public IRepPlugIn {
public:
    FakePlugIn(const QString& name, const QString& file, const QString& version)
    {
        m_strName = name;
        m_strFile = file;
        m_strVer = version;
    }
};
}

class AboutDlgTest : public AppFixture {
protected:
    // m_arPlugIns holds pointers to a test's local objects, so it is cleared before the fixture's
    // own teardown.
    void TearDown() override
    {
        theApp.m_arPlugIns.clear();
        AppFixture::TearDown();
    }
};

TEST(BuildMark, MonthAndDayOfTheBuildDate)
{
    // The input has the compiler's __DATE__ form "Mmm dd yyyy". The mark is "b-" followed by the
    // month and the day as two digits each. "Jan  3", with its space-padded day, gives "0103".
    EXPECT_EQ(BuildMark("Oct 27 2026"), "b-1027");
    EXPECT_EQ(BuildMark("Jan  3 2027"), "b-0103");
    EXPECT_EQ(BuildMark("Dec 31 2026"), "b-1231");
    // "b-" plus four digits is six characters, whatever day this test was built on.
    EXPECT_EQ(BuildMark(__DATE__).size(), 6);
}

TEST_F(AboutDlgTest, VersionAndAnEmptyList)
{
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "About Zorvek");
    EXPECT_EQ(dialog.VersionLabel()->text(), "Zorvek18 Version 1.13");
    EXPECT_EQ(VersionText(), "Zorvek18 1.13\n") << "the version \"--version\" prints";
    // The library may be built on another day than this test.
    EXPECT_TRUE(QRegularExpression("^b-(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])$")
                    .match(dialog.BuildLabel()->text())
                    .hasMatch())
        << dialog.BuildLabel()->text().toStdString();
    EXPECT_TRUE(dialog.NoticeLabel()->text().contains("<a href="));
    QTreeWidget* list = dialog.PlugInList();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    ASSERT_EQ(list->columnCount(), 4);
    const QStringList titles = {"PlugIn Name", "FileName", "Ver.", "Note"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(list->headerItem()->text(c), titles[c]);
    // The program's own icon, not the information sign of every other box.
    const auto* icon = dialog.findChild<QLabel*>("ProgramIcon");
    ASSERT_TRUE(icon);
    // Both sides are compared as 32x32 images, since icons themselves are not compared by value.
    EXPECT_EQ(icon->pixmap().toImage(), ProgramIcon().pixmap(32, 32).toImage());
    EXPECT_NE(icon->pixmap().toImage(),
              dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage());
}

TEST_F(AboutDlgTest, PlugInsInIndexOrderEveryOtherSelected)
{
    const QString longName = "A plug-in with a name much longer than any column starts with";
    FakePlugIn one("Charts", "zvkchart.rll", "1.2"), two(longName, "zvkgauge.rll", "0.9"),
        three("Export", "zvkexp.rll", "2.0");
    // The order in m_arPlugIns is the row order of the list.
    theApp.m_arPlugIns = {&one, &two, &three};
    CAboutDlg dialog;
    QTreeWidget* list = dialog.PlugInList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Charts");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "zvkchart.rll");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "1.2");
    EXPECT_EQ(list->topLevelItem(0)->text(3), "");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Export");
    // Rows 0 and 2 are selected and row 1 is not: every other row, starting with the first.
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_FALSE(list->topLevelItem(1)->isSelected());
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    const QFontMetrics metrics(list->font());
    // Column 0 is sized to the longest name plus 10 pixels. "Ver." and "Note" have fixed widths of
    // 30 and 100.
    EXPECT_EQ(list->header()->sectionSize(0), metrics.horizontalAdvance(longName) + 10);
    EXPECT_EQ(list->header()->sectionSize(2), 30);
    EXPECT_EQ(list->header()->sectionSize(3), 100);
}

class AboutCommandTest : public DesignerFixture {};

TEST_F(AboutCommandTest, AboutCommandOpensTheBox)
{
    QString version;
    // Armed before Run, because Run blocks in the dialog's modal loop until the callback accepts
    // it.
    WhenModal<CAboutDlg>([&version](CAboutDlg* dialog) {
        version = dialog->VersionLabel()->text();
        dialog->accept();
    });
    wnd->Run(ID_APP_ABOUT);
    // `version` is set only if the callback found the box, so an empty text means the box never
    // showed modally.
    EXPECT_EQ(version, "Zorvek18 Version 1.13");
}
