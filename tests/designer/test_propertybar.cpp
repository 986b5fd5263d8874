// The property bar's rows: every kind of item turned back into its property's text,
// the read-only and hidden rules, sections, labels and the "..." seam.
#include <QComboBox>
#include <QFontDialog>
#include <QScreen>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "designer/propertybar.h"
#include "designer/sheettabs.h"
#include "designer/propertyvalues.h"
#include "designerfixture.h"
#include "whenmodal.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/props/typeregistry.h"

namespace {
// Owns the properties a test shows and lists them, in the order added, in the PropList the bar is
// given; the list holds raw pointers into owned, so a Props has to stay alive while the bar shows
// its list.
struct Props {
    std::vector<std::unique_ptr<CBInfoProp>> owned;
    PropList list;
    // Makes a property with no parent whose name and title are both key, with the given kind,
    // flags, data word and group; sets its text to value and appends it to the list. When flags
    // carry PROP_INT the number is parsed as well, so "5" gives m_nValue 5, and text
    // QString::toInt can't read gives 0.
    CBInfoProp* add(const char* key, unsigned kind, const QString& value, unsigned flags = 0x25,
                    quintptr data = 0, int group = 0)
    {
        owned.push_back(std::make_unique<CBInfoProp>(nullptr, group, QString::fromLatin1(key),
                                                     QString::fromLatin1(key), QString(), flags,
                                                     kind, data, 0, 0, -1));
        // The pointer stays valid after later push_backs, because the vector moves only the
        // unique_ptrs and never the properties they own.
        CBInfoProp* prop = owned.back().get();
        prop->m_strValue = value;
        if (flags & PROP_INT)
            prop->m_nValue = value.toInt();
        list << prop;
        return prop;
    }
};

// A model editor of the kind a KIND_EDITOR property carries in its data word: it appends "+fn", so
// "v" comes back as "v+fn".
QString editorOne(const QString& value, CBInfoProp*)
{
    return value + QStringLiteral("+fn");
}
}

// Runs against the fixture's main window and reaches its property bar through wnd; the helpers
// below look a row up by the property it shows.
class PropertyBarTest : public DesignerFixture {
protected:
    CPropertyBar* bar() const { return wnd->PropBar(); }
    // Shows the row of `prop` holding `value`, then converts it back.
    QString roundTrip(CBInfoProp* prop, const QVariant& value)
    {
        QTreeWidgetItem* item = bar()->ItemOf(prop);
        EXPECT_NE(item, nullptr) << prop->m_strName.toStdString();
        // Returns a marker text instead of touching a null item, so the caller's EXPECT_EQ fails
        // with a readable value.
        if (!item)
            return QStringLiteral("<no row>");
        // SetItemValue only puts value in the row; OnPropetyChanged then turns the row back into
        // the property's text and returns the property it wrote, which has to be prop.
        CPropertyBar::SetItemValue(item, value);
        EXPECT_EQ(OnPropetyChanged(item), prop);
        return prop->m_strValue;
    }
    // The value the row holds in column 1 under ValueRole, as the bar made it from the property's
    // text; an invalid QVariant when the property has no row.
    QVariant shownValue(CBInfoProp* prop)
    {
        QTreeWidgetItem* item = bar()->ItemOf(prop);
        return item ? item->data(1, CPropertyBar::ValueRole) : QVariant();
    }
};

// ShowProps turns each kind's text into a row value and roundTrip turns it back; writing back a
// value read with shownValue shows how each kind's text is normalised.
TEST_F(PropertyBarTest, EveryKindTurnsBackIntoItsText)
{
    // The program folder ends in a slash, so program + "data/Sales.db" below is a proper path and
    // the relative-path checks can compare by prefix.
    const QString program = theApp.m_strAppDir;
    ASSERT_TRUE(program.endsWith('/'));
    Props p;
    CBInfoProp* color = p.add("c", KIND_COLOR, "10,20,30");
    // A colour given as a single number; shownValue reads it as a gray with that number in all
    // three channels, and written back it becomes "7,7,7".
    CBInfoProp* gray = p.add("g", KIND_COLOR, "7");
    // The size is kept in tenths of a point: 120 shows as 12 in the row below, and a 14-point font
    // is written back as 140.
    CBInfoProp* font = p.add("f", KIND_FONT, "Arial,120,BI,204,");
    CBInfoProp* face = p.add("fa", KIND_FONT, "Arial");
    CBInfoProp* check = p.add("b", KIND_BOOL, "0", 0x15);
    CBInfoProp* date = p.add("d", KIND_DATE, "2024-03-05");
    // With data word 9 this row reads and writes a time of day: "7:05:09" comes back as
    // "07:05:09".
    CBInfoProp* time = p.add("t", KIND_DATE, "7:05:09", 0x25, 9);
    CBInfoProp* file = p.add("fi", KIND_FILE, "data/Sales.db");
    CBInfoProp* folder = p.add("fo", KIND_FOLDER, "/tmp/out");
    // A number row keeps only the leading digits of what is typed, as the "12abc" case below
    // shows.
    CBInfoProp* number = p.add("n", KIND_TEXT, "5", 0x15);
    CBInfoProp* text = p.add("x", KIND_TEXT, "plain");
    CBInfoProp* longText = p.add("l", KIND_TEXT, "a\nb", 0x25, PROP_LONG_TEXT);
    // The data word names the choice list whose titles the combo shows and whose keys it stores.
    CBInfoProp* combo = p.add("tpVW", KIND_COMBO, "GRID", 0x25, LIST_VIEW_TYPES);
    bar()->ShowProps(&p.list, 'T');

    EXPECT_EQ(shownValue(gray).value<QColor>(), QColor(7, 7, 7));
    EXPECT_EQ(roundTrip(color, QColor(1, 2, 3)), "1,2,3");
    EXPECT_EQ(roundTrip(gray, shownValue(gray)), "7,7,7");

    // A face alone is a one-point font; written back every field ends with a comma.
    EXPECT_DOUBLE_EQ(shownValue(face).value<QFont>().pointSizeF(), 1.0);
    // Shown at 1 point, the bare face is written back as 10 tenths, with "-" for no style and the
    // remaining fields filled in.
    EXPECT_EQ(roundTrip(face, shownValue(face)), "Arial,10,-,1,");
    EXPECT_EQ(roundTrip(font, shownValue(font)), "Arial,120,BI,204,");
    // Clearing bold and italic and setting underline and strike-out turns the style field from
    // "BI" into "-US"; face, size and the 204 field pass through unchanged.
    QFont struck = shownValue(font).value<QFont>();
    struck.setBold(false);
    struck.setItalic(false);
    struck.setUnderline(true);
    struck.setStrikeOut(true);
    EXPECT_EQ(roundTrip(font, struck), "Arial,120,-US,204,");
    // The row shows the face, the size in points and the style.
    EXPECT_EQ(bar()->ItemOf(font)->text(1), "Arial, 12, Underline Strikeout");
    // Writing the bare face back leaves the row with just face and size, no style words.
    roundTrip(font, shownValue(face));
    EXPECT_EQ(bar()->ItemOf(font)->text(1), "Arial, 1");
    QFont bold = shownValue(face).value<QFont>();
    bold.setPointSizeF(14);
    bold.setBold(true);
    bold.setItalic(true);
    roundTrip(font, bold);
    EXPECT_EQ(bar()->ItemOf(font)->text(1), "Arial, 14, Bold Italic");

    // A bool row is a check box in column 1, not an editor: setting its state commits straight
    // away and writes both the text and the number.
    QTreeWidgetItem* box = bar()->ItemOf(check);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkState(1), Qt::Unchecked);
    box->setCheckState(1, Qt::Checked);  // the row commits at once
    EXPECT_EQ(check->m_strValue, "1");
    EXPECT_EQ(check->m_nValue, 1);

    EXPECT_EQ(roundTrip(date, shownValue(date)), "2024-03-05");
    EXPECT_EQ(roundTrip(date, QDateTime()), "");  // cleared or unreadable
    EXPECT_EQ(roundTrip(time, shownValue(time)), "07:05:09");

    // Paths keep their case; inside the program folder they are stored relative.
    EXPECT_EQ(shownValue(file).toString(), program + "data/Sales.db");
    EXPECT_EQ(roundTrip(file, program + "Sub/File.DB"), "Sub/File.DB");
    EXPECT_EQ(roundTrip(file, "/elsewhere/File.db"), "/elsewhere/File.db");
    // A folder is stored with a trailing slash added and its case kept.
    EXPECT_EQ(roundTrip(folder, "/tmp/Out"), "/tmp/Out/");
    // Inside the program folder a folder becomes relative too: program + "html/" is stored as
    // "html/".
    EXPECT_EQ(roundTrip(folder, program + "html/"), "html/");

    // Only the leading digits are kept, so "12abc" stores "12" and m_nValue 12.
    EXPECT_EQ(roundTrip(number, "12abc"), "12");
    EXPECT_EQ(number->m_nValue, 12);
    EXPECT_EQ(roundTrip(text, "other"), "other");
    EXPECT_EQ(roundTrip(longText, "one\ntwo"), "one\ntwo");

    // A combo stores the key of the title chosen; an unknown title stays as it is.
    const CBICombos* grid = comboEntry(LIST_VIEW_TYPES, "GRID");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(shownValue(combo).toString(), grid->m_strTitle);
    // Clearing the chosen entry first makes the next check prove that the round trip itself
    // selects the GRID entry again, by its title.
    combo->m_dwCombo = 0;
    EXPECT_EQ(roundTrip(combo, grid->m_strTitle), "GRID");
    EXPECT_EQ(combo->SelectedCombo(), grid);
    // An unknown title is stored as it is, yet the selected entry stays GRID from the step before.
    EXPECT_EQ(roundTrip(combo, "no such title"), "no such title");
    EXPECT_EQ(combo->SelectedCombo(), grid);
}

TEST_F(PropertyBarTest, HiddenRowsGoReadOnlyRowsStayAndGroupsMakeSections)
{
    Props p;
    // Two properties in group 1, one of them hidden, a read-only one in group 0 and a read-only
    // bool in group 1; the test expects group 1's section first, then group 0's.
    p.add("a", KIND_TEXT, "1", 0x25, 0, 1);
    CBInfoProp* hidden = p.add("h", KIND_TEXT, "2", 0x24, 0, 1);
    CBInfoProp* fixed = p.add("r", KIND_TEXT, "3", 0x25 | PROP_READONLY, 0, 0);
    CBInfoProp* fixedBox = p.add("rb", KIND_BOOL, "1", 0x15 | PROP_READONLY, 0, 1);
    // Both group titles the section headers take must exist in the application's group table.
    ASSERT_GE(theApp.m_arPropGrps.size(), 2);
    bar()->ShowProps(&p.list, 'T');
    QTreeWidget* grid = bar()->Grid();
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), theApp.m_arPropGrps[1]->m_strTitle);
    EXPECT_EQ(grid->topLevelItem(1)->text(0), theApp.m_arPropGrps[0]->m_strTitle);
    // Group 1 has three properties but only two rows: the hidden one gets none, so ItemOf gives
    // null for it.
    EXPECT_EQ(grid->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(bar()->ItemOf(hidden), nullptr);
    ASSERT_NE(bar()->ItemOf(fixed), nullptr);
    // Read-only rows are still listed but can't be edited, and a read-only bool can't be checked.
    EXPECT_FALSE(bar()->ItemOf(fixed)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(bar()->ItemOf(fixedBox)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(PropertyBarTest, ReferenceShowsItsTargetAndParameterValuesTakeTheirTitle)
{
    Props p;
    CBInfoProp* target = p.add("target", KIND_TEXT, "bound");
    PropList shownList;
    CBInfoProp* reference = p.add("ref", KIND_REFERENCE, "");
    // The reference keeps its target's address in its data word; the bar shows the target in its
    // place and links the target back through m_pLink.
    reference->m_dwCombo = reinterpret_cast<quintptr>(target);
    shownList << reference;
    // Only the reference is in the shown list, yet the row found and shown is the target's, with
    // the target's text.
    bar()->ShowProps(&shownList, 'T');
    ASSERT_NE(bar()->ItemOf(target), nullptr);
    EXPECT_EQ(target->m_pLink, reference);
    EXPECT_EQ(bar()->ItemOf(target)->text(1), "bound");

    // A parameter's value row takes the parameter's title as its label; changing the title and
    // showing the default sheet's properties again makes the label follow.
    openSample();
    ASSERT_FALSE(theApp.m_arPrms.isEmpty());
    CBInfoPrm* prm = theApp.m_arPrms[0];
    prm->m_propTitle.m_strValue = "Shown title";
    frame->m_pDefSheet->ShowProp();
    ASSERT_NE(bar()->ItemOf(&prm->m_propValue), nullptr);
    EXPECT_EQ(bar()->ItemOf(&prm->m_propValue)->text(0), "Shown title");
}

TEST_F(PropertyBarTest, EllipsisTakesTheModelsEditorThenTheOneHookedForTheKey)
{
    Props p;
    // The model's editor travels in the data word as a function address.
    CBInfoProp* withFn = p.add("a", KIND_EDITOR, "v", 0x25, reinterpret_cast<quintptr>(&editorOne));
    CBInfoProp* hooked = p.add("HookedKey", KIND_EDITOR, "w");
    // Hooked by property name; the editor gets the parent widget, the row's text and the property,
    // and returns the new text.
    CPropertyBar::RegisterEllipsisEditor("HookedKey", [](QWidget*, const QString& value, CBInfoProp* prop) {
        return value + "+" + prop->m_strName;
    });
    bar()->ShowProps(&p.list, 'T');
    // Each row reaches its own editor: "a" through its data word, HookedKey through the hook
    // registered for its name.
    EXPECT_EQ(bar()->RunEllipsis(bar()->ItemOf(withFn), "v", bar()), "v+fn");
    EXPECT_EQ(bar()->RunEllipsis(bar()->ItemOf(hooked), "w", bar()), "w+HookedKey");
    // An empty function goes in place of the lambda so it does not stay hooked for the tests that
    // follow.
    CPropertyBar::RegisterEllipsisEditor("HookedKey", {});
}

// The reactions may show the list again; the row that sent the change stays until
// the queued rebuild.
TEST_F(PropertyBarTest, RebuildAfterAChangeWaitsForTheEventLoop)
{
    openSample();
    CBInfoDS* ds = theApp.m_arDSs[0];
    ds->ShowProp();
    QTreeWidgetItem* type = bar()->ItemOf(&ds->m_propType);
    ASSERT_NE(type, nullptr);
    // Committing the row's own value still runs the change's reactions.
    bar()->CommitValue(type, type->data(1, CPropertyBar::ValueRole));
    // Straight after the commit the row is the same item: the rebuild the reactions ask for is
    // queued, so the item that sent the change is not deleted under it.
    EXPECT_EQ(bar()->ItemOf(&ds->m_propType), type);
    // Running the queued events lets the rebuild happen; the type row is there again afterwards,
    // possibly as a new item.
    QCoreApplication::processEvents();
    EXPECT_NE(bar()->ItemOf(&ds->m_propType), nullptr);
    // Even a commit of the unchanged value marks the document modified.
    EXPECT_EQ(frame->m_bModified, 1);
}

// The editors as the user works them: Enter commits, leaving an editor unchanged
// commits nothing, the "..." button commits what its editor returns.
TEST_F(PropertyBarTest, EditorsCommitOnlyWhatTheUserChanged)
{
    openSample();
    // Cleared so the checks below show which steps mark the document.
    frame->m_bModified = 0;
    CBInfoDS* ds = theApp.m_arDSs[1];
    ds->ShowProp();
    QTreeWidget* grid = bar()->Grid();
    grid->setFocus();

    // Opening the type combo and moving to another row without touching it commits nothing: the
    // flag stays 0 and the type stays SQL.
    grid->setCurrentItem(bar()->ItemOf(&ds->m_propType), 1);
    grid->editItem(bar()->ItemOf(&ds->m_propType), 1);
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<QComboBox*>(QApplication::focusWidget()), nullptr);
    grid->setCurrentItem(bar()->ItemOf(&ds->m_propName), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->m_bModified, 0);
    EXPECT_EQ(ds->m_propType.m_strValue, "SQL");

    // The same for a line editor left without a change.
    grid->editItem(bar()->ItemOf(&ds->m_propName), 1);
    QCoreApplication::processEvents();
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    grid->setCurrentItem(bar()->ItemOf(&ds->m_propType), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->m_bModified, 0);

    grid->setCurrentItem(bar()->ItemOf(&ds->m_propName), 1);
    grid->editItem(bar()->ItemOf(&ds->m_propName), 1);
    QCoreApplication::processEvents();
    line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    // Typing over all the text and pressing Return is the commit that marks the document.
    line->selectAll();
    QTest::keyClicks(line, "Goods");
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(ds->m_propName.m_strValue, "Goods");
    EXPECT_EQ(frame->m_bModified, 1);
}

TEST_F(PropertyBarTest, EllipsisButtonCommitsTheTextItsEditorReturns)
{
    Props p;
    CBInfoProp* hooked = p.add("HookedKey", KIND_EDITOR, "old");
    CPropertyBar::RegisterEllipsisEditor("HookedKey", [](QWidget*, const QString& value, CBInfoProp*) {
        return value + " new";
    });
    bar()->ShowProps(&p.list, 'T');
    QTreeWidget* grid = bar()->Grid();
    grid->setCurrentItem(bar()->ItemOf(hooked), 1);
    grid->editItem(bar()->ItemOf(hooked), 1);
    QCoreApplication::processEvents();
    // The editor puts a tool button named Ellipsis on the grid's viewport; clicking it runs the
    // hooked editor and commits what it returns, to the property and to the row text.
    auto* button = grid->viewport()->findChild<QToolButton*>("Ellipsis");
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(hooked->m_strValue, "old new");
    EXPECT_EQ(bar()->ItemOf(hooked)->text(1), "old new");
    CPropertyBar::RegisterEllipsisEditor("HookedKey", {});
}

// A member list opens what is hooked for its kind; the opener writes the text and
// reports the change, which the row then shows.
TEST_F(PropertyBarTest, MemberListRowOpensTheHookedPicker)
{
    Props p;
    CBInfoProp* members = p.add("MDXRows", KIND_MEMBERS, "[A]");
    CBInfoProp* opened = nullptr;
    // The hook gets the bar, the property and a rectangle; it writes the text itself and reports
    // through OnGridItemChanged, which the checks below rely on for the row text and the modified
    // flag.
    CPropertyBar::RegisterCustomItem(KIND_MEMBERS, [&opened](CPropertyBar* bar, CBInfoProp* prop, const QRect&) {
        opened = prop;
        prop->m_strValue = "[A],[B]";
        bar->OnGridItemChanged(nullptr, prop);
    });
    bar()->ShowProps(&p.list, 'T');
    QTreeWidget* grid = bar()->Grid();
    grid->setCurrentItem(bar()->ItemOf(members), 1);
    // Starting an edit on a member-list row opens the hooked item rather than an editor.
    grid->editItem(bar()->ItemOf(members), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, members);
    EXPECT_EQ(bar()->ItemOf(members)->text(1), "[A],[B]");
    EXPECT_EQ(members->m_strValue, "[A],[B]");
    EXPECT_EQ(frame->m_bModified, 1);
}

// The font dialog only lists installed faces: the stored face may be one fontconfig
// stands in for ("Arial" where only a look-alike is installed).
TEST_F(PropertyBarTest, FontDialogGivesBackWhatTheUserLeftAlone)
{
    struct Case {
        const char* stored;
        int points;  // 0: OK without a change
        const char* saved;
    };
    // Each stored text comes back unchanged when the dialog is accepted as opened, also for a face
    // that may not be installed and a size between whole points (105); only a real change writes
    // the full form with its trailing fields.
    const Case cases[] = {
        {"Arial,100,B", 0, "Arial,100,B"},
        {"Arial,120,BI,204,", 0, "Arial,120,BI,204,"},
        {"Times New Roman,80,-", 0, "Times New Roman,80,-"},
        {"Arial,105,B", 0, "Arial,105,B"},
        {"Arial,100,B", 14, "Arial,140,B,1,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Props p;
        CBInfoProp* font = p.add("hF", KIND_FONT, c.stored);
        bar()->ShowProps(&p.list, 'S');
        frame->m_bModified = 0;
        QTreeWidget* grid = bar()->Grid();
        grid->setCurrentItem(bar()->ItemOf(font), 1);
        grid->editItem(bar()->ItemOf(font), 1);
        // Gives the editor time to appear before its button is looked up.
        QTest::qWait(20);
        auto* button = grid->viewport()->findChild<QToolButton*>("Ellipsis");
        ASSERT_NE(button, nullptr);
        QString opened;
        QSize size, wanted;
        // The dialog is modal, so the lambda runs while the click is still in progress: it records
        // the face and size the dialog opened with, raises the point size when the case asks for
        // it, and accepts.
        WhenModal<QFontDialog>([&, points = c.points](QFontDialog* dialog) {
            opened = dialog->currentFont().family();
            size = dialog->size();
            // The size the dialog asks for, capped at the screen's free area so a small screen
            // can't fail the check.
            wanted = dialog->sizeHint().boundedTo(dialog->screen()->availableGeometry().size());
            if (points) {
                QFont bigger = dialog->currentFont();
                bigger.setPointSize(points);
                dialog->setCurrentFont(bigger);
            }
            dialog->accept();
        });
        button->click();
        QCoreApplication::processEvents();
        // The dialog opens on the installed face that stands in for the stored one, so the check
        // goes through InstalledFace.
        EXPECT_EQ(opened, InstalledFace(FontOfText(c.stored, nullptr).family()));
        // Its lists show as many lines as they want.
        EXPECT_TRUE(size.width() >= wanted.width() && size.height() >= wanted.height())
            << size.width() << "x" << size.height() << " < " << wanted.width() << "x" << wanted.height();
        EXPECT_EQ(font->m_strValue, c.saved);
        // Accepting without a change neither writes nor marks the document; a new size does both.
        EXPECT_EQ(frame->m_bModified, c.points ? 1 : 0);
    }
}

// A colour row shows its colour as a square with an outline, white on white included.
TEST_F(PropertyBarTest, ColourSwatchesShowOnAnyRow)
{
    Props p;
    const QColor colours[] = {Qt::white, Qt::black, QColor(10, 200, 30)};
    for (const QColor& colour : colours)
        p.add("c", KIND_COLOR, TextOfColor(colour));
    bar()->ShowProps(&p.list, 'S');
    for (int i = 0; i < int(std::size(colours)); ++i) {
        SCOPED_TRACE(TextOfColor(colours[i]).toStdString());
        // The swatch is the row's decoration in the value column.
        const QIcon icon = bar()->ItemOf(p.list[i])->data(1, Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(14, 14).toImage();
        // The centre pixel is the colour; the corner is neither the colour nor white, so even the
        // white swatch shows its outline on a white row.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), colours[i]);
        EXPECT_NE(image.pixelColor(0, 0), colours[i]);
        EXPECT_NE(image.pixelColor(0, 0), Qt::white);
    }
}

// Labels show whole while the values keep room, also after the bar is made wider.
TEST_F(PropertyBarTest, LabelsAreWholeWhereThereIsRoom)
{
    Props p;
    CBInfoProp* label = p.add("Width of the column header in points", KIND_TEXT, "1");
    p.add("x", KIND_TEXT, "2");
    bar()->ShowProps(&p.list, 'S');
    QTreeWidget* grid = bar()->Grid();
    // The width the label needs: its text in the grid's font plus one indentation level.
    const int needed = grid->fontMetrics().horizontalAdvance(label->m_strTitle) + grid->indentation();
    for (int width : {420, 600}) {
        SCOPED_TRACE(width);
        bar()->resize(width, bar()->height());
        QCoreApplication::processEvents();
        // The check only means something where the viewport has room for the label and 100 more
        // pixels.
        ASSERT_GT(grid->viewport()->width() - needed, 100);
        // At either width, column 0 fits the label whole and leaves at least 100 pixels for the
        // values.
        EXPECT_GE(grid->columnWidth(0), needed);
        EXPECT_GE(grid->viewport()->width() - grid->columnWidth(0), 100);
    }
}

// Parameters edited by keys on the sample, as the user does: the commit re-runs the
// queries and draws the chart (which delivers posted events) while the editor that sent
// it is still on its way to closing.
TEST_F(PropertyBarTest, ParameterEditsByKeysOnTheSample)
{
    // The page's chart picture is drawn too, as the program draws it.
    QFile::link(QCoreApplication::applicationDirPath() + "/zvkchartimage.so",
                programDir() + "zvkchartimage.so");
    openSample();
    // Sheet 3 of the sample is the chart the edits redraw.
    CBInfoSheet* chart = theApp.m_arSheets.at(3);
    ASSERT_EQ(chart->m_propView.m_strValue, "CHART");
    const struct {
        const char* label;
        const char* chartData;  // the chart's data source for the edit
        const char* typed;      // empty: a list, one entry up
        Qt::Key commit;
        const char* value;
    } cases[] = {
        {"Report date", "Monthly revenue", "2024-06-30", Qt::Key_Return, "2024-06-30"},
        {"Report date", "Monthly revenue", "2024-05-31", Qt::Key_Tab, "2024-05-31"},
        {"Year", "Regions", "", Qt::Key_Up, "2023"},
        {"Report date", "Regions", "2024-04-30", Qt::Key_Enter, "2024-04-30"},
    };
    QTreeWidget* grid = bar()->Grid();
    for (const auto& c : cases) {
        // When a case names another data source for the chart, the chart's properties are shown
        // and its source is edited first.
        if (chart->m_propDS.m_strValue != c.chartData) {
            chart->ShowProp();
            QCoreApplication::processEvents();
            edit(&chart->m_propDS, QString::fromLatin1(c.chartData));
            ASSERT_EQ(chart->m_propDS.m_strValue, c.chartData);
        }
        // The parameters are rows of the default sheet's property list.
        frame->m_pDefSheet->ShowProp();
        QCoreApplication::processEvents();
        QTreeWidgetItem* row = nullptr;
        // Found by label, as the user sees them.
        for (QTreeWidgetItemIterator it(grid); *it && !row; ++it)
            if ((*it)->text(0) == c.label)
                row = *it;
        ASSERT_NE(row, nullptr) << c.label;
        grid->setFocus();
        grid->scrollToItem(row);
        // A double-click just right of column 0, at the row's centre, opens the editor as a user
        // would.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           QPoint(grid->columnWidth(0) + 10, grid->visualItemRect(row).center().y()));
        QCoreApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr) << c.label;
        // A line editor gets the text typed over it; a list editor gets only the key, so Key_Up
        // picks the entry above.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->selectAll();
            QTest::keyClicks(line, c.typed);
        }
        QTest::keyClick(editor, c.commit);
        // Several rounds of events let the commit, the redraw and the queued rebuild all finish.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The parameter is found by name in the application's list to read the value that was
        // stored.
        const CBInfoPrm* prm = nullptr;
        for (const CBInfoPrm* p : std::as_const(theApp.m_arPrms))
            if (p->m_propName.m_strValue == c.label)
                prm = p;
        ASSERT_NE(prm, nullptr) << c.label;
        EXPECT_EQ(prm->m_propValue.m_strValue, c.value) << c.label;
        // The list was shown anew, the edited value in its row.
        ASSERT_NE(bar()->ItemOf(&prm->m_propValue), nullptr) << c.label;
        EXPECT_EQ(bar()->ItemOf(&prm->m_propValue)->text(1), c.value) << c.label;
    }
}

// A bar of its own, outside the window: its reactions reach the tabs only through the
// strip it is given, and without one they follow none.
TEST_F(PropertyBarTest, ABarOutsideTheWindowReachesTheTabsThroughItsStrip)
{
    // A tab strip that answers "no tab" and records what the bar asks: each view it is asked about
    // and how many times it is asked for the front tab.
    struct RecordingTabs : ISheetTabs {
        mutable QList<const CView*> asked;
        mutable int fronts = 0;
        int TabShowing(const CView* view) const override
        {
            asked << view;
            return -1;
        }
        CChildFrame* FrameInTab(int) const override { return nullptr; }
        int FrontTab() const override { return ++fronts, -1; }
        void BringTabForward(int) override {}
        void PutTabAt(int, int) override {}
        void CloseTab(int) override {}
    };
    openSample();
    CBInfoSheet* sheet = theApp.m_arSheets[0];
    // Tab 1's text is kept to prove later that the window's tabs never see the rename.
    const QString tabText = tabs()->tabText(1);
    // A bar of its own, with no strip set.
    CPropertyBar alone;
    const auto rename = [&](const QString& name) {
        // Each rename shows the sheet's list in this bar, commits the name through it, then lets
        // queued reactions run.
        alone.ShowProps(&sheet->m_arProps, 'S');
        alone.CommitValue(alone.ItemOf(&sheet->m_propName), name);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->m_propName.m_strValue, name);
    };
    // With no strip the rename still reaches the sheet.
    rename("Without a strip");

    RecordingTabs strip;
    alone.SetSheetTabs(&strip);
    rename("With a strip");
    // With a strip, the bar asks it once, about the sheet's view, and once for the front tab.
    EXPECT_EQ(strip.asked, QList<const CView*>{sheet->m_pView});
    EXPECT_EQ(strip.fronts, 1);
    // The window's own tabs were never touched.
    EXPECT_EQ(tabs()->tabText(1), tabText);
}
