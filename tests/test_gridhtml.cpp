/*
 * Checks the style rules MakeCSS writes from a sheet's defaults, and the HTML table MakeHTML
 * writes for a grid. The table checks cover header colspans, row-header rowspans, hidden columns,
 * escaped texts, bar and picture-scale columns, KPI picture cells and KPI folder rows. It also
 * checks that the byte overload gives exactly the text table encoded as windows-1251. DataRow
 * picks one data row's cells out of the text form by their row classes, so expectations do not
 * depend on the header rows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "model/document/textcodec.h"
#include "support/gridfixture.h"

namespace {
// The files are left empty; the tests below use only their names.
void MakeFiles(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    for (const QString& name : names) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// The cells of data row `n` (from 0) of a table, without the row's own tags. Rows
// start a line or follow a folder row; bar cells hold tables of their own.
QString DataRow(const QString& html, int n)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = html.indexOf(QRegularExpression(QStringLiteral("(?<=\n|</TR>)<TR class=sg[oe]\\d+>")), at + 1);
    if (at < 0)
        return QString();
    const qsizetype start = html.indexOf(u'>', at) + 1;
    // The row ends at "</TR>" plus a newline. A bar's inner "</TR></TABLE>" has no newline after
    // it, so it does not end the row early.
    return html.mid(start, html.indexOf(QStringLiteral("</TR>\n"), start) - start);
}
}

class GridHtml : public GridFixture {};

TEST_F(GridHtml, StyleRulesFromTheSheetDefaults)
{
    // The defaults are a grey-to-white gradient on header cells, white odd rows, f0f0f0 even rows
    // and 10 pt text. Every class ends in the number passed to MakeCSS.
    EXPECT_EQ(view->MakeCSS(0),
              ".sh0 {border-style:outset; border-width:1; FILTER: "
              "progid:DXImageTransform.Microsoft.Gradient(gradientType=1,startColorStr=#c0c0c0,"
              "endColorStr=#ffffff); font:  10pt \"Arial\";}\n"
              ".sgo0 {background-color:ffffff; font:  10pt \"Arial\";}\n"
              ".sge0 {background-color:f0f0f0; font:  10pt \"Arial\";}\n");
}

// Even rows: 255 goes to 240, up to 235 grows by 20, 236 to 254 goes down by 15.
TEST_F(GridHtml, StyleRulesWithDataGradientAndShadedEvenRows)
{
    SetSheetProp("bGCH", "0");
    SetSheetProp("bGCG", "1");
    SetSheetProp("hBC", "1,2,3");
    SetSheetProp("hF", "Tahoma,120,BI");
    SetSheetProp("gBC", "100,236,255");
    // bGCH 0 gives the header a plain colour, bGCG 1 gives data rows a gradient, and "120" becomes
    // 12pt. Under the rule above, the even-row channels become 100 to 120 (78), 236 to 221 (dd)
    // and 255 to 240 (f0).
    EXPECT_EQ(view->MakeCSS(3),
              ".sh3 {border-style:outset; border-width:1; background-color:010203; "
              "font:italic bold 12pt \"Tahoma\";}\n"
              ".sgo3 {FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,"
              "startColorStr=#64ecff,endColorStr=#ffffff); font:  10pt \"Arial\";}\n"
              ".sge3 {FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,"
              "startColorStr=#78ddf0,endColorStr=#ffffff); font:  10pt \"Arial\";}\n");
}

TEST_F(GridHtml, PlainTable)
{
    Fill(1, 0, {{"Region", "Amount", "Note"}, {"North", "1 234.50", "two words"}, {"", "0.5", ""}});
    grid->SetItemFormat(1, 1, CGridBase::FORMAT_RIGHT);
    grid->SetItemFormat(2, 1, CGridBase::FORMAT_RIGHT);
    // Rows alternate starting with sge0 for the first data row. Spaces in the right-aligned number
    // become &nbsp;, while "two words" keeps its space, and empty cells get &nbsp;.
    EXPECT_EQ(Html(),
              "<TABLE id=ZorvekSheet0 border=0 cellspacing=0 cellpadding=5  class=sgo0>\n"
              "<TR><TD class=sh0>Region</TD><TD class=sh0>Amount</TD><TD class=sh0>Note</TD></TR>\n"
              "<TR class=sge0><TD>North</TD><TD align=right>1&nbsp;234.50</TD><TD>two words</TD></TR>\n"
              "<TR class=sgo0><TD>&nbsp;</TD><TD align=right>0.5</TD><TD>&nbsp;</TD></TR>\n"
              "</TABLE>\n");
}

TEST_F(GridHtml, BorderAndCaption)
{
    Fill(1, 0, {{"A"}, {"1"}});
    SetSheetProp("bTB", "1");
    SetSheetProp("Title", "Sales <~Dir~>");
    // The title's ~Dir~ becomes the program folder, and < and > are escaped. With bTB and Title
    // empty, the cellspacing and cellpadding attributes and the caption go away, but border=1
    // stays.
    EXPECT_TRUE(Html().startsWith(
        "<TABLE id=ZorvekSheet0 border=1 cellspacing=0 cellpadding=5  class=sgo0>\n"
        "<CAPTION class=sh0>Sales &lt;" + programDir() + "&gt;</CAPTION>\n<TR>"));
    SetSheetProp("bTB", "");
    SetSheetProp("Title", "");
    EXPECT_TRUE(Html().startsWith("<TABLE id=ZorvekSheet0 border=1 class=sgo0>\n<TR>"));
}

TEST_F(GridHtml, SheetPositionNamesTableAndClasses)
{
    CBInfoSheet other(2);
    // The sheet's number is its place in theApp.m_arSheets, so another sheet in front makes it 1.
    // The local sheet is removed again before it goes out of scope.
    theApp.m_arSheets.prepend(&other);
    Fill(1, 0, {{"A"}, {"1"}});
    const QString html = Html();
    EXPECT_TRUE(html.startsWith("<TABLE id=ZorvekSheet1 ")) << qPrintable(html);
    EXPECT_TRUE(html.contains("<TD class=sh1>A</TD>"));
    EXPECT_TRUE(html.contains("<TR class=sge1>"));
    theApp.m_arSheets.removeOne(&other);
}

TEST_F(GridHtml, HeaderColumnSpansAndRowHeaderSpans)
{
    Fill(2, 1,
         {{"Region", "2020", "", "", "2021"},
          {"", "Q1", "Q2", "Q3", "Q1"},
          {"North", "1", "2", "3", "4"},
          {"", "5", "6", "7", "8"},
          {"", "9", "1", "2", "3"},
          {"South", "4", "5", "6", "7"}});
    const QString html = Html();
    // The empty header cells after "2020" join it in a span of 3. The empty cell in the second
    // header row stays a cell of its own.
    EXPECT_TRUE(html.contains("<TR><TD class=sh0>Region</TD><TD class=sh0 colspan=\"3\">2020</TD>"
                              "<TD class=sh0>2021</TD></TR>\n"
                              "<TR><TD class=sh0></TD><TD class=sh0>Q1</TD><TD class=sh0>Q2</TD>"
                              "<TD class=sh0>Q3</TD><TD class=sh0>Q1</TD></TR>\n"))
        << qPrintable(html);
    // "North" spans three data rows because the two row-header cells below it are empty. Those
    // rows then start with data, and "South" opens a new header cell.
    EXPECT_EQ(DataRow(html, 0),
              "<TD class=sh0 rowspan=\"3\">North</TD><TD>1</TD><TD>2</TD><TD>3</TD><TD>4</TD>");
    EXPECT_EQ(DataRow(html, 1), "<TD>5</TD><TD>6</TD><TD>7</TD><TD>8</TD>");
    EXPECT_EQ(DataRow(html, 3), "<TD class=sh0>South</TD><TD>4</TD><TD>5</TD><TD>6</TD><TD>7</TD>");
}

// A hidden column inside a span still counts in it, and is never written.
TEST_F(GridHtml, HiddenColumns)
{
    Fill(1, 0, {{"A", "B", "", "D"}, {"1", "2", "3", "4"}});
    grid->SetColumnWidth(2, 0);
    const QString html = Html();
    // Hidden column 2 has an empty header, so it joins "B"'s span of 2, but its data "3" is left
    // out.
    EXPECT_TRUE(html.contains("<TR><TD class=sh0>A</TD><TD class=sh0 colspan=\"2\">B</TD>"
                              "<TD class=sh0>D</TD></TR>\n"))
        << qPrintable(html);
    EXPECT_EQ(DataRow(html, 0), "<TD>1</TD><TD>2</TD><TD>4</TD>");
}

TEST_F(GridHtml, DatabaseTextsCannotAddTags)
{
    Fill(1, 0, {{"A&B", "C"}, {"<img src=x>", "\"q\" 5 < 6"}});
    const QString html = Html();
    EXPECT_TRUE(html.contains("<TD class=sh0>A&amp;B</TD>"));
    // &, <, > and " are escaped in both header and data cells.
    EXPECT_EQ(DataRow(html, 0), "<TD>&lt;img src=x&gt;</TD><TD>&quot;q&quot; 5 &lt; 6</TD>");
    EXPECT_FALSE(html.contains("<img"));
}

// The encoded page takes plain rows as bytes straight from their texts: the same bytes
// as the text table encoded, whatever the cells hold and however the table is laid out.
TEST_F(GridHtml, EncodedTableIsTheTextTableEncoded)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside windows-1251, a pair
    // The texts include a surrogate pair, lone surrogates, a NUL, characters outside windows-1251
    // and numbers with spaces. Row r, column c gets text (r + c) mod 18, so each text reaches both
    // alignments.
    const QStringList texts = {
        "plain", "", "Центр №1 €", "★ star", pair + " smile", pair + "&" + pair,
        QString("a") + QChar(0xD800), QChar(0xDC00) + QString("b"), QChar(0xD800) + QString("<"),
        "ok & <fine>", "Ж \"quoted\"", "12 345", "1 234 ★", "two words", "  lead", ">",
        QString(QChar(0)) + "nul", "12 345 " + pair,
    };
    const struct {
        int fixedColumns;
        int hidden;
        int rows;
    } layouts[] = {{0, -1, 2}, {0, 3, 2}, {1, -1, 2}, {0, -1, 3000}};
    for (const auto& layout : layouts) {
        grid->DeleteAllItems();
        grid->SetColumnCount(int(texts.size()));
        grid->InsertRow();
        for (int c = 0; c < texts.size(); ++c)
            grid->SetItemText(0, c, "Столбец " + texts[c]);
        for (int r = 1; r <= layout.rows; ++r) {
            grid->InsertRow();
            for (int c = 0; c < texts.size(); ++c) {
                grid->SetItemText(r, c, texts[(r + c) % texts.size()]);
                grid->SetItemFormat(r, c, c % 2 ? CGridBase::FORMAT_RIGHT : CGridBase::FORMAT_LEFT);
            }
        }
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(layout.fixedColumns);
        grid->AutoSize();
        if (layout.hidden >= 0)
            grid->SetColumnWidth(layout.hidden, 0);
        QByteArray encoded = "before";
        // The byte form is appended to what the array already holds, hence the "before" prefix in
        // the expectation.
        view->MakeHTML(&encoded, false);
        EXPECT_EQ(encoded, "before" + EncodeCp1251(Html())) << layout.fixedColumns << layout.hidden << layout.rows;
    }
}

TEST_F(GridHtml, NoGridOrEmptyGrid)
{
    CGridView bare(sheet.get());
    QString out = "before";
    // Without a grid, MakeHTML leaves the text alone and reports once. A grid with columns but no
    // rows writes nothing and reports nothing more.
    bare.MakeHTML(&out, false);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(ui.boxes, QStringList{"CGridView::MakeHTML: m_pGridCtrl is NULL!"});
    EXPECT_EQ(bare.MakeCSS(0), "");

    grid->SetColumnCount(3);
    EXPECT_EQ(Html(), "");
    EXPECT_EQ(ui.boxes.size(), 1);
}

// -50, 0 and 100: scale 1.0 and the zero line 50 pixels in; 10 and 20: scale 7.5.
TEST_F(GridHtml, BarColumns)
{
    CBInfoGCols* bars = AddColumn("0_1", "BT");
    // "1 00" is read as 100. The value range, which here includes 0, fits into 150 pixels: 150 /
    // (100 - -50) = 1.0 puts the zero line at 50, and later 150 / (20 - 0) = 7.5.
    Fill(1, 0, {{"Name", "Value"}, {"a", "-50"}, {"b", "0"}, {"c", "1 00"}});
    QString html = Html();
    const QString open = "\n<TD><TABLE cellpadding=0 cellspacing=0 border=0 WIDTH=210><TR class=";
    EXPECT_EQ(DataRow(html, 0), "<TD>a</TD>" + open +
                                    "sge0><TD Width=0></TD><TD bgcolor='#ff0000' Width=50></TD>"
                                    "<TD>&nbsp;-50</TD></TR></TABLE></TD>");
    EXPECT_EQ(DataRow(html, 1), "<TD>b</TD>" + open +
                                    "sgo0><TD Width=50></TD><TD Width=0 bgcolor='#00ff00'></TD>"
                                    "<TD>&nbsp;0</TD></TR></TABLE></TD>");
    EXPECT_EQ(DataRow(html, 2), "<TD>c</TD>" + open +
                                    "sge0><TD Width=50></TD><TD Width=100 bgcolor='#00ff00'></TD>"
                                    "<TD>&nbsp;1&nbsp;00</TD></TR></TABLE></TD>");
    EXPECT_EQ(bars->m_nMinValue, -50);
    EXPECT_EQ(bars->m_nMaxValue, 100);

    // BCP sets the bar colour, giving blue bars of 10 * 7.5 = 75 and 20 * 7.5 = 150 pixels.
    bars->GetPropByName("BCP")->m_strValue = "0,0,255";
    Fill(1, 0, {{"Name", "Value"}, {"a", "10"}, {"b", "20"}});
    html = Html();
    EXPECT_TRUE(DataRow(html, 0).contains("<TR class=sge0><TD Width=75 bgcolor='#0000ff'></TD>"))
        << qPrintable(html);
    EXPECT_TRUE(DataRow(html, 1).contains("<TR class=sgo0><TD Width=150 bgcolor='#0000ff'></TD>"));
}

// Columns whose values give no range draw empty bars instead of dividing by zero.
TEST_F(GridHtml, BarColumnsWithoutRange)
{
    AddColumn("0_0", "BT");
    Fill(1, 0, {{"V"}, {"0"}, {"0"}});
    EXPECT_TRUE(DataRow(Html(), 0).contains("<TD Width=0 bgcolor='#00ff00'></TD>"));
    Fill(1, 0, {{"V"}, {"-5"}, {"-5"}});
    EXPECT_TRUE(DataRow(Html(), 0).contains("<TD Width=0></TD><TD bgcolor='#ff0000' Width=0></TD>"));
}

TEST_F(GridHtml, PictureScaleSpreadsValuesOverExistingPictures)
{
    MakeFiles(programDir() + "pics/", {"pic0.gif", "pic1.gif", "pic2.gif", "pic3.gif", "pic4.gif",
                                       "pic.gif", "Pic9.gif", "other7.gif"});
    CBInfoGCols* pictures = AddColumn("0_1", "GSP");
    pictures->GetPropByName("SPF")->m_strValue = "pics/pic2.gif";
    pictures->GetPropByName("SPT")->m_strValue = "GPO";
    // SPF names one picture of the series, and the scale takes its folder and base name from it.
    // GPO shows only the picture, centred, with the value as alt text.
    Fill(1, 0, {{"N", "V"}, {"a", "10"}, {"b", "20"}, {"c", "50"}});
    const QString folder = programDir() + "pics/";
    QString html = Html();
    // Values 10 to 50 map onto pictures 0 to 4: (20 - 10) / (50 - 10) * 4 = 1 gives pic1, and 50
    // gives pic4.
    EXPECT_EQ(DataRow(html, 0), "<TD>a</TD><TD align=center><img src=\"" + folder +
                                    "pic0.gif\" alt=\"10\"></TD>");
    EXPECT_EQ(DataRow(html, 1), "<TD>b</TD><TD align=center><img src=\"" + folder +
                                    "pic1.gif\" alt=\"20\"></TD>");
    EXPECT_EQ(DataRow(html, 2), "<TD>c</TD><TD align=center><img src=\"" + folder +
                                    "pic4.gif\" alt=\"50\"></TD>");
    // "pic.gif" counts as number 0; "Pic9.gif" and "other7.gif" are not of the series.
    EXPECT_EQ(pictures->m_nMinPicture, 0);
    EXPECT_EQ(pictures->m_nMaxPicture, 4);

    // 0 shows the named picture; the other forms, with the folder from a marker.
    pictures->GetPropByName("SPF")->m_strValue = "~Dir~pics/pic2.gif";
    Fill(1, 0, {{"N", "V"}, {"a", "0"}, {"b", "1 0"}, {"c", "50"}});
    // With a range of 0 to 50, "1 0" is 10, and (10 / 50) * 4 = 0.8 gives pic0, so the index is
    // expected to drop its fraction.
    html = Html();
    EXPECT_EQ(DataRow(html, 0), "<TD>a</TD><TD align=center><img src=\"" + folder +
                                    "pic2.gif\" alt=\"0\"></TD>");
    const struct {
        const char* type;
        QString cell;
    } forms[] = {
        {"GSPT", "<TD><img src=\"" + folder + "pic0.gif\">&nbsp;1&nbsp;0</TD>"},
        {"GTSP", "<TD align=right>1&nbsp;0&nbsp;<img src=\"" + folder + "pic0.gif\"></TD>"},
        {"GP", "<TD align=right>1&nbsp;0&nbsp;<img src=\"" + folder + "pic0.gif\"></TD>"},
        {"GI", "<TD align=center><img src=\"" + folder + "pic2.gif\" alt=\"1 0\">"},
    };
    // GSPT puts the picture before the text, GTSP and GP put it after the text and right-align the
    // cell, and GI shows the named picture, as GPO does for 0.
    for (const auto& form : forms) {
        pictures->GetPropByName("SPT")->m_strValue = form.type;
        EXPECT_EQ(DataRow(Html(), 1), "<TD>b</TD>" + form.cell) << form.type;
    }
}

TEST_F(GridHtml, PictureScaleWithoutPicturesOrRange)
{
    CBInfoGCols* pictures = AddColumn("0_0", "GSP");
    pictures->GetPropByName("SPF")->m_strValue = "/nowhere/bar5.gif";
    pictures->GetPropByName("SPT")->m_strValue = "GPO";
    Fill(1, 0, {{"V"}, {"7"}, {"9"}});
    EXPECT_EQ(DataRow(Html(), 0), "<TD align=center><img src=\"/nowhere/bar5.gif\" alt=\"7\"></TD>");

    MakeFiles(programDir() + "p/", {"s1.gif", "s3.gif"});
    pictures->GetPropByName("SPF")->m_strValue = "p/s1.gif";
    Fill(1, 0, {{"V"}, {"7"}, {"7"}});
    // With s1 and s3 present but all values equal, picture s0 is named even though no such file
    // exists.
    EXPECT_EQ(DataRow(Html(), 0),
              "<TD align=center><img src=\"" + programDir() + "p/s0.gif\" alt=\"7\"></TD>");
}

TEST_F(GridHtml, DefaultColumnObjectsAndKpiPictureColumns)
{
    AddColumn("0_0", "DEF");
    CBInfoGCols* status = AddColumn("0_1", "KP");
    Fill(1, 0, {{"N", "S", "", "", "", "G"}, {"a", "1", "", "", "", "Face"}});
    // The KP column takes its picture name from column 5 of the row, and value 1 gives "Face2.gif"
    // without a folder. The DEF column is written as plain text.
    EXPECT_EQ(DataRow(Html(), 0),
              "<TD>a</TD><TD align=center><img src=\"Face2.gif\" alt=\"1\"><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>Face</TD>");
    EXPECT_EQ(status->m_nMaxValue, 1);
}

class GridHtmlKpi : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // KPI type; columns 0 and 8 to 11 are hidden, leaving 7 visible, and the paths give the
        // folder rows.
        ds->m_propType.m_strValue = "KPI";
        Fill(1, 0,
             {{"Path", "Name", "Value", "Goal", "Status", "Trend", "Weight", "Desc", "SG", "TG",
               "Key", "Level"},
              {"Sales\\North", "Revenue", "100", "120", "-1", "1", "1", "Rev \"desc\"",
               "Traffic_light", "Arrow", "k", "0"},
              {"sales\\South", "Cost", "5", "3", "0", "0", "1", "", "Traffic_light", "Arrow", "k", "0"},
              {"Other", "X", "1", "1", "1", "-1", "1", "d", "Gauge", "Arrow", "k", "0"}});
        for (int c : {0, 8, 9, 10, 11})
            grid->SetColumnWidth(c, 0);
        images = programDir() + "Images/";
    }

    QString images;
};

TEST_F(GridHtmlKpi, FolderRowsAndPictures)
{
    const QString html = Html(true);
    const QString gray = "<TR bgcolor=\"gray\"><TD colspan=\"7\" align=\"left\">";
    const QString folder = "<img src=\"" + images + "folder.gif\">&nbsp;";
    // Path "Sales\North" becomes a folder row for Sales and one for North, indented by two &nbsp;.
    // Status -1 gives Traffic_light0 and trend 1 gives Arrow2, and the description becomes the
    // escaped alt of info.gif.
    EXPECT_TRUE(html.contains(
        "<TR><TD class=sh0>Name</TD><TD class=sh0>Value</TD><TD class=sh0>Goal</TD>"
        "<TD class=sh0>Status</TD><TD class=sh0>Trend</TD><TD class=sh0>Weight</TD>"
        "<TD class=sh0>Desc</TD></TR>\n" +
        gray + folder + "Sales</TD></TR>" + gray + "&nbsp;&nbsp;" + folder + "North</TD></TR>"
        "<TR class=sge0><TD align=right>Revenue&nbsp;<img src=\"" + images +
        "kpi_icon.gif\"></TD><TD>100</TD><TD>120</TD>"
        "<TD align=center><img src=\"" + images + "Traffic_light0.gif\" alt=\"-1\">"
        "<TD align=center><img src=\"" + images + "Arrow2.gif\" alt=\"1\"><TD>1</TD>"
        "<TD align=center><img src=\"" + images + "info.gif\" alt=\"Rev &quot;desc&quot;\"></TR>\n"
        // Level 1 compares without regard to case; level 2 does not repeat.
        + gray + "&nbsp;&nbsp;" + folder + "South</TD></TR><TR class=sgo0>"))
        << qPrintable(html);
    EXPECT_TRUE(html.contains("</TR>\n" + gray + folder + "Other</TD></TR><TR class=sge0>"));
    EXPECT_EQ(html.count("bgcolor=\"gray\""), 4);
}

// The page builder asks for the plain form of a KPI sheet's grid only by mistake; the
// folder rows still follow the data source.
TEST_F(GridHtmlKpi, PlainFormKeepsFolderRowsAndLastColumn)
{
    for (int c = 0; c < 12; ++c)
        grid->SetColumnWidth(c, 10);
    // All 12 columns are visible here, so Level is written, and the folder row spans 12 columns
    // with a folder picture that has no folder path.
    const QString html = Html(false);
    EXPECT_TRUE(html.contains("<TD class=sh0>Level</TD>"));
    EXPECT_TRUE(html.contains("<TD colspan=\"12\" align=\"left\"><img src=\"folder.gif\">"));
    EXPECT_EQ(DataRow(html, 0).count("<TD"), 12);
}
