// A parameter made in the window (Ctrl+INS in the parameters folder of a new document)
// has the settings its saved file gives it when read back: the property bar shows them
// and the page draws it with them.
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designer/propertyvalues.h"
#include "designerfixture.h"
#include "model/objects/binfoprm.h"

namespace {
class NewParameterTest : public DesignerFixture {
protected:
    // The rows of the parameter's layout settings, as the bar shows them.
    QStringList layoutRows(CBInfoPrm* prm) const
    {
        prm->ShowProp();
        QStringList rows;
        for (const char* key : {"pTB", "pGC", "pBC1", "pBC2", "pF"}) {
            const QTreeWidgetItem* row = wnd->PropBar()->ItemOf(prm->GetPropByName(key));
            rows << (row ? QStringLiteral("%1=%2/%3").arg(key, row->text(1)).arg(int(row->checkState(1)))
                         : QStringLiteral("%1: no row").arg(key));
        }
        return rows;
    }
    static QString fragment(const CBInfoPrm* prm)
    {
        QString html;
        prm->MakeHTML(&html);
        return html;
    }
};
}

TEST_F(NewParameterTest, TheWindowShowsWhatTheSavedFileGives)
{
    frame->OnFileNew();
    wnd->ExplBar()->Fill(false);
    QTreeWidget* tree = wnd->ExplBar()->Tree();
    tree->setFocus();
    tree->setCurrentItem(wnd->ExplBar()->m_hPrmRoot);
    QTest::keyClick(tree, Qt::Key_Insert, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(theApp.m_arPrms.size(), 1);
    CBInfoPrm* made = theApp.m_arPrms.first();
    for (const auto& [key, value] : {std::pair{"pBC1", "128,128,128"}, {"pBC2", "192,192,192"}, {"pF", "Arial,100"},
                                     {"pTB", "0"}, {"pGC", "1"}, {"bVis", "1"}, {"Type", "str"}})
        EXPECT_EQ(made->GetPropByName(key)->m_strValue, value) << key;
    const QStringList shown = layoutRows(made);
    EXPECT_TRUE(shown.contains("pBC1=128,128,128/0")) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains("pF=" + ShownFont(QFont("Arial", 10)) + "/0")) << shown.join(' ').toStdString();
    const QString drawn = fragment(made);

    // Saved and read back, it is shown and drawn the same.
    const QTemporaryDir folder;
    const QString path = folder.filePath("new.zvk");
    ASSERT_TRUE(SaveDocument(path));
    Ui().CloseAllDocuments();
    frame->InitZVK(path);
    ASSERT_EQ(frame->SerializeXML(path, 0), 1);
    ASSERT_EQ(theApp.m_arPrms.size(), 1);
    CBInfoPrm* read = theApp.m_arPrms.first();
    EXPECT_EQ(layoutRows(read), shown);
    EXPECT_EQ(fragment(read), drawn);
    EXPECT_TRUE(drawn.contains("10pt")) << drawn.toStdString();
}
