// The "..." buttons of a data source's rows in the property bar: "DSN" opens the
// connection dialog and a tested connection comes back as the row's text; "Qry" opens
// the colouring editor in the data source's mode.
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "designer/dialogs/dlgds.h"
#include "designer/dialogs/dlgstintilla.h"
#include "designer/propertybar.h"
#include "designerfixture.h"
#include "model/objects/binfods.h"
#include "support/sampledb.h"
#include "whenmodal.h"

class PropertyButtonsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        ds = theApp.m_arDSs.at(0);
        ds->ShowProp();
    }
    // Opens the row's editor as a click would and presses its "..." button.
    void pressButton(CBInfoProp* prop)
    {
        CPropertyBar* bar = wnd->PropBar();
        QTreeWidgetItem* item = bar->ItemOf(prop);
        ASSERT_NE(item, nullptr);
        bar->Grid()->setCurrentItem(item, 1);
        bar->Grid()->editItem(item, 1);
        const QList<QToolButton*> buttons = bar->Grid()->viewport()->findChildren<QToolButton*>();
        ASSERT_EQ(buttons.size(), 1);
        buttons.first()->click();
    }

    CBInfoDS* ds = nullptr;
};

TEST_F(PropertyButtonsTest, DsnButtonGivesTheTestedConnection)
{
    // Another copy of the sample database: the query runs again on the new connection.
    QTemporaryDir folder;
    const QString database = CopySampleDatabase(folder.path());
    ASSERT_FALSE(database.isEmpty());
    QString tested;
    WhenModal<CDlgDS>([&](CDlgDS* dialog) {
        EXPECT_EQ(dialog->CurrentKind(), CDlgDS::Sqlite);
        EXPECT_EQ(dialog->Field("Data Source")->text(), "sales.db");
        dialog->Field("Data Source")->setText(database);
        dialog->TestConnection();
        tested = dialog->TestResult()->text();
        dialog->accept();
    });
    pressButton(&ds->m_propConn);
    EXPECT_EQ(tested, "Test connection succeeded.");
    EXPECT_EQ(ds->m_propConn.m_strValue, "Provider=SQLite;Data Source=" + database);
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(PropertyButtonsTest, QueryButtonOpensTheColouringEditor)
{
    const QString query = ds->m_propQuery.m_strValue;
    ASSERT_TRUE(query.contains("\r\n"));
    QString title;
    long lexer = -1;
    WhenModal<CDlgStintilla>([&](CDlgStintilla* dialog) {
        title = dialog->windowTitle();
        lexer = dialog->Editor()->SendScintilla(QsciScintillaBase::SCI_GETLEXER);
        EXPECT_EQ(dialog->Editor()->text(), query);
        dialog->Editor()->append("\r\nLIMIT 3");
        dialog->accept();
    });
    pressButton(&ds->m_propQuery);
    EXPECT_EQ(title, "Scintilla Edit SQL expresion");
    EXPECT_EQ(lexer, QsciScintillaBase::SCLEX_SQL);
    EXPECT_EQ(ds->m_propQuery.m_strValue, query + "\r\nLIMIT 3");
}
