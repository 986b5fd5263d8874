/*
 * Builds and runs the designer's main window: the menus, toolbar and status bar, the property and
 * explorer docks on the right, and the tabs, where tab 0 holds the report page and later tabs hold
 * sheets. Every menu and toolbar entry is an m_commands action carrying its command id. Each
 * trigger goes through Run, which dispatches to the frame and then calls UpdateCommands.
 * UpdateCommands also runs every 300 ms and before a menu opens. Dragging tabs rewrites
 * theApp.m_arSheets into the tabs' order, and closing asks once to save before the document and
 * its views are freed.
 */
#include "designer/mainwnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "designer/childframe.h"
#include "designer/databar.h"
#include "designer/dialogs/aboutdlg.h"
#include "designer/drawnicons.h"
#include "designer/explorerbar.h"
#include "designer/gridwidget.h"
#include "designer/helpfile.h"
#include "designer/olap/memberpicker.h"
#include "designer/propertybar.h"
#include "designer/translate.h"
#include "designer/zorvekview.h"
#include "model/app/runnotes.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/app/appfolders.h"

namespace {
enum Text {
    TEXT_DELETE_SHEET = 1029,
    TEXT_PROPERTY = 1300,
    TEXT_EXPLORER = 1301,
    TEXT_HTML = 1310,
    TEXT_DELETE = 1325,
};

// Not the maker's pages of any other program: where this program's documentation lives.
const char* const kSiteEnglish = "https://zorvek18.example.org/";
const char* const kSiteRussian = "https://zorvek18.example.org/ru/";

// Command ids without an icon of their own get an empty icon; the preview icon comes from the
// desktop theme when the theme has one.
QIcon commandIcon(int id, const QStyle* style)
{
    switch (id) {
    case ID_FILE_OPEN: return style->standardIcon(QStyle::SP_DialogOpenButton);
    case ID_FILE_SAVE: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case ID_NEW_SHEET: return style->standardIcon(QStyle::SP_FileIcon);
    case ID_COPY_SHEET: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case ID_PRINT: return PrintIcon();
    case ID_PRINT_PREVIEW:
        return QIcon::fromTheme("document-print-preview",
                                style->standardIcon(QStyle::SP_FileDialogContentsView));
    case ID_HTML_REBUILD: return RebuildIcon();
    case ID_HTML_REFRESH: return RefreshIcon();
    case ID_HTML_EDIT: return EditHtmlIcon();
    case ID_VIEW_PROPBAR: return style->standardIcon(QStyle::SP_FileDialogListView);
    case ID_VIEW_EXPLBAR: return style->standardIcon(QStyle::SP_DirIcon);
    case ID_APP_ABOUT: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return {};
    }
}

// These commands show a check mark: the four bar toggles and the three report-page commands, whose
// checks UpdateCommands sets.
bool isToggle(int id)
{
    return id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUSBAR || id == ID_VIEW_PROPBAR ||
           id == ID_VIEW_EXPLBAR || id == ID_HTML_REBUILD || id == ID_HTML_REFRESH ||
           id == ID_HTML_EDIT;
}
}

// The order matters. Actions get their icons before menus and toolbar reuse them. CreateTabs needs
// the property bar made by CreateBars. TranslateMenu runs only after CreateMenus has recorded the
// untranslated texts that Retitle restores.
CMainWnd::CMainWnd(CMainFrame* frame) : m_pFrame(frame), m_commands(this)
{
    setWindowTitle(QStringLiteral("Zorvek18"));
    setWindowIcon(ProgramIcon());
    setObjectName(QStringLiteral("MainFrame"));
    for (QAction* action : m_commands.Actions()) {
        const int id = action->data().toInt();
        action->setIcon(commandIcon(id, style()));
        action->setCheckable(isToggle(id));
        // Commands without a menu item still answer their keys.
        addAction(action);
    }
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateBars();
    CreateTabs();
    ConnectCommands();
    TranslateMenu(menuBar(), QStringLiteral("M"));
    connect(&m_idle, &QTimer::timeout, this, &CMainWnd::UpdateCommands);
    // Every 300 ms the toggle checks, the data bar and the title are brought up to date, catching
    // changes made outside Run.
    m_idle.start(300);
    UpdateCommands();
}

CMainWnd::~CMainWnd()
{
    // Bar states are saved while the docks still exist, and the tabs close while the window is
    // still whole.
    SaveBarStates();
    m_idle.stop();
    CloseAllTabs();
}

void CMainWnd::CreateMenus()
{
    const QList<TopMenu>& menus = TopMenus();
    for (int i = 0; i < menus.size(); ++i) {
        QMenu* menu = menuBar()->addMenu(menus[i].title);
        // Original titles and item texts are stored under keys such as M0 and M0-3 (menu 0, item
        // 3) so that Retitle can restore them; separators use up a position but store no text.
        m_mapMenuText.insert(QStringLiteral("M%1").arg(i), menus[i].title);
        for (int j = 0; j < menus[i].items.size(); ++j) {
            const int id = menus[i].items[j];
            if (id == ID_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            QAction* action = m_commands.Action(id);
            menu->addAction(action);
            m_mapMenuText.insert(QStringLiteral("M%1-%2").arg(i).arg(j), action->text());
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainWnd::UpdateCommands);
    }
}

void CMainWnd::CreateToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("&Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(24, 24));
    for (int id : ToolBarButtons()) {
        if (id == ID_SEPARATOR) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_commands.Action(id);
        m_toolBar->addAction(action);
        // Only buttons listed by HasButtonText show their text beside the icon.
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action)))
            button->setToolButtonStyle(HasButtonText(id) ? Qt::ToolButtonTextBesideIcon
                                                         : Qt::ToolButtonIconOnly);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainWnd::CreateStatusBar()
{
    // The CAP, NUM and SCRL indicators are added disabled, and nothing here enables them.
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator), statusBar());
        label->setEnabled(false);
        statusBar()->addPermanentWidget(label);
    }
    // Whenever a temporary message ends or is cleared, the bar shows Ready again instead of
    // staying blank.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->showMessage(QStringLiteral("Ready"));
    });
    statusBar()->showMessage(QStringLiteral("Ready"));
    theApp.m_pStatusBar = statusBar();
}

void CMainWnd::CreateBars()
{
    m_wndPropBar = new CPropertyBar;
    // Member lists drop down their tree below the value cell.
    CPropertyBar::RegisterCustomItem(KIND_MEMBERS, [](CPropertyBar* bar, CBInfoProp* prop,
                                                      const QRect& cell) {
        // A member-list property's m_dwData holds its dimension item; a property without one opens
        // no drop-down.
        auto* item = reinterpret_cast<CMDXDimItem*>(prop->m_dwData);
        QWidget* grid = bar->Grid()->viewport();
        // The cell arrives in global coordinates and is mapped into the grid viewport. Each chosen
        // change goes back through OnGridItemChanged, as an edit in the grid would.
        if (item)
            ShowMemberDropDown(item, grid, QRect(grid->mapFromGlobal(cell.topLeft()), cell.size()),
                               [bar](CBInfoProp* changed) { bar->OnGridItemChanged(nullptr, changed); });
    });
    m_propDock = new QDockWidget(LTxt(TEXT_PROPERTY), this);
    m_propDock->setObjectName(QStringLiteral("PropBar"));
    m_propDock->setWidget(m_wndPropBar);
    m_wndExplBar = new CExplorerBar;
    m_explDock = new QDockWidget(LTxt(TEXT_EXPLORER), this);
    m_explDock->setObjectName(QStringLiteral("ExplBar"));
    m_explDock->setWidget(m_wndExplBar);
    addDockWidget(Qt::RightDockWidgetArea, m_propDock);
    // The explorer dock is stacked below the property dock, and the two together get 340 pixels of
    // width.
    splitDockWidget(m_propDock, m_explDock, Qt::Vertical);
    resizeDocks({m_propDock}, {340}, Qt::Horizontal);
}

void CMainWnd::CreateTabs()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    m_tabs->setMovable(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    // The tab bar's mouse events are filtered: a right click is handled here in place of the
    // default, and a left release shows the tab's object.
    m_tabs->tabBar()->installEventFilter(this);
    connect(m_tabs->tabBar(), &QTabBar::tabMoved, this, &CMainWnd::OnTabMoved);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &CMainWnd::CloseSheetTab);
    // The message bar of an inert document sits above the tabs.
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_dataBar = new CDataBar(centre);
    column->addWidget(m_dataBar);
    column->addWidget(m_tabs, 1);
    setCentralWidget(centre);
    // The strip wraps m_tabs and is handed to the property bar, so m_wndPropBar must already
    // exist.
    m_tabStrip = std::make_unique<CSheetTabStrip>(m_tabs);
    m_wndPropBar->SetSheetTabs(m_tabStrip.get());
}

void CMainWnd::ConnectCommands()
{
    for (QAction* action : m_commands.Actions()) {
        const int id = action->data().toInt();
        // The id is captured by value, so each action runs its own command through Run.
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    }
}

void CMainWnd::AddTab(CChildFrame* frame)
{
    const int tab = m_tabs->addTab(frame, frame->m_doc.m_strTabText);
    m_tabs->setTabToolTip(tab, frame->m_doc.m_strTabExtra);
    // The report page cannot be closed.
    if (tab == 0)
        m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
}

CZorvekView* CMainWnd::ReportView() const
{
    // The report view is found by its type rather than assumed to be at tab 0; the result is null
    // when no tab holds one.
    for (int tab = 0; tab < m_tabs->count(); ++tab)
        if (auto* view = qobject_cast<CZorvekView*>(FrameAt(tab)->ViewWidget()))
            return view;
    return nullptr;
}

void CMainWnd::CloseAllTabs()
{
    // Tabs are removed from the last backwards, so the indexes of the tabs still left never shift
    // during the loop.
    while (m_tabs->count() > 0)
        RemoveTab(m_tabs->count() - 1);
}

void CMainWnd::CloseSheetTab(int tab)
{
    const CChildFrame* frame = FrameAt(tab);
    if (!frame || !frame->View())
        return;
    const qsizetype index = theApp.m_arSheets.indexOf(frame->Sheet());
    // Closes only a tab whose sheet is still in theApp.m_arSheets and still shows this very view.
    // Stale tabs and tabs without a view are left alone.
    if (index < 0 || frame->Sheet()->m_pView != frame->View())
        return;
    // A name still being typed is the sheet's name in the question.
    m_wndPropBar->CommitOpenEditor();
    CBInfoSheet* sheet = theApp.m_arSheets.at(index);
    const QString question =
        LTxt(TEXT_DELETE_SHEET) + QStringLiteral("?\n") + sheet->m_propName.m_strValue;
    // No is the default button, so pressing Enter keeps the sheet.
    if (QMessageBox::question(this, LTxt(TEXT_DELETE), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    // The view goes first: it must never outlive, or read, a freed sheet.
    RemoveTab(tab);
    DeleteSheet(sheet);
}

// The tab's sheet (or the report page) becomes the current object: its rows, its node.
void CMainWnd::OnTabClicked(int tab)
{
    // Tab 0 stands for the frame's default sheet; a tab without a sheet changes nothing.
    CBInfoSheet* sheet = tab == 0 ? m_pFrame->m_pDefSheet : SheetOfTab(tab);
    if (!sheet)
        return;
    sheet->ShowProp();
    // Because ShowProp already filled the property bar, the explorer node is only marked.
    m_wndExplBar->SelectQuietly(sheet);
}

void CMainWnd::OnTabRightClicked(int tab)
{
    if (tab == 0) {
        // On the report page, the 'P' rows are shown with no object. On a sheet tab, the tab
        // becomes current and its data source is shown, if it has one.
        Ui().ShowProps(nullptr, 'P');
    } else if (CBInfoSheet* sheet = SheetOfTab(tab)) {
        m_tabs->setCurrentIndex(tab);
        if (CBInfoDS* ds = sheet->GetDS())
            ds->ShowProp();
    }
}

bool CMainWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabs->tabBar()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            const int tab = m_tabs->tabBar()->tabAt(mouse->position().toPoint());
            if (tab >= 0)
                OnTabRightClicked(tab);
            // The right press is always consumed, even outside any tab, so the tab bar never
            // handles it itself.
            return true;
        }
        // The left release still reaches the tab bar, and OnTabClicked runs on a later event-loop
        // turn, after the tab bar has switched tabs.
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            const int tab = m_tabs->tabBar()->tabAt(mouse->position().toPoint());
            if (tab >= 0)
                QTimer::singleShot(0, this, [this, tab] { OnTabClicked(tab); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Tab k >= 1 shows sheet k - 1: after a drag, however far, the sheet array takes the
// tabs' order. Nothing goes in front of the report page.
void CMainWnd::OnTabMoved()
{
    // moveTab below raises tabMoved again, and m_bReorderingTabs makes those nested calls return
    // at once.
    if (m_bReorderingTabs)
        return;
    m_bReorderingTabs = true;
    // Any report-page tab that was dragged away is sent back to position 0.
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        if (qobject_cast<CZorvekView*>(FrameAt(tab)->ViewWidget()))
            m_tabs->tabBar()->moveTab(tab, 0);
    m_bReorderingTabs = false;

    QList<CBInfoSheet*> order;
    // Each sheet is taken once, in tab order. For example, tabs showing C then A over sheets [A,
    // B, C] give [C, A], and then B is appended to make [C, A, B].
    for (int tab = 0; tab < m_tabs->count(); ++tab) {
        CBInfoSheet* sheet = FrameAt(tab)->Sheet();
        if (sheet && theApp.m_arSheets.contains(sheet) && !order.contains(sheet))
            order << sheet;
    }
    // Sheets without a tab keep their places at the end.
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (!order.contains(sheet))
            order << sheet;
    // A drag that leaves the order unchanged publishes nothing.
    if (order != theApp.m_arSheets) {
        theApp.m_arSheets = order;
        // The tab the user dragged is the current one; it stays the current object.
        const int current = m_tabs->currentIndex();
        const CBInfoSheet* shown = current == 0 ? m_pFrame->m_pDefSheet : SheetOfTab(current);
        Ui().StructureChanged({StructureChange::Moved, shown});
    }
}

void CMainWnd::Run(int id)
{
    // The commands that read data ask first on an inert document.
    const bool reads = id == ID_HTML_REBUILD || id == ID_HTML_REFRESH || id == ID_RUN_ACTS || id == ID_SEND_MAIL;
    // A refusal skips the command but still refreshes the checks, so the check mark a click
    // flipped on a report-page command is set back.
    if (reads && !AskToEnableData(this)) {
        UpdateCommands();
        return;
    }
    switch (id) {
    case ID_FILE_NEW_ZVK: m_pFrame->OnFileNew(); break;
    case ID_FILE_OPEN: m_pFrame->OnFileOpen(); break;
    case ID_NEW_SHEET: m_pFrame->NewSheet(); break;
    case ID_COPY_SHEET: m_pFrame->CreateCopySheet(); break;
    case ID_FILE_SAVE: m_pFrame->Save(); break;
    case ID_FILE_SAVE_AS: m_pFrame->SaveAs(); break;
    case ID_PRINT: PrintActive(false); break;
    case ID_PRINT_PREVIEW: PrintActive(true); break;
    // The page setup edits m_printer, which the later print and preview dialogs are given.
    case ID_PRINT_SETUP: QPageSetupDialog(&m_printer, this).exec(); break;
    case ID_RUN_ACTS:
        RunWithOneBox([this] { return m_pFrame->DoActs(); }, QStringLiteral("Distributions"));
        break;
    case ID_APP_EXIT: close(); break;
    case ID_HTML_REBUILD: m_pFrame->HTMLRebuild(); break;
    case ID_HTML_REFRESH: m_pFrame->HTMLRefresh(); break;
    case ID_HTML_EDIT: m_pFrame->DlgHtmlEdit(); break;
    case ID_VIEW_EXPLBAR: ToggleBar(m_explDock); break;
    case ID_VIEW_PROPBAR: ToggleBar(m_propDock); break;
    case ID_VIEW_TOOLBAR: ToggleBar(m_toolBar); break;
    case ID_VIEW_STATUSBAR: ToggleBar(statusBar()); break;
    case ID_APP_HELP: OnAppHelp(); break;
    case ID_APP_SITE: OnAppSite(); break;
    case ID_APP_ABOUT: OnAppAbout(); break;
    case ID_SEND_MAIL: m_pFrame->OnFileSendMail(); break;
    default: break;  // Ctrl+E and the keys no one handles
    }
    // After every command, the checks, the data bar and the title are brought up to date.
    UpdateCommands();
}

void CMainWnd::ToggleBar(QWidget* bar)
{
    // Shows a hidden bar or hides a shown one; a null bar is ignored.
    if (bar)
        bar->setVisible(bar->isHidden());
}

void CMainWnd::UpdateCommands()
{
    const std::pair<int, QWidget*> bars[] = {{ID_VIEW_TOOLBAR, m_toolBar},
                                              {ID_VIEW_STATUSBAR, statusBar()},
                                              {ID_VIEW_PROPBAR, m_propDock},
                                              {ID_VIEW_EXPLBAR, m_explDock}};
    // Each toggle's check follows whether its bar is really visible, so bars closed by their own
    // buttons are reflected too.
    for (const auto& [id, bar] : bars)
        m_commands.Action(id)->setChecked(bar && !bar->isHidden());
    // The three report-page commands appear checked only while the frame has no default sheet.
    for (int id : {ID_HTML_REBUILD, ID_HTML_REFRESH, ID_HTML_EDIT})
        m_commands.Action(id)->setChecked(!m_pFrame->m_pDefSheet);
    m_dataBar->Follow();
    const QString name = QFileInfo(theApp.m_strDocPath).fileName();
    // A document with no path shows only the program name; otherwise the file name comes before
    // it.
    setWindowTitle(name.isEmpty() ? QStringLiteral("Zorvek18") : name + QStringLiteral(" - Zorvek18"));
}

void CMainWnd::Retitle()
{
    // Titles and items are first restored by position to the texts recorded in CreateMenus, so
    // translation always starts from the originals. A position with no recorded text keeps the
    // text it has.
    const QList<QAction*> tops = menuBar()->actions();
    for (int i = 0; i < tops.size(); ++i) {
        tops[i]->setText(m_mapMenuText.value(QStringLiteral("M%1").arg(i), tops[i]->text()));
        if (!tops[i]->menu())
            continue;
        const QList<QAction*> items = tops[i]->menu()->actions();
        for (int j = 0; j < items.size(); ++j) {
            const QString key = QStringLiteral("M%1-%2").arg(i).arg(j);
            if (!items[j]->isSeparator() && m_mapMenuText.contains(key))
                items[j]->setText(m_mapMenuText.value(key));
        }
    }
    // Only a three-letter language other than ENG is translated again; English keeps the restored
    // texts.
    if (theApp.m_strLang.size() == 3 && theApp.m_strLang != QLatin1String("ENG"))
        TranslateMenu(menuBar(), QStringLiteral("M"));
    m_commands.Retitle();
    m_propDock->setWindowTitle(LTxt(TEXT_PROPERTY));
    m_explDock->setWindowTitle(LTxt(TEXT_EXPLORER));
    if (m_tabs->count() > 0)
        m_tabs->setTabText(0, LTxt(TEXT_HTML));
    // The explorer tree is rebuilt with its nodes collapsed, so its node texts are made anew.
    m_wndExplBar->Fill(false);
}

void CMainWnd::PrintActive(bool preview)
{
    // Prints the current tab's view: the report and grid views print themselves, and any other
    // widget is rendered as it looks on screen.
    const CChildFrame* frame = FrameAt(m_tabs->currentIndex());
    QWidget* widget = frame ? frame->ViewWidget() : nullptr;
    if (!widget)
        return;
    auto print = [widget](QPrinter* printer) {
        if (auto* report = qobject_cast<CZorvekView*>(widget)) {
            report->PrintTo(printer);
        } else if (auto* grid = qobject_cast<CGridWidget*>(widget)) {
            grid->Print(printer);
        } else {
            // A plug-in's view prints what it shows, fitted to the page.
            QPainter painter(printer);
            const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
            // One scale for both axes keeps the widget's proportions. For example, an 800 by 600
            // widget on a 4000 by 6000 page scales by min(5, 10) = 5; qMax guards against a zero
            // size.
            const double scale = qMin(page.width() / qMax(1, widget->width()),
                                      page.height() / qMax(1, widget->height()));
            painter.scale(scale, scale);
            widget->render(&painter);
        }
    };
    if (preview) {
        QPrintPreviewDialog dialog(&m_printer, this);
        // The preview calls the same print lambda whenever it needs its pages drawn.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, print);
        dialog.exec();
    } else {
        QPrintDialog dialog(&m_printer, this);
        if (dialog.exec() == QDialog::Accepted)
            print(&m_printer);
    }
}

void CMainWnd::closeEvent(QCloseEvent* event)
{
    // m_bClosing makes any later close event skip the question and the teardown that were already
    // done.
    if (!m_bClosing) {
        // Cancel, or a save that failed or was given no file: the document stays open.
        if (!m_pFrame->QuerySave()) {
            event->ignore();
            return;
        }
        m_bClosing = true;
        // Answered: the document is freed, after its views, without a second question.
        m_pFrame->m_bModified = 0;
        m_pFrame->ClearDS();
        CloseAllTabs();
    }
    event->accept();
    // Accepting also ends the application's event loop.
    QApplication::quit();
}

// Written for the record, as before; nothing reads them back.
void CMainWnd::SaveBarStates()
{
    // The window layout and each dock's geometry are written under fixed keys.
    auto settings = OpenSettings();
    settings->setValue(QStringLiteral("BarState"), saveState());
    settings->setValue(QStringLiteral("PropBarState"), m_propDock->saveGeometry());
    settings->setValue(QStringLiteral("ExplBarState"), m_explDock->saveGeometry());
}

void CMainWnd::OnAppHelp()
{
    const QString help = HelpFilePath();
    // An existing help file is opened with the desktop's handler for its type.
    if (QFileInfo::exists(help)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
        return;
    }
    // No help file ships: never silent, and the README says what the designer does.
    QString text = QStringLiteral("Cannot find help file ") + help + QStringLiteral(" !");
    // When a README is found, it is opened as well and its path is added to the message.
    if (const QUrl readme = DesignerReadme(); !readme.isEmpty()) {
        QDesktopServices::openUrl(readme);
        text += QStringLiteral("\nThe designer is described in ") + readme.toLocalFile() +
                QStringLiteral(" (\"The designer window\").");
    }
    Ui().MessageBox(text);
}

void CMainWnd::OnAppSite()
{
    // RUS opens the Russian pages; every other language, ENG included, opens the English ones.
    const bool russian = theApp.m_strLang == QLatin1String("RUS");
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(russian ? kSiteRussian : kSiteEnglish)));
}

void CMainWnd::OnAppAbout()
{
    CAboutDlg(this).exec();
}
