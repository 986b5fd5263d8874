// What follows an edit in the property bar: tabs, explorer nodes, references and
// template copies follow the new value; options are saved and change no document.
#include <QTreeWidget>

#include "designer/explorerbar.h"
#include "designer/propertybar.h"
#include "designerfixture.h"
#include "model/app/appfolders.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/props/typeregistry.h"

class ReactionsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
        wnd->ExplBar()->Fill(false);
        frame->m_bModified = 0;
    }
    CPropertyBar* bar() const { return wnd->PropBar(); }
    // Commits `value` to the row of `prop` as an editor does, then lets queued work run.
    void edit(CBInfoProp* prop, const QVariant& value)
    {
        QTreeWidgetItem* item = bar()->ItemOf(prop);
        ASSERT_NE(item, nullptr) << prop->m_strName.toStdString();
        bar()->CommitValue(item, value);
        QCoreApplication::processEvents();
    }
    static QString title(int list, const char* key)
    {
        for (const CBICombos* entry : std::as_const(theApp.m_arCombos))
            if (entry->m_nList == list && entry->m_strKey == QLatin1String(key))
                return entry->m_strTitle;
        return {};
    }
    static QStringList keys(const PropList& list)
    {
        QStringList names;
        for (const CBInfoProp* prop : list)
            names << prop->m_strName;
        return names;
    }
};

TEST_F(ReactionsTest, RenamingASheetRetitlesItsTabAndNode)
{
    CBInfoSheet* sheet = theApp.m_arSheets[1];
    tabs()->setCurrentIndex(2);
    sheet->ShowProp();
    const QString name = "A sheet name far longer than twenty-five characters";
    edit(&sheet->m_propName, name);
    EXPECT_EQ(sheet->m_propName.m_strValue, name);
    EXPECT_EQ(tabs()->tabText(2), name);
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(sheet->m_hTreeItem)->text(0), name);
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(ReactionsTest, RenamingADataSourceRewritesItsListEntryAndTheSheetsUsingIt)
{
    CBInfoDS* ds = theApp.m_arDSs[0];
    const QString old = ds->m_propName.m_strValue;
    QList<CBInfoSheet*> users;
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->m_propDS.m_strValue == old)
            users << sheet;
    ASSERT_FALSE(users.isEmpty());
    ds->ShowProp();
    edit(&ds->m_propName, "Areas");
    for (const CBInfoSheet* sheet : std::as_const(users))
        EXPECT_EQ(sheet->m_propDS.m_strValue, "Areas");
    EXPECT_EQ(title(LIST_DS_NAMES, "Areas"), "Areas");
    EXPECT_TRUE(title(LIST_DS_NAMES, old.toUtf8().constData()).isEmpty());
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(ds->m_hTreeItem)->text(0), "Areas");
    EXPECT_EQ(users[0]->GetDS(), ds);
}

TEST_F(ReactionsTest, ATypeChangeSwapsTheTemplateCopiesAndTheBarShowsThem)
{
    CBInfoDS* ds = theApp.m_arDSs[0];
    ds->ShowProp();
    edit(&ds->m_propType, title(LIST_DS_TYPES, "OLAP"));
    EXPECT_EQ(ds->m_propType.m_strValue, "OLAP");
    ASSERT_NE(ds->GetPropByName("bQ"), nullptr);
    EXPECT_EQ(ds->GetPropByName("bQ")->m_strValue, "0");
    EXPECT_EQ(ds->GetPropByName("nCube")->m_strValue, "");
    EXPECT_NE(bar()->ItemOf(ds->GetPropByName("bQ")), nullptr);

    edit(&ds->m_propType, title(LIST_DS_TYPES, "SQL"));
    EXPECT_EQ(keys(ds->m_arProps), QStringList({"Name", "tpDS", "DSN", "Qry"}));
    EXPECT_EQ(bar()->Grid()->topLevelItem(0)->childCount(), 4);
}

TEST_F(ReactionsTest, ChoosingTheSameTypeAgainGivesFreshDefaults)
{
    CBInfoAct* mail = nullptr;
    for (CBInfoAct* act : std::as_const(theApp.m_arActs))
        if (act->m_propType.m_strValue == "SMTP")
            mail = act;
    ASSERT_NE(mail, nullptr);
    ASSERT_EQ(mail->GetPropByName("Subj")->m_strValue, "Sales report `Year");
    mail->ShowProp();
    edit(&mail->m_propType, title(LIST_STEP_TYPES, "SMTP"));
    ASSERT_NE(mail->GetPropByName("Subj"), nullptr);
    EXPECT_EQ(mail->GetPropByName("Subj")->m_strValue, "");
    EXPECT_EQ(keys(mail->m_arProps).count("Subj"), 1);
}

TEST_F(ReactionsTest, AViewTypeChangeMakesTheViewAnewInTheSameTab)
{
    CBInfoSheet* sheet = theApp.m_arSheets[1];
    const CView* before = sheet->m_pView;
    tabs()->setCurrentIndex(2);
    sheet->ShowProp();
    edit(&sheet->m_propView, title(LIST_VIEW_TYPES, "GRID"));
    ASSERT_NE(sheet->m_pView, nullptr);
    EXPECT_NE(sheet->m_pView, before);
    EXPECT_EQ(wnd->TabOfView(sheet->m_pView), 2);
    EXPECT_EQ(theApp.m_arSheets[1], sheet);
    EXPECT_EQ(tabs()->count(), theApp.m_arSheets.size() + 1);
}

TEST_F(ReactionsTest, AnOptionIsSavedAndChangesNoDocument)
{
    Ui().ShowProps(nullptr, 'P');
    CBInfoProp* server = FindPropByName("DefSrvMail", nullptr);
    ASSERT_NE(server, nullptr);
    edit(server, "mail.example.org");
    EXPECT_EQ(server->m_strValue, "mail.example.org");
    EXPECT_EQ(frame->m_bModified, 0);
    EXPECT_EQ(OpenSettings()->value("DefSrvMail").toString(), "mail.example.org");
}
