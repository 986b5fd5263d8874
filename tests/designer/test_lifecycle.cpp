// Leaving a changed document from the window: the save question and what its Cancel
// keeps.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <functional>

#include "designer/commands.h"
#include "designerfixture.h"
#include "whenmodal.h"

class LifeCycleTest : public DesignerFixture {};

TEST_F(LifeCycleTest, SaveQuestionOffersYesNoCancelAndEscapeKeepsTheDocument)
{
    // A new document gives a starting point, and its sheet count is recorded.
    frame->OnFileNew();
    const qsizetype sheets = theApp.m_arSheets.size();
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"exit", [this] { wnd->close(); }},
        {"New", [this] { wnd->Run(ID_FILE_NEW_ZVK); }},
        {"Open", [this] { wnd->Run(ID_FILE_OPEN); }},
    };
    for (const auto& way : ways) {
        // The document is marked changed on each pass, so each way of leaving asks the save
        // question.
        frame->m_bModified = 1;
        QString caption;
        QMessageBox::StandardButtons buttons;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            buttons = box->standardButtons();
            // Escape must act as Cancel.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        way.leave();
        EXPECT_EQ(caption, "Saving Document") << way.how;
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << way.how;
        // After Cancel, the window stays open and the document stays changed.
        EXPECT_TRUE(wnd->isVisible()) << way.how;
        EXPECT_EQ(frame->m_bModified, 1) << way.how;
        EXPECT_EQ(theApp.m_arSheets.size(), sheets) << way.how;
        // The tab count also stays one above the sheet count.
        EXPECT_EQ(tabs()->count(), sheets + 1) << way.how;
    }
}
