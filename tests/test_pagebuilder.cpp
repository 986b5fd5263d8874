#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include "model/textcodec.h"
#include "plugin/repplugin.h"
#include "support/docfixture.h"

namespace {
const QString kHead = QStringLiteral(
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=windows-1251\">\n");
const QString kGenerator = QStringLiteral("<META content=\"MSHTML 6.00.2900.2180\" name=GENERATOR>");

QString PlainPage(const QString& body)
{
    return kHead + QStringLiteral("</HEAD><BODY>\n") + body + QStringLiteral("</BODY></HTML>");
}

// Renders the sheets whose view or data-source type it owns: a paragraph with the
// sheet's name unless told otherwise.
class PagePlugIn : public IRepPlugIn {
public:
    int ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* fragment) override
    {
        exported << sheet->m_propName.m_strValue;
        acts << act;
        *fragment += fragments.value(sheet, "<P>" + sheet->m_propName.m_strValue + "</P>");
        return answers.value(sheet, 1);
    }
    void RunAction(const QString& type, CBInfoAct* act) override
    {
        actions << type;
        actionActs << act;
    }

    QHash<CBInfoSheet*, int> answers;
    QHash<CBInfoSheet*, QString> fragments;
    QStringList exported;
    QList<CBInfoAct*> acts;
    QStringList actions;
    QList<CBInfoAct*> actionActs;
};
}

class PageBuilder : public DocFixture {
protected:
    void SetUp() override
    {
        DocFixture::SetUp();
        theApp.m_arPlugIns.append(&plugIn);
        AddComboValue(LIST_VIEW_TYPES, QStringLiteral("PLUGVIEW"), QStringLiteral("Plug View"), 0);
        AddComboValue(LIST_DS_TYPES, QStringLiteral("PLUGDS"), QStringLiteral("Plug DS"), 0);
        AddComboValue(LIST_STEP_TYPES, QStringLiteral("PLUGSTEP"), QStringLiteral("Plug Step"), 0);
        addDS(QStringLiteral("Plain"), QStringLiteral("SQL"));
        addDS(QStringLiteral("Plugged"), QStringLiteral("PLUGDS"));
        act = std::make_unique<CBInfoAct>(1);
        act->m_propType.m_strValue = QStringLiteral("HTML");
    }

    // A sheet that the plug-in renders through its view type.
    CBInfoSheet* addPlugSheet(const QString& name)
    {
        CBInfoSheet* sheet = addSheet(name, QStringLiteral("Plain"));
        selectType(sheet->m_propView, sheet->m_arProps, QStringLiteral("PLUGVIEW"));
        return sheet;
    }
    CBInfoPrm* addParamValue(const QString& name, const QString& value)
    {
        CBInfoPrm* prm = addParam(name, QStringLiteral("str"));
        prm->m_propValue.m_strValue = value;
        return prm;
    }
    static QString Table(const CBInfoPrm* prm)
    {
        QString out;
        prm->MakeHTML(&out);
        return out;
    }
    void setLayout(const QString& html)
    {
        set(frame->m_pDefSheet->m_arProps, "HTMLayout", html);
    }
    QString pageFile() const { return theApp.m_strHtmlDir + QStringLiteral("Zorvek.htm"); }
    QString page() const { return frame->m_strHTML; }

    PagePlugIn plugIn;
    std::unique_ptr<CBInfoAct> act;
};

TEST_F(PageBuilder, NoSheetsChangeNothing)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    frame->m_strHTML = QStringLiteral("last page");
    write(pageFile(), "last file");

    EXPECT_EQ(act->DoExport(), 0);
    EXPECT_EQ(page(), "last page");
    EXPECT_EQ(read(pageFile()), "last file");
}

TEST_F(PageBuilder, PlainPageNumbersPartsByArrayPosition)
{
    CBInfoPrm* region = addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    addParamValue(QStringLiteral("Hidden"), QStringLiteral("x"))->m_propVisible.m_nValue = 0;
    CBInfoPrm* city = addParamValue(QStringLiteral("City"), QStringLiteral("Москва"));
    addPlugSheet(QStringLiteral("S0"));
    addPlugSheet(QStringLiteral("S1"))->m_propVisible.m_nValue = 0;
    addSheet(QStringLiteral("S2"), QStringLiteral("Plugged"));  // owned through its data source
    addSheet(QStringLiteral("S3"), QStringLiteral("Plain"));    // built-in, without a view

    EXPECT_EQ(act->DoExport(), 1);
    ASSERT_TRUE(Table(city).startsWith("<TABLE id=ZorvekParam2 "));
    const QString expected = PlainPage(Table(region) + Table(city) + "<P>S0</P><P>S2</P>");
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(plugIn.exported, (QStringList{"S0", "S2"}));
    EXPECT_EQ(plugIn.acts, (QList<CBInfoAct*>{act.get(), act.get()}));
    EXPECT_TRUE(plugIn.actions.isEmpty());
    // The file is the page in windows-1251.
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
    EXPECT_TRUE(read(pageFile()).contains("\xcc\xee\xf1\xea\xe2\xe0"));
}

TEST_F(PageBuilder, EverythingInvisibleGivesAnEmptyFrame)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"))->m_propVisible.m_nValue = 0;
    addPlugSheet(QStringLiteral("S0"))->m_propVisible.m_nValue = 0;

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(page(), PlainPage(QString()));
    EXPECT_TRUE(plugIn.exported.isEmpty());
}

TEST_F(PageBuilder, HTMFileWritesThePageAndEmptiesTheText)
{
    addPlugSheet(QStringLiteral("S0"));
    act->m_propType.m_strValue = QStringLiteral("HTMFile");

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(page(), QString());
    EXPECT_EQ(read(pageFile()), EncodeCp1251(PlainPage("<P>S0</P>")));
}

TEST_F(PageBuilder, WholePageOfAPlugInIsNotFramedAgain)
{
    CBInfoSheet* sheet = addPlugSheet(QStringLiteral("S0"));
    const QString whole = "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html\">" +
        kGenerator + "</HEAD><BODY>chart</BODY></HTML>";
    plugIn.fragments[sheet] = whole;

    EXPECT_EQ(act->DoExport(), 1);
    QString expected = whole;
    expected.remove(kGenerator);
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
}

TEST_F(PageBuilder, PlugInRefusalStopsTheBuild)
{
    addPlugSheet(QStringLiteral("S0"));
    plugIn.answers[addPlugSheet(QStringLiteral("S1"))] = 0;
    addPlugSheet(QStringLiteral("S2"));

    EXPECT_EQ(act->DoExport(), 0);
    EXPECT_EQ(plugIn.exported, (QStringList{"S0", "S1"}));
    EXPECT_EQ(page(), "<P>S0</P>");
    EXPECT_FALSE(QFile::exists(pageFile()));
}

TEST_F(PageBuilder, StepTypeOfAPlugInRunsItForEachBuiltInSheet)
{
    selectType(act->m_propType, act->m_arProps, QStringLiteral("PLUGSTEP"));
    addSheet(QStringLiteral("S0"), QStringLiteral("Plain"));
    addSheet(QStringLiteral("S1"), QStringLiteral("Plain"))->m_propVisible.m_nValue = 0;
    // A plug-in that declines hands its sheet back to the host.
    plugIn.answers[addPlugSheet(QStringLiteral("S2"))] = -1;
    addPlugSheet(QStringLiteral("S3"));

    EXPECT_EQ(act->DoExport(), 1);
    EXPECT_EQ(plugIn.actions, (QStringList{"PLUGSTEP", "PLUGSTEP"}));
    EXPECT_EQ(plugIn.actionActs, (QList<CBInfoAct*>{nullptr, nullptr}));
    // S0 and the declined S2 went to the step's plug-in; only S3's part is placed, and
    // a type not beginning with "HTM" gets no frame and no file.
    EXPECT_EQ(page(), "<P>S3</P>");
    EXPECT_FALSE(QFile::exists(pageFile()));
}

TEST_F(PageBuilder, LayoutPlacesPartsByIdAndAppendsTheRest)
{
    CBInfoPrm* region = addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    CBInfoSheet* s0 = addPlugSheet(QStringLiteral("S0"));
    plugIn.fragments[s0] = "<TABLE id=ZorvekSheet0><TR><TD>A</TD></TR></TABLE>";
    plugIn.fragments[addPlugSheet(QStringLiteral("S1"))] = "<P id=ZorvekSheet1>one</P>";
    addPlugSheet(QStringLiteral("S2"))->m_propVisible.m_nValue = 0;
    addSheet(QStringLiteral("S3"), QStringLiteral("Plain"));
    setLayout("<HTML><HEAD><TITLE>Sales</TITLE></HEAD><BODY><H1>Sales</H1>"
              "<DIV id=ZorvekParam0>p</DIV>"
              "<DIV id=ZorvekSheet0 style=\"WIDTH: 400px; HEIGHT: 300px\">old</DIV>"
              "<P>between</P><SPAN id=ZorvekSheet0></SPAN>"
              "<DIV id=ZorvekSheet2>kept</DIV><DIV id=ZorvekSheet3>kept</DIV>"
              "</BODY></HTML>");

    EXPECT_EQ(act->DoExport(), 1);
    ASSERT_TRUE(Table(region).startsWith("<TABLE id=ZorvekParam0 border=1>"));
    const QString expected =
        "<HTML><HEAD><TITLE>Sales</TITLE></HEAD><BODY><H1>Sales</H1>"
        "<TABLE id=\"ZorvekParam0\" border=\"1\">\n<TR><TD style=\"font:  10pt &quot;Arial&quot;; "
        "FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#808080,"
        "endColorStr=#ffffff)\">Region</TD><TD style=\"font:  10pt &quot;Arial&quot;; "
        "FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#c0c0c0,"
        "endColorStr=#ffffff)\">North</TD></TR></TABLE>\n"
        "<TABLE style=\"WIDTH:400px; HEIGHT:300px\" id=\"ZorvekSheet0\"><TR><TD>A</TD></TR></TABLE>"
        "<P>between</P><TABLE id=\"ZorvekSheet0\"><TR><TD>A</TD></TR></TABLE>"
        "<DIV id=\"ZorvekSheet2\">kept</DIV><DIV id=\"ZorvekSheet3\">kept</DIV>"
        "<P id=\"ZorvekSheet1\">one</P></BODY></HTML>";
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(read(pageFile()), EncodeCp1251(expected));
}

TEST_F(PageBuilder, UnwritablePageFileFailsTheBuild)
{
    addPlugSheet(QStringLiteral("S0"));
    theApp.m_strHtmlDir = dataDir() + QStringLiteral("missing/HTML/");

    EXPECT_EQ(act->DoExport(), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith("Cannot open file " + pageFile())) << ui.boxes[0].toStdString();
    EXPECT_EQ(page(), PlainPage("<P>S0</P>"));
}

TEST_F(PageBuilder, RefreshShowsTheReportViewOnANewPage)
{
    addPlugSheet(QStringLiteral("S0"));
    ui.currentTab = 1;

    frame->HTMLRefresh();
    EXPECT_EQ(ui.currentTab, 0);
    EXPECT_EQ(ui.shownProps, &frame->m_pDefSheet->m_arProps);
    EXPECT_EQ(ui.shownMode, 'R');
    EXPECT_EQ(read(pageFile()), EncodeCp1251(PlainPage("<P>S0</P>")));
    EXPECT_EQ(ui.htmlRefreshes, 1);
    // The temporary "HTML" distribution is not a plug-in's.
    EXPECT_TRUE(plugIn.actions.isEmpty());
}

TEST_F(PageBuilder, LayoutDialogRefreshesOnlyAfterSave)
{
    addPlugSheet(QStringLiteral("S0"));
    frame->DlgHtmlEdit();
    EXPECT_EQ(ui.layoutDialogs, 1);
    EXPECT_EQ(ui.htmlRefreshes, 0);
    EXPECT_FALSE(QFile::exists(pageFile()));

    ui.layoutDialogOk = true;
    frame->DlgHtmlEdit();
    EXPECT_EQ(ui.htmlRefreshes, 1);
    EXPECT_TRUE(QFile::exists(pageFile()));
}

TEST_F(PageBuilder, ReadingADocumentBuildsItsPage)
{
    addParamValue(QStringLiteral("Region"), QStringLiteral("North"));
    addSheet(QStringLiteral("S0"), QStringLiteral("Plain"));
    const QString file = path(QStringLiteral("report.zvk"));
    ASSERT_EQ(frame->SerializeXML(file, 1), 1);

    ASSERT_EQ(reopen(file), 1);
    EXPECT_EQ(ui.htmlRefreshes, 1);
    EXPECT_TRUE(read(pageFile()).contains("<TABLE id=ZorvekParam0 ")) << read(pageFile()).constData();
}
