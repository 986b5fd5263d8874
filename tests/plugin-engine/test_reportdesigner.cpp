// The report-engine sample in the designer's window: a parameter edited in the property
// bar and F6 both reach the report's tab and the page, so the page never shows one year
// over another year's figures.
#include <QFile>
#include <QTabWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "../designer/designerfixture.h"
#include "designer/propertybar.h"
#include "model/app/repplugin.h"

namespace {

class ReportDesignerTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        // The modules sit in the program folder before start-up registration runs.
        for (const char* module : {"ZVKCR.rll", "zvkcrview.so"})
            QFile::copy(QStringLiteral(ZORVEK_BIN_DIR "/") + module, programDir() + module);
        // A relative report file is looked up below the program folder; its database beside it.
        for (const char* file : {"categories.rpt", "sales.db"})
            QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/") + file, programDir() + file);
        DesignerFixture::SetUp();
    }
    // The text the report's tab shows.
    QString tabText()
    {
        for (int tab = 0; tab < tabs()->count(); ++tab) {
            if (tabs()->tabText(tab) != "Categories")
                continue;
            tabs()->setCurrentIndex(tab);
            auto* browser = qobject_cast<QTextBrowser*>(wnd->FrameAt(tab)->ViewWidget());
            return browser ? browser->toPlainText() : QString();
        }
        return QString();
    }
    QString page()
    {
        QFile file(theApp.m_strHtmlDir + "Zorvek.htm");
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
};

// Revenue of computers and displays: 7387260.00 in 2023, 8378343.20 in 2024.
TEST_F(ReportDesignerTest, AParameterEditAndF6ReachTheReport)
{
    ASSERT_EQ(theApp.m_arPlugIns.size(), 1);
    QDir::setCurrent(QStringLiteral(ZORVEK_EXAMPLES_DIR));
    ASSERT_EQ(frame->SerializeXML(QStringLiteral(ZORVEK_EXAMPLES_DIR "/engine.zvk"), 0), 1);
    EXPECT_TRUE(tabText().contains("7387260.00"));
    EXPECT_TRUE(page().contains("7387260.00"));

    CBInfoPrm* year = theApp.m_arPrms.first();
    ASSERT_EQ(year->m_propName.m_strValue, "Year");
    frame->m_pDefSheet->ShowProp();
    edit(&year->m_propValue, "2024");
    ASSERT_EQ(year->m_propValue.m_strValue, "2024");
    EXPECT_TRUE(page().contains("8378343.20")) << page().toStdString();
    EXPECT_FALSE(page().contains("7387260.00"));
    EXPECT_TRUE(tabText().contains("8378343.20"));

    // F6 runs the report again with the document's value as it now stands.
    year->m_propValue.m_strValue = "2023";
    frame->HTMLRebuild();
    EXPECT_TRUE(tabText().contains("7387260.00"));
    EXPECT_TRUE(page().contains("7387260.00"));
    frame->m_bModified = 0;
}

}  // namespace
