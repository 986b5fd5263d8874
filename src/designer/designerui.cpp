/*
 * Implements the program's UI services over the main window. Boxes, status text, the property and
 * explorer bars, file dialogs, tabs and data-tree docks are forwarded to CMainWnd or to the dock
 * helpers. Each view enters its tab wrapped in a CChildFrame that owns it. RemoveViewTab releases
 * the view first so the caller keeps it, while CloseView leaves the view with its frame.
 * StatusText, SetStatusPaneText and Pause keep the window painted while blocking work runs.
 */
#include "designer/designerui.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "designer/childframe.h"
#include "designer/dialogs/dlgds.h"
#include "designer/dialogs/dlghtmledit.h"
#include "designer/dialogs/dlgstintilla.h"
#include "designer/dlggrid.h"
#include "designer/explorerbar.h"
#include "designer/gridsheetview.h"
#include "designer/mainwnd.h"
#include "designer/olap/datatreedock.h"
#include "designer/propertybar.h"
#include "designer/zorvekview.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "output/windowservices.h"

namespace {
// Language text id of the report tab's caption, read through LTxt.
enum Text { TEXT_HTML = 1310 };

// A window manager cuts a caption wider than the box less its own buttons; a short
// message makes a narrow box.
void keepCaptionWhole(QMessageBox* box)
{
    // A fixed allowance for the window manager's own title-bar buttons, added to the caption's
    // width in the bold title-bar font.
    constexpr int kFrameButtons = 140;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kFrameButtons;
    // The spacer takes a new bottom row across every column, so the box is at least caption plus
    // buttons wide. A box whose layout is not a grid is left as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}
}

UiServices::Answer DesignerUi::MessageBox(const QString& text, Buttons buttons, Icon icon,
                                          Answer byDefault)
{
    return CaptionedBox(text, QStringLiteral("Zorvek18"), buttons, icon, byDefault);
}

UiServices::Answer DesignerUi::CaptionedBox(const QString& text, const QString& caption,
                                            Buttons buttons, Icon icon, Answer byDefault)
{
    // icons and asButton are indexed by the Icon and Answer values, so their order must follow
    // those enums' order.
    static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                              QMessageBox::Critical, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    QMessageBox::StandardButtons shown;
    switch (buttons) {
    case Ok: shown = QMessageBox::Ok; break;
    case OkCancel: shown = QMessageBox::Ok | QMessageBox::Cancel; break;
    case YesNo: shown = QMessageBox::Yes | QMessageBox::No; break;
    case YesNoCancel: shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    static const QMessageBox::StandardButton asButton[] = {QMessageBox::Ok, QMessageBox::Cancel,
                                                           QMessageBox::Yes, QMessageBox::No};
    QMessageBox box(icons[icon], caption, text, shown, m_pWnd);
    box.setDefaultButton(asButton[byDefault]);
    keepCaptionWhole(&box);
    // Ok, Yes and No map to their answers; every other result, closing the box included, becomes
    // AnswerCancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}

void DesignerUi::StatusText(const QString& text)
{
    m_pWnd->statusBar()->showMessage(text);
    // Seen at once, also when the caller blocks next (a connection, a wait for the folder).
    m_pWnd->statusBar()->repaint();
}

void DesignerUi::Pause(int ms)
{
    // The window paints and its status text shows; what the user types or clicks waits
    // until the run goes on, so nothing starts inside the waiting command.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DesignerUi::WaitCursor(bool busy)
{
    // Calls must pair: each true pushes an override cursor and each false pops one.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void DesignerUi::ShowProps(PropList* props, char mode)
{
    // A data source shows its own tree bar again after this; left as it is, its bar
    // does not flicker under the user's menu.
    const CDStreeBar* own = nullptr;
    // Only in mode 'D' is the data source whose property list is being shown found; its tree bar
    // is passed as the one not to hide. In any other mode own stays null.
    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs))
        if (mode == 'D' && &ds->m_arProps == props)
            own = ds->m_pTreeBar;
    HideDataTreeDocks(m_pWnd, own);
    // Only mode 'C' records the list as the shown column; every other mode clears it.
    m_pWnd->NoteShownColumn(mode == 'C' ? props : nullptr);
    // Mode 'P' always shows the program options, whatever list was passed.
    m_pWnd->PropBar()->ShowProps(mode == 'P' ? &theApp.m_arOptions : props, mode);
    m_pWnd->ExplBar()->FollowShown(props, mode);
}

void DesignerUi::SetExplorerItemText(void* treeItem, const QString& text)
{
    m_pWnd->ExplBar()->SetItemText(treeItem, text);
}

PropList* DesignerUi::ShownProps() const
{
    return m_pWnd->PropBar()->ShownProps();
}

CBInfoSheet* DesignerUi::SheetOfView(void* view) const
{
    // Null when the view has no tab.
    const int tab = m_pWnd->TabOfView(static_cast<CView*>(view));
    return tab < 0 ? nullptr : m_pWnd->FrameAt(tab)->Sheet();
}

void DesignerUi::FillExplorer(bool expandAll)
{
    m_pWnd->ExplBar()->Fill(expandAll);
}

QString DesignerUi::GetOpenDocumentPath()
{
    return QFileDialog::getOpenFileName(m_pWnd, QString(), theApp.m_strDocPath,
                                        QStringLiteral("Zorvek18 (*.zvk)"));
}

QString DesignerUi::GetSaveDocumentPath()
{
    // The caption is the short name of the Save As prompt, "Save As".
    QFileDialog dialog(m_pWnd, ShortName(FindCommand(ID_FILE_SAVE_AS)->prompt), theApp.m_strDocPath,
                       QStringLiteral("Zorvek18 (*.zvk)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a type gets the document's, and the question before
    // replacing a file asks about that name.
    dialog.setDefaultSuffix(QStringLiteral("zvk"));
    // An empty string means the user cancelled.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void DesignerUi::CloseAllDocuments()
{
    m_pWnd->CloseAllTabs();
}

void DesignerUi::OpenReportView()
{
    auto* view = new CZorvekView;
    auto* frame = new CChildFrame(view);
    // The report tab shows the main frame's default sheet when there is one. That sheet is pointed
    // at the new view, which the frame's destructor later clears.
    frame->m_doc.m_pSheet = g_pMainFrame ? g_pMainFrame->m_pDefSheet : nullptr;
    frame->m_doc.m_strTabText = LTxt(TEXT_HTML);
    if (frame->m_doc.m_pSheet)
        frame->m_doc.m_pSheet->m_pView = view;
    m_pWnd->AddTab(frame);
}

CZorvekDoc* DesignerUi::OpenGridView(CBInfoSheet* sheet)
{
    auto* view = new CGridSheetView(sheet);
    auto* frame = new CChildFrame(view);
    frame->m_doc.m_pSheet = sheet;
    frame->m_doc.m_strTabText = ViewTabText(sheet->m_propName.m_strValue);
    m_pWnd->AddTab(frame);
    // Initialised only after AddTab, once the view has its tab.
    view->OnInitialUpdate();
    // The document lives inside the frame and goes with its tab.
    return &frame->m_doc;
}

int DesignerUi::CurrentTab()
{
    return m_pWnd->Tabs()->currentIndex();
}

void DesignerUi::SetCurrentTab(int index)
{
    m_pWnd->Tabs()->setCurrentIndex(index);
}

void DesignerUi::RepaintFrame()
{
    m_pWnd->update();
}

void DesignerUi::CreateDataTreeBar(CDStreeBar* bar)
{
    CreateDataTreeDock(m_pWnd, bar);
}

void DesignerUi::ShowDataTreeBar(CDStreeBar* bar)
{
    ShowDataTreeDock(m_pWnd, bar);
}

void DesignerUi::DataTreeChanged(CDStreeBar* bar)
{
    SyncDataTreeDock(m_pWnd, bar);
}

void DesignerUi::DestroyTreeBar(CDStreeBar* bar)
{
    DestroyDataTreeDock(m_pWnd, bar);
}

void DesignerUi::RefreshHTML()
{
    if (CZorvekView* view = m_pWnd->ReportView())
        view->RefreshHTML();
}

void DesignerUi::AddViewTab(CView* view, const QString& tabText, const QString& tipText)
{
    auto* frame = new CChildFrame(view);
    frame->m_doc.m_strTabText = tabText;
    frame->m_doc.m_strTabExtra = tipText;
    m_pWnd->AddTab(frame);
}

void DesignerUi::ActivateViewTab(CView* view)
{
    const int tab = m_pWnd->TabOfView(view);
    if (tab >= 0)
        m_pWnd->Tabs()->setCurrentIndex(tab);
}

void DesignerUi::RemoveViewTab(CView* view)
{
    const int tab = m_pWnd->TabOfView(view);
    if (tab < 0)
        return;
    // Released before removal: the frame no longer owns the view, so removing the tab leaves it
    // alive for the caller.
    m_pWnd->FrameAt(tab)->ReleaseView();
    m_pWnd->RemoveTab(tab);
}

void DesignerUi::CloseView(CView* view)
{
    const int tab = m_pWnd->TabOfView(view);
    // The frame keeps ownership here, so the view goes with its frame and sheets pointing at it
    // are cleared.
    if (tab >= 0)
        m_pWnd->RemoveTab(tab);
}

CView* DesignerUi::ActiveView()
{
    // A null frame, as when no tab is current, gives a null view.
    const CChildFrame* frame = m_pWnd->FrameAt(m_pWnd->Tabs()->currentIndex());
    return frame ? frame->View() : nullptr;
}

void DesignerUi::SetStatusPaneText(int pane, const QString& text)
{
    QStatusBar* bar = m_pWnd->statusBar();
    // Pane 0 is the status message. Pane n is the nth QLabel directly under the status bar, so
    // pane 2 sets labels[1]. A pane beyond the last label changes nothing.
    if (pane == 0) {
        bar->showMessage(text);
    } else {
        const QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (pane - 1 < labels.size())
            labels[pane - 1]->setText(text);
    }
    // Repainted at once, as in StatusText, so the text shows even while the caller blocks.
    bar->repaint();
}

void DesignerUi::SetTabText(int tab, const QString& text)
{
    m_pWnd->Tabs()->setTabText(tab, text);
}

void DesignerUi::MoveTab(int from, int to)
{
    m_pWnd->Tabs()->tabBar()->moveTab(from, to);
}

QString DesignerUi::GridDialog(const QString& value, CBInfoProp* prop)
{
    return DlgGridRun(m_pWnd, value, prop);
}

// The property is not passed on; the dialog works from the value alone.
QString DesignerUi::ConnectionDialog(const QString& value, CBInfoProp*)
{
    return DlgDSRun(m_pWnd, value);
}

QString DesignerUi::TextEditorDialog(const QString& value, CBInfoProp* prop)
{
    return DlgScintRun(m_pWnd, value, prop);
}

bool DesignerUi::HtmlLayoutDialog()
{
    return DlgHtmlEditRun(m_pWnd);
}

void DesignerUi::StructureChanged(const StructureChange& change)
{
    m_pWnd->OnStructureChanged(change);
}

void DesignerUi::Retitle()
{
    m_pWnd->Retitle();
    // The window first, then the data-tree docks, which are separate from the window's own bars.
    RetitleDataTreeDocks(m_pWnd);
}
