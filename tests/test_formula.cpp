/*
 * Checks how text property values expand formulas written between tildes. The fixture resolves
 * `view` to a sheet, the sheet's source name "Sales" to the registered data source, and that
 * source to an in-memory table reader, so grid functions can reach cells.
 * WithoutViewOrDataSourceCellsAreEmpty breaks each of these links in turn. The shown property list
 * supplies the names fGetPrmText looks up, and ui.boxes collects parser messages.
 */
#include <gtest/gtest.h>

#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/expr/formula.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"
#include "support/qtprint.h"

namespace {
// Results held in memory, one table per data source.
class TableDouble : public DSTableReader {
public:
    // QHash::value gives an unregistered source an empty list, so it reports 0 rows.
    int GetDSRowCount(CBInfoDS* ds) override { return int(tables.value(ds).size()); }
    int GetDSColCount(CBInfoDS* ds) override
    {
        return tables.value(ds).isEmpty() ? 0 : int(tables.value(ds).first().size());
    }
    QString GetDSTextRC(CBInfoDS* ds, long row, long column) override
    {
        // Rows count from 1 and columns from 0, so row 3, column 2 is "c". QList::value makes any
        // position outside the table an empty string.
        return tables.value(ds).value(row - 1).value(column);
    }

    QHash<CBInfoDS*, QList<QStringList>> tables;
};

class FormulaTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // TearDown detaches this fixture-owned reader again.
        SetDSTableReader(&reader);
        ds.m_propName.m_strValue = "Sales";
        theApp.m_arDSs.append(&ds);
        sheet.m_propDS.m_strValue = "Sales";
        ui.viewSheets.insert(view, &sheet);
        reader.tables[&ds] = {{"North", "5", "a"}, {"South", "x", "b"}, {"East", "12", "c"}};
        // The property bar shows the data source's list plus a few test properties.
        shown = ds.m_arProps;
        // position holds a row and column as text, nested holds a formula worth 2, and loop holds
        // a formula that reads loop itself.
        for (CBInfoProp* prop : {&position, &nested, &loop})
            shown.append(prop);
        ui.ShowProps(&shown, 'D');
    }
    void TearDown() override
    {
        SetDSTableReader(nullptr);
        AppFixture::TearDown();
    }
    static CBInfoProp textProp(const QString& key, const QString& value, unsigned kind = KIND_TEXT)
    {
        CBInfoProp prop(nullptr, 0, key, key, QString(), 0, kind, 0, 0, 0, -1);
        prop.m_strValue = value;
        return prop;
    }
    QString evaluate(const QString& value, void* onView)
    {
        return textProp("pTT", value).PGetParsedValue(onView);
    }

    TableDouble reader;
    CBInfoDS ds{4};
    CBInfoSheet sheet{2};
    int viewObject = 0;
    void* view = &viewObject;
    CBInfoProp position = textProp("PrmVal", "3,2");
    CBInfoProp nested = textProp("Nested", "~1+1~");
    CBInfoProp loop = textProp("Loop", "~fGetPrmText(\"Loop\")~");
    PropList shown;
};

// Worked cases: 1/128 = 0.0078125 prints as 0.007813, and fGetGridText(2.9, 2.9) reaches "b" at
// row 2, column 2. fFloorDec is expected to give 1, 10, 1000 and 1 for 1, 1.5, 250 and -5, and to
// keep infinity.
TEST_F(FormulaTest, Formulas)
{
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"Total: ~2*3~", "Total: 6.000000"},
        {"no formula", "no formula"},
        {"a~b", "ab"},
        {"~1/128~|~-1/128~", "0.007813|-0.007813"},
        {"~fGetPrmText(\"Name\")~", "Sales"},
        {"~fGetPrmText(\"name\")~", ""},
        // -999 stands for the text an earlier function left
        {"~fGetPrmText(\"Name\")~/~-999~", "Sales/Sales"},
        {"~fGetGridText(1, 0)~", "North"},
        {"~fGetGridText(2.9, 2.9)~|~fGetGridText(3.1, 0)~", "b|"},
        {"~fGetGridText(0, 0)~|~fGetGridText(4, 0)~|~fGetGridText(1, 3)~|~fGetGridText(1, -1)~",
         "|||"},
        // a cell position written by the grid selection dialog, taken from a property
        {"~fGetGridText(fGetPrmText(\"PrmVal\"), -999)~", "c"},
        {"~fGetGridText(fGetPrmText(\"Name\"), -999)~", ""},
        {"~fGetColMaxValue(1)~", "12.000000"},
        {"~fGetColMaxValue(0)~", "0.000000"},
        {"~fFloorDec(1)~ ~fFloorDec(1.5)~ ~fFloorDec(250)~ ~fFloorDec(-5)~ ~fFloorDec(1e300*1e300)~",
         "1.000000 10.000000 1000.000000 1.000000 inf"},
        // a replacement holding a formula is evaluated in turn
        {"[~fGetPrmText(\"Nested\")~]", "[2.000000]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(QString::fromUtf8(c.value), view), QString::fromUtf8(c.expected))
            << c.value;
    // Out-of-range lookups must not raise a message box.
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join(u'|').toStdString();
}

TEST_F(FormulaTest, WithoutViewOrDataSourceCellsAreEmpty)
{
    const QString formulas = "~fGetGridText(1, 0)~|~fGetColMaxValue(1)~";
    EXPECT_EQ(evaluate(formulas, nullptr), "|-2147483647.000000");
    EXPECT_EQ(evaluate(formulas, &ds), "|-2147483647.000000");  // a pointer that is no view
    sheet.m_propDS.m_strValue = "Other";
    EXPECT_EQ(evaluate(formulas, view), "|-2147483647.000000");
    // The name is restored so the last case fails only through the missing reader.
    sheet.m_propDS.m_strValue = "Sales";
    SetDSTableReader(nullptr);
    EXPECT_EQ(evaluate(formulas, view), "|-2147483647.000000");
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(FormulaTest, OnlyTextPropertiesCarryFormulas)
{
    for (unsigned kind : {KIND_COLOR, KIND_COMBO, KIND_EDITOR, KIND_FILE})
        EXPECT_EQ(textProp("p", "~2*3~", kind).PGetParsedValue(view), "~2*3~");
}

TEST_F(FormulaTest, ParserErrorKeepsTheFailingFormulaAndWhatFollows)
{
    // Text before the bad formula is expanded. That formula and everything after it, "~4~"
    // included, is kept as written.
    EXPECT_EQ(evaluate("~2*3~ then ~1+~ and ~4~", view), "6.000000 then ~1+~ and ~4~");
    EXPECT_EQ(ui.boxes,
              QStringList{"Parser Error: in formula\n1+\nUnexpected end of expression at position 3"});
    ui.boxes.clear();
    EXPECT_EQ(evaluate("~fGetPrmText(Name)~", view), "~fGetPrmText(Name)~");
    EXPECT_EQ(ui.boxes.size(), 1);
}

TEST_F(FormulaTest, SelfReproducingFormulaStops)
{
    // Each replacement of Loop yields the same formula again, so the evaluator must give up with
    // one message and keep the value as written.
    EXPECT_EQ(evaluate("x~fGetPrmText(\"Loop\")~y", view), "x~fGetPrmText(\"Loop\")~y");
    EXPECT_EQ(ui.boxes, QStringList{"Parser Error: in formula\nfGetPrmText(\"Loop\")\n"
                                    "Too many formula replacements"});
}

TEST_F(FormulaTest, BatchRunsReadTheListLastShown)
{
    // Without UI services, fGetPrmText is expected to read the list shown last: the sheet's list
    // after ShowProp, and the empty option list after ShowProps(nullptr, 'P').
    SetUiServices(nullptr);
    sheet.m_propView.m_strValue = "GRID";
    sheet.ShowProp();
    const QString sheetView = evaluate("~fGetPrmText(\"tpVW\")~", nullptr);
    Ui().ShowProps(nullptr, 'P');
    const QString option = evaluate("~fGetPrmText(\"Language\")~", nullptr);
    SetUiServices(&ui);
    EXPECT_EQ(sheetView, "GRID");
    EXPECT_EQ(option, "");  // no options registered here
}

TEST_F(FormulaTest, ParseValue)
{
    // sRet adds nothing here. On error ParseValue returns empty text, and its message omits the
    // formula.
    EXPECT_EQ(ParseValue("2*3+sRet"), "6.000000");
    EXPECT_EQ(ParseValue("1+"), "");
    EXPECT_EQ(ui.boxes, QStringList{"Parser Error: Unexpected end of expression at position 3"});
}
}
