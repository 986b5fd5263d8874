// The grid's table as a browser reads it: cells closed by the next one, spans,
// escaped texts, row colours from the style rules and bar widths.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "support/browser.h"
#include "support/gridfixture.h"

namespace {
// Lets an initializer list be compared with an array that Eval returns.
QJsonArray Array(std::initializer_list<QJsonValue> values)
{
    return QJsonArray(values);
}
}

class GridBrowser : public GridFixture {
protected:
    // Wraps the table in a page that carries the sheet's style rules, so the browser computes row
    // colours from the table's classes.
    QString Page(bool kpi)
    {
        return "<HTML><HEAD><STYLE>" + view->MakeCSS(0) + "</STYLE></HEAD><BODY>" + Html(kpi) +
            "</BODY></HTML>";
    }
    Browser browser;
};

TEST_F(GridBrowser, TableStructureColoursAndBars)
{
    AddColumn("0_2", "BT");
    Fill(2, 1,
         {{"Region", "Year", "Value"},
          {"", "Q", "V"},
          {"North", "<img src=x>", "-50"},
          {"", "b", "0"},
          {"", "c", "100"}});
    ASSERT_TRUE(browser.Load(Page(false), programDir()));
    const QString table = "document.getElementById('ZorvekSheet0')";
    EXPECT_EQ(browser.Eval(table + ".rows.length"), 5);
    // Rows 3 and 4 have two cells each because "North" spans the three data rows in column 0, as
    // rowSpan 3 shows.
    EXPECT_EQ(browser.Eval("Array.from(" + table + ".rows).map(r => r.cells.length)"),
              Array({3, 3, 3, 2, 2}));
    EXPECT_EQ(browser.Eval(table + ".rows[2].cells[0].rowSpan"), 3);
    // The text of a cell stays text.
    EXPECT_EQ(browser.Eval(table + ".rows[2].cells[1].textContent"), "<img src=x>");
    // The cell text "<img src=x>" must stay text, so no img element is created.
    EXPECT_EQ(browser.Eval(table + ".getElementsByTagName('img').length"), 0);
    // Row 2 gets the even-row colour f0f0f0, and row 3 gets the odd-row white.
    EXPECT_EQ(browser.Eval("getComputedStyle(" + table + ".rows[2]).backgroundColor"),
              "rgb(240, 240, 240)");
    EXPECT_EQ(browser.Eval("getComputedStyle(" + table + ".rows[3]).backgroundColor"),
              "rgb(255, 255, 255)");

    // Bars: the zero line 50 pixels in, red to the left and green to the right.
    const QString bar = table + ".rows[%1].cells[%2].getElementsByTagName('td')";
    EXPECT_EQ(browser.Eval(bar.arg(2).arg(2) + "[1].offsetWidth"), 50);
    EXPECT_EQ(browser.Eval("getComputedStyle(" + bar.arg(2).arg(2) + "[1]).backgroundColor"),
              "rgb(255, 0, 0)");
    // Row 4 holds 100 in cells[1], its bar column, because column 0 is spanned. The bar runs 50
    // pixels to the zero line, then 100 pixels of green.
    EXPECT_EQ(browser.Eval(bar.arg(4).arg(1) + "[0].offsetWidth"), 50);
    EXPECT_EQ(browser.Eval(bar.arg(4).arg(1) + "[1].offsetWidth"), 100);
    EXPECT_EQ(browser.Eval("getComputedStyle(" + bar.arg(4).arg(1) + "[1]).backgroundColor"),
              "rgb(0, 255, 0)");
}

TEST_F(GridBrowser, KpiRowsWithOpenPictureCells)
{
    ds->m_propType.m_strValue = "KPI";
    Fill(1, 0,
         {{"Path", "Name", "Value", "Goal", "Status", "Trend", "Weight", "Desc", "SG", "TG", "Key",
           "Level"},
          {"Sales\\North", "Revenue", "100", "120", "-1", "1", "1", "Rev", "Light", "Arrow", "k",
           "0"}});
    // Hiding columns 0 and 8 to 11 leaves 7 visible, as the header row's 7 cells show.
    for (int c : {0, 8, 9, 10, 11})
        grid->SetColumnWidth(c, 0);
    ASSERT_TRUE(browser.Load(Page(true), programDir()));
    const QString table = "document.getElementById('ZorvekSheet0')";
    // Between the header and the data row, the folder rows "Sales" and "North" each have one cell
    // spanning all 7 columns.
    EXPECT_EQ(browser.Eval("Array.from(" + table + ".rows).map(r => r.cells.length)"),
              Array({7, 1, 1, 7}));
    EXPECT_EQ(browser.Eval(table + ".rows[1].cells[0].colSpan"), 7);
    // Pictures sit in the name, status, trend and description cells.
    EXPECT_EQ(browser.Eval("Array.from(" + table +
                           ".rows[3].cells).map(c => c.getElementsByTagName('img').length)"),
              Array({1, 0, 0, 1, 1, 0, 1}));
    const QString images = QUrl::fromLocalFile(programDir() + "Images/").toString();
    // Trend 1 is expected to pick "Arrow2.gif" from the images folder.
    EXPECT_EQ(browser.Eval(table + ".rows[3].cells[4].firstChild.src"), images + "Arrow2.gif");
    EXPECT_EQ(browser.Eval(table + ".rows[3].cells[6].firstChild.alt"), "Rev");
}
