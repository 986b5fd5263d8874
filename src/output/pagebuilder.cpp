// The report page: a table per visible parameter, a part per visible sheet and the
// grid sheets' style rules, appended to a plain page or placed into the user's HTML
// layout at the elements whose ids name them.

#include <QFile>
#include <QHash>
#include <algorithm>
#include <memory>
#include <optional>

#include "model/app/bautils.h"
#include "model/app/doctrust.h"
#include "model/app/datafailures.h"
#include "model/app/stepfailures.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/document/textcodec.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/worklock.h"
#include "model/objects/view.h"
#include "model/app/zorvekapp.h"
#include "model/expr/substitution.h"
#include "output/fileidentity.h"
#include "output/gridbase.h"
#include "model/objects/binfoact.h"
#include "output/gridview.h"
#include "output/htmledit.h"
#include "model/app/repplugin.h"

namespace {

// The generator marker of pages that the old editable document wrote; plug-ins and
// stored pages may still carry it. Our document writes none.
const QString kGenerator = QStringLiteral("<META content=\"MSHTML 6.00.2900.2180\" name=GENERATOR>");

bool IsVisible(const CBInfoProp& bVis)
{
    return bVis.m_nValue != 0;
}

// The plug-in that renders a sheet: the owner of its view type, else of its data
// source's type.
IRepPlugIn* SheetPlugIn(const CBInfoSheet* sheet, const CBInfoDS* ds)
{
    int owner = OwnerPlugIn(sheet->m_propView);
    if (owner < 0 && ds)
        owner = OwnerPlugIn(ds->m_propType);
    return owner >= 0 ? theApp.m_arPlugIns.at(owner) : nullptr;
}

// Appends the table of a grid sheet: the KPI form for a "KPI" data source, nothing for
// other views or data-source types. `out` is a text or an encoded page; `position` the
// sheet's place in the document when known.
template <typename Out, typename... File>
void AppendGridTable(const CBInfoSheet* sheet, const CBInfoDS* ds, Out* out, qsizetype position = -1,
                     File*... file)
{
    auto* grid = dynamic_cast<CGridView*>(sheet->m_pView);
    if (!grid)
        return;
    const QString& type = ds->m_propType.m_strValue;
    if (type == QLatin1String("SQL") || type == QLatin1String("OLAP"))
        grid->MakeHTML(out, false, position, file...);
    else if (type == QLatin1String("KPI"))
        grid->MakeHTML(out, true, position, file...);
}

// The values of a grid sheet's rules that the layout's rules of the same selectors
// take, so the layout keeps its own rules and only these values follow the grid.
void CollectGridStyles(QList<CHtmlEditor::StyleRuleValue>& values, const QString& rules, qsizetype sheet)
{
    static const struct {
        const char* prefix;
        int property;
    } kCopied[] = {
        {"background-color:", CHtmlEditor::BackgroundColor},
        {"text-decoration:", CHtmlEditor::TextDecoration},
        {"font:", CHtmlEditor::Font},
        {"border-style:", CHtmlEditor::BorderStyle},
        {"border-width:", CHtmlEditor::BorderWidth},
        {"FILTER:", CHtmlEditor::Filter},
    };
    for (const char* name : {".sh", ".sgo", ".sge"}) {
        const QString selector = QLatin1String(name) + QString::number(sheet);
        const qsizetype at = rules.indexOf(selector);
        if (at < 0)
            continue;
        // The body starts after " {" and ends before the next "}".
        const qsizetype begin = at + selector.size() + 2;
        const qsizetype end = rules.indexOf(u'}', begin);
        const QString body = rules.mid(begin, end < 0 ? -1 : end - begin);
        for (const auto& copied : kCopied) {
            if (const std::optional<QString> value = StyleRuleValueAfter(body, QLatin1String(copied.prefix)))
                values.append({selector, copied.property, *value});
        }
    }
}

// The rules of every grid sheet, invisible ones too; with a layout, their values are
// also copied into the layout's rules of the same selectors, all in one edit.
QString GridStyles(CHTMLEdit* layout)
{
    QString styles;
    std::optional<CHtmlEditor::cHtmlStyleSheet> styleSheet;
    QList<CHtmlEditor::StyleRuleValue> values;
    for (qsizetype i = 0; i < theApp.m_arSheets.size(); ++i) {
        const CBInfoSheet* sheet = theApp.m_arSheets.at(i);
        const auto* grid = dynamic_cast<const CGridView*>(sheet->m_pView);
        if (sheet->m_propView.m_strValue != QLatin1String("GRID") || !grid)
            continue;
        const QString rules = grid->MakeCSS(int(i));
        if (layout) {
            if (!styleSheet)
                styleSheet = layout->GetStyleSheet();
            if (!styleSheet->IsEmpty())
                CollectGridStyles(values, rules, i);
        }
        styles += rules;
    }
    if (styleSheet)
        styleSheet->SetOrAddRuleProperties(values);
    return styles;
}

// What a plain page starts with, up to its body.
QString PageHead(const QString& styles)
{
    QString head = QStringLiteral("<HTML><HEAD>"
                                  "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                  "CHARSET=windows-1251\">\n");
    if (!styles.isEmpty())
        head += QStringLiteral("<STYLE>") + styles + QStringLiteral("</STYLE>\n");
    return head + QStringLiteral("</HEAD><BODY>\n");
}

// Where the parts of the page go: appended to the encoded page, or placed into the
// layout document. A part the layout has no place for goes to the end of the page: it
// is read after the page's text, which is the layout's own text until a part is placed.
class PagePlacer {
public:
    PagePlacer(QByteArray& page, const QString& layoutText, CHTMLEdit* layout)
        : m_page(page), m_layoutText(layoutText), m_pLayout(layout)
    {
    }

    void Place(const QString& id, const QString& fragment)
    {
        if (!m_pLayout) {
            AppendCp1251(fragment, &m_page);
            return;
        }
        if (m_pLayout->PlaceHTML(id, fragment) == 0) {
            if (m_placed) {
                m_pLayout->AppendToPage(fragment);
            } else {
                m_pLayout->ReadPageWithPart(m_layoutText, fragment);
            }
        }
        m_placed = true;
    }
    bool Placed() const { return m_placed; }

private:
    QByteArray& m_page;
    const QString& m_layoutText;
    CHTMLEdit* m_pLayout;
    bool m_placed = false;
};

// The windows-1251 bytes of a UTF-8 page, decoded a piece at a time: no copy of the
// whole page in UTF-16. Pieces end before a lead byte, so none splits a character.
QByteArray Cp1251OfUtf8(const QByteArray& utf8)
{
    constexpr qsizetype kPiece = 1 << 20;
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype at = 0; at < utf8.size();) {
        qsizetype end = std::min(at + kPiece, utf8.size());
        while (end < utf8.size() && (uchar(utf8.at(end)) & 0xC0) == 0x80)
            ++end;
        AppendCp1251(QString::fromUtf8(utf8.constData() + at, end - at), &out);
        at = end;
    }
    return out;
}

// What a built page depends on: the objects, every property of them, the grids as
// they are loaded and the substituted captions. Null for a page that depends on more
// (plug-ins, picture files), which is always built anew.
struct PageInputs {
    QList<QString> texts;
    QList<quint64> numbers;
    bool operator==(const PageInputs&) const = default;
};

std::optional<PageInputs> InputsOfPage(const CBInfoAct& act, const QList<const CBInfoDS*>& sources)
{
    if (OwnerPlugIn(act.m_propType) >= 0)
        return std::nullopt;
    PageInputs inputs;
    const auto pointer = [&inputs](const void* p) { inputs.numbers.append(quintptr(p)); };
    const auto props = [&inputs](const PropList& list) {
        for (const CBInfoProp* prop : list) {
            inputs.texts << prop->m_strName << prop->m_strValue << prop->m_strDefault;
            inputs.numbers << quint64(qint64(prop->m_nValue)) << prop->m_dwCombo;
        }
    };
    inputs.texts << theApp.m_strAppDir << theApp.m_strHtmlDir;
    if (g_pMainFrame->m_pDefSheet)
        props(g_pMainFrame->m_pDefSheet->m_arProps);
    for (const CBInfoPrm* prm : theApp.m_arPrms) {
        pointer(prm);
        props(prm->m_arProps);
    }
    for (const CBInfoDS* ds : theApp.m_arDSs) {
        pointer(ds);
        props(ds->m_arProps);
    }
    for (qsizetype i = 0; i < theApp.m_arSheets.size(); ++i) {
        const CBInfoSheet* sheet = theApp.m_arSheets.at(i);
        if (SheetPlugIn(sheet, sources.at(i)))
            return std::nullopt;
        // A page over a failed read is built anew: every build tells the failure, and a
        // step's page differs from the window's.
        if (sources.at(i) && DataSourceReadFailed(sources.at(i)->m_propName.m_strValue))
            return std::nullopt;
        pointer(sheet);
        pointer(sheet->m_pView);
        props(sheet->m_arProps);
        for (const CBInfoGCols* column : sheet->m_arGCols) {
            if (!GetPropS(QStringLiteral("SPF"), &column->m_arProps).isEmpty())
                return std::nullopt;
            pointer(column);
            inputs.texts << column->m_strColID;
            props(column->m_arProps);
        }
        if (const auto* view = dynamic_cast<const CGridView*>(sheet->m_pView)) {
            pointer(view->m_pGridCtrl);
            inputs.numbers << (view->m_pGridCtrl ? view->m_pGridCtrl->Stamp() : 0);
        }
        // A caption may hold a date marker.
        if (const QString title = GetPropS(QStringLiteral("Title"), &sheet->m_arProps); !title.isEmpty())
            inputs.texts << DSetParam(title);
    }
    return inputs;
}

// The last page built for a type beginning with "HTM". The page is built when a
// document is read and again by its page step: the step takes this one while nothing
// it depends on has changed. A page written in pieces is held as its file instead of
// its text.
struct BuiltPage {
    PageInputs inputs;
    QByteArray text;
    QString path;
    FileIdentity file;
    std::shared_ptr<const PageText::File> held;
};

BuiltPage& LastPage()
{
    static BuiltPage page;
    return page;
}

// What is reported while a page is built stays with the page, for the steps that send
// it later; the step that is running gets it as well.
class PageFailureScope {
public:
    explicit PageFailureScope(QStringList& kept) : m_kept(kept) {}
    ~PageFailureScope() { m_kept = m_page.Failures(); }

private:
    QStringList& m_kept;
    StepFailureScope m_page;
};

} // namespace

int CBInfoAct::DoExport()
{
    if (theApp.m_arSheets.isEmpty())
        return 0;
    WaitCursorScope wait;
    // The page and its pictures are written between runs, never over a run's own.
    const WorkFolderScope lock(theApp.m_strDataDir);
    if (!lock.Refused().isEmpty())
        return 0;
    // Each grid finds its data source again by name.
    const DataSourceIndexScope dataSourceIndex;
    CMainFrame& frame = *g_pMainFrame;
    // The page as its file holds it; a layout's page is text until it is whole.
    frame.m_strHTML.clear();
    QByteArray& page = frame.m_strHTML.Bytes();
    const PageFailureScope failures(frame.m_lstPageFailures);
    QString layoutText;
    const QString type = m_propType.m_strValue;
    const bool htmType = type.startsWith(QLatin1String("HTM"));
    const QString path = theApp.m_strHtmlDir + QStringLiteral("Zorvek.htm");

    // Each sheet's data source, for what is decided before any plug-in runs.
    QList<const CBInfoDS*> sources;
    sources.reserve(theApp.m_arSheets.size());
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        sources.append(sheet->GetDS());

    std::optional<PageInputs> inputs;
    if (htmType) {
        BuiltPage& last = LastPage();
        inputs = InputsOfPage(*this, sources);
        const bool sameInputs = inputs && last.path == path && last.inputs == *inputs;
        // A page held as its file is current while the file is.
        if (sameInputs && last.held && FileIdentity::Of(path) == last.file) {
            frame.m_strHTML.SetFile(last.held);
            if (type == QLatin1String("HTMFile"))
                frame.m_strHTML.clear();
            return 1;
        }
        if (sameInputs && !last.held) {
            page = last.text;
            bool written = true;
            if (!(FileIdentity::Of(path) == last.file)) {
                written = BAWriteFileBytes(path, page);
                last.file = FileIdentity::Of(path);
            }
            if (type == QLatin1String("HTMFile"))
                page.clear();
            return written ? 1 : 0;
        }
        // Not two pages in memory at once.
        last = BuiltPage();
    }

    // The editable document that a layout is filled in. Loading is synchronous, so it
    // keeps nothing between builds and every build has its own.
    std::optional<CHTMLEdit> document;
    CHTMLEdit* layout = nullptr;
    const CBInfoProp* layoutProp =
        frame.m_pDefSheet ? frame.m_pDefSheet->GetPropByName(QStringLiteral("HTMLayout")) : nullptr;
    if (layoutProp && !layoutProp->m_strValue.isEmpty()) {
        layout = &document.emplace();
        layoutText = layoutProp->m_strValue;
        layout->SetDocumentHTML(layoutText);
        layout->WaitComplete();
    }
    PagePlacer placer(page, layoutText, layout);
    bool onlyGrids = !layout;
    const int actPlugIn = OwnerPlugIn(m_propType);

    // A plain page gets its head before its tables, where nothing can change the style
    // rules in between (no plug-in runs): framing a built page would move all of it.
    QString styles;
    bool framed = false;
    bool plugInSheets = false;
    for (qsizetype i = 0; i < theApp.m_arSheets.size(); ++i) {
        const CBInfoSheet* sheet = theApp.m_arSheets.at(i);
        plugInSheets = plugInSheets || (IsVisible(sheet->m_propVisible) && SheetPlugIn(sheet, sources.at(i)));
    }
    // A framed page goes to its file as it is made: a large one is never whole in memory.
    std::optional<BAPieceFile> pieces;
    if (!layout && htmType && actPlugIn < 0 && !plugInSheets) {
        styles = GridStyles(nullptr);
        if (!styles.isEmpty()) {
            page = EncodeCp1251(PageHead(styles));
            framed = true;
            pieces.emplace(path);
        }
    }
    // Taken out before the page goes to its file, and so only once.
    bool generatorRemoved = false;

    // Ids number objects by their place in the whole array, invisible ones counted.
    for (qsizetype i = 0; i < theApp.m_arPrms.size(); ++i) {
        const CBInfoPrm* prm = theApp.m_arPrms.at(i);
        if (!IsVisible(prm->m_propVisible))
            continue;
        QString fragment;
        prm->MakeHTML(&fragment);
        placer.Place(QStringLiteral("ZorvekParam%1").arg(i), fragment);
        onlyGrids = false;
    }

    bool plugInRan = false;
    for (qsizetype i = 0; i < theApp.m_arSheets.size(); ++i) {
        CBInfoSheet* sheet = theApp.m_arSheets.at(i);
        if (!IsVisible(sheet->m_propVisible))
            continue;
        const QString id = QStringLiteral("ZorvekSheet%1").arg(i);
        QString fragment;
        // A plug-in that ran may have changed the data sources.
        const CBInfoDS* ds = plugInRan ? sheet->GetDS() : sources.at(i);
        if (ds && DataSourceReadFailed(ds->m_propName.m_strValue)) {
            // A step publishes no rows of a failed read, as a batch run whose read failed
            // has none to show; the window's own page shows what the sheet kept.
            const QString failure =
                QStringLiteral("the data source <%1> of sheet <%2> failed")
                    .arg(CapQuoted(ds->m_propName.m_strValue), CapQuoted(sheet->m_propName.m_strValue));
            if (m_pParent) {
                ReportStepFailure(failure + QStringLiteral(", the page shows none of its rows"));
                if (layout)
                    placer.Place(id, QString());
                continue;
            }
            ReportStepFailure(failure);
        }
        if (IRepPlugIn* plugIn = SheetPlugIn(sheet, ds)) {
            plugInRan = true;
            const int result = plugIn->ExportSheet(sheet, this, &fragment);
            if (result == 0)
                return 0;
            if (result == 1) {
                placer.Place(id, fragment);
                onlyGrids = false;
                continue;
            }
        }
        if (actPlugIn >= 0) {
            plugInRan = true;
            theApp.m_arPlugIns.at(actPlugIn)->RunAction(type, nullptr);
            continue;
        }
        if (htmType && sheet->m_pView) {
            if (!ds)
                continue;
            // A plain page takes the table straight: no copy of a large table.
            if (layout) {
                AppendGridTable(sheet, ds, &fragment, i);
                placer.Place(id, fragment);
            } else if (pieces) {
                // Only the parameters before the tables can hold the marker.
                if (!onlyGrids && !generatorRemoved) {
                    page.replace(kGenerator.toLatin1(), QByteArray());
                    generatorRemoved = true;
                }
                AppendGridTable(sheet, ds, &page, i, &*pieces);
            } else {
                AppendGridTable(sheet, ds, &page, i);
            }
        }
    }

    // Grid tables cannot hold the marker or a "Content-Type" text (their texts are
    // escaped): a page of grid tables alone is not searched. Both are ASCII, the same
    // in the encoded page.
    // A part the layout document could not read is not on the page: the step did not do
    // its work.
    bool partLost = false;
    const auto reportLostPart = [&] {
        if (layout && layout->PartLost() && !partLost) {
            partLost = true;
            ReportStepFailure(QStringLiteral("a part of the page could not be read, the page lacks it"));
        }
    };
    if (layout) {
        // The layout's own text while nothing was placed.
        if (!htmType && placer.Placed()) {
            QByteArray text = layout->GetDocumentUtf8();
            reportLostPart();
            text.replace(kGenerator.toUtf8(), QByteArray());
            page = Cp1251OfUtf8(text);
        } else if (!htmType) {
            page = EncodeCp1251(QString(layoutText).remove(kGenerator));
        }
    } else if (!onlyGrids && !generatorRemoved) {
        page.replace(kGenerator.toLatin1(), QByteArray());
    }
    if (!htmType)
        return 1;

    if (layout) {
        GridStyles(layout);
        const QByteArray text = layout->GetDocumentUtf8();
        reportLostPart();
        // The tree goes before the page is encoded: not both beside the text.
        document.reset();
        layout = nullptr;
        page = Cp1251OfUtf8(text);
    } else if (framed) {
        page.append("</BODY></HTML>");
    } else if (styles = GridStyles(nullptr);
               !styles.isEmpty() || onlyGrids || !page.contains("\"Content-Type\"")) {
        page.insert(0, EncodeCp1251(PageHead(styles)));
        page.append("</BODY></HTML>");
    }

    int kept = -1;
    const bool written = pieces ? pieces->Finish(&page, &kept) : BAWriteFileBytes(path, page);
    std::shared_ptr<const PageText::File> held;
    if (kept >= 0) {
        held = std::make_shared<const PageText::File>(kept);
        frame.m_strHTML.SetFile(held);
    }
    if (inputs && written && !partLost)
        LastPage() = {*std::move(inputs), page, path, FileIdentity::Of(path), held};
    if (type == QLatin1String("HTMFile"))
        frame.m_strHTML.clear();
    return written ? 1 : 0;
}

void CMainFrame::UpdateHTML()
{
    // No type entry is selected, so no plug-in owns this one.
    CBInfoAct act(1);
    act.m_propType.m_strValue = QStringLiteral("HTML");
    act.DoExport();
}

void CMainFrame::HTMLRefresh()
{
    Ui().SetCurrentTab(0);
    if (m_pDefSheet)
        m_pDefSheet->ShowProp();
    UpdateHTML();
    Ui().RefreshHTML();
}

void CMainFrame::HTMLRebuild()
{
    // A data source whose query fails keeps its sheets' old grids, and the user is told
    // so, as a batch run tells its log. A plug-in's data source has no query of ours:
    // its plug-in opens it, and its sheets re-run it.
    // An inert document reads nothing, and so nothing of it fails: the page is built
    // from what it shows.
    if (!DataReadsAllowed()) {
        HTMLRefresh();
        return;
    }
    QStringList failed;
    for (CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
        const bool plugIn = OwnerPlugIn(ds->m_propType) >= 0;
        if (!(plugIn ? ds->OpenConnectDS(false) : ds->OpenRSDS())) {
            // A failed reconnect left no connection: the query had nowhere to run.
            if (!plugIn && !ds->m_pDB)
                ReportDataSourceFailure(ds->m_propName.m_strValue, QStringLiteral("not connected"));
            failed << CapQuoted(ds->m_propName.m_strValue);
            continue;
        }
        for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
            if (sheet->m_pView && sheet->GetDS() == ds)
                sheet->m_pView->Reload();
        }
    }
    HTMLRefresh();
    // A rebuild that read everything leaves no earlier connection or failure text.
    if (failed.isEmpty()) {
        Ui().StatusText(QString());
        return;
    }
    const QString text = QStringLiteral("Data sources failed: ") + failed.join(QStringLiteral(", "));
    BASaveLog(text, __FILE__, __LINE__);
    Ui().StatusText(text);
}

void CMainFrame::DlgHtmlEdit()
{
    if (Ui().HtmlLayoutDialog())
        HTMLRefresh();
}

void CMainFrame::DoExportDS(CBInfoSheet* sheet)
{
    if (const CBInfoDS* ds = sheet ? sheet->GetDS() : nullptr)
        AppendGridTable(sheet, ds, &m_strHTML.Bytes());
}
