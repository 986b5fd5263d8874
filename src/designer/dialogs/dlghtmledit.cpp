#include "designer/dialogs/dlghtmledit.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "designer/dialogs/dlgstintilla.h"
#include "designer/dialogs/htmlfiletext.h"
#include "designer/dialogs/layoutscript.h"
#include "designer/translate.h"
#include "model/app/uiservices.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/objects/binfosheet.h"
#include "output/htmledit.h"

namespace {
enum Control { IDOK = 1, IDC_FILE = 1045, IDC_BASE_FILE = 1046, IDC_HTML_TEXT = 1047 };

// As long as the page builder's own wait for a document: 1000 steps of 10 ms.
constexpr int kWaitMs = 10000;

CBInfoProp* rootProp(const char* key)
{
    CBInfoSheet* root = g_pMainFrame ? g_pMainFrame->m_pDefSheet : nullptr;
    return root ? root->GetPropByName(QString::fromLatin1(key)) : nullptr;
}
}

CDlgHtmlEdit::CDlgHtmlEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("HTML Document"));
    resize(1100, 700);
    m_pFileEdit = new QLineEdit(this);
    m_pFileEdit->setReadOnly(true);
    m_pFileEdit->setProperty(kControlId, IDC_FILE);
    auto* baseFile = new QPushButton(QStringLiteral("Base HTML File"), this);
    baseFile->setProperty(kControlId, IDC_BASE_FILE);
    auto* htmlText = new QPushButton(QStringLiteral("HTML Text"), this);
    htmlText->setProperty(kControlId, IDC_HTML_TEXT);
    auto* ok = new QPushButton(QStringLiteral("Save and Exit"), this);
    ok->setProperty(kControlId, IDOK);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pFileEdit, 1);
    top->addWidget(baseFile);
    top->addWidget(htmlText);
    top->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    connect(baseFile, &QPushButton::clicked, this, [this] { OnBaseFile(); });
    connect(htmlText, &QPushButton::clicked, this, &CDlgHtmlEdit::OnHtmlText);
    connect(ok, &QPushButton::clicked, this, &CDlgHtmlEdit::accept);
    // The page takes the keys it is given: Escape must still reach the dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CDlgHtmlEdit::reject);
}

CDlgHtmlEdit::~CDlgHtmlEdit()
{
    // The page goes before the file it shows.
    delete m_pEdit;
}

bool CDlgHtmlEdit::OnInitDialog()
{
    TranslateDialog(this, QStringLiteral("HE"));
    setWindowIcon(QApplication::windowIcon());
    m_pEdit = new QWebEngineView(this);
    m_pEdit->setObjectName(QStringLiteral("DHtmlEditor"));
    m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineScript script;
    script.setName(QStringLiteral("ZorvekLayoutEditor"));
    script.setSourceCode(QString::fromUtf8(LayoutEditScript()));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The page's own scripts stay off, as in a design view: a layout, perhaps from a
    // base file of unknown origin, must not run with access to local files, nor
    // rewrite itself into what is saved. Ours runs in a world of its own.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    m_pEdit->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    script.setRunsOnSubFrames(false);
    m_pEdit->page()->scripts().insert(script);
    layout()->addWidget(m_pEdit);
    if (!SetDocumentHTML(PageText())) {
        Ui().MessageBox(QStringLiteral("Error creating CHtmlEditor"), UiServices::Ok, UiServices::Error);
        return false;
    }
    m_strShown = GetDocumentHTML();
    return true;
}

QString CDlgHtmlEdit::PageText()
{
    if (!g_pMainFrame)
        return QString();
    // A step that writes the page file empties the text; saving a blank page then
    // would wipe the layout.
    if (g_pMainFrame->m_strHTML.isEmpty())
        g_pMainFrame->UpdateHTML();
    if (!g_pMainFrame->m_strHTML.isEmpty())
        return g_pMainFrame->m_strHTML;
    const CBInfoProp* layout = rootProp("HTMLayout");
    return layout ? layout->m_strValue : QString();
}

bool CDlgHtmlEdit::SetDocumentHTML(const QString& html)
{
    // Written beside the report page, so its pictures' relative names still find them;
    // the byte-order mark wins over whatever code page the text declares.
    auto page = std::make_unique<QTemporaryFile>(theApp.m_strHtmlDir + QStringLiteral("ZorvekLayoutXXXXXX.htm"));
    {
        // The work folder is written only between the runs that share it.
        const WorkFolderScope lock(theApp.m_strDataDir);
        if (!lock.Refused().isEmpty()) {
            Ui().MessageBox(lock.Refused(), UiServices::Ok, UiServices::Error);
            return false;
        }
        if (!page->open() || page->write("\xEF\xBB\xBF") != 3 || page->write(html.toUtf8()) < 0 || !page->flush())
            return false;
    }
    QEventLoop loop;
    bool finished = false;
    bool loaded = false;
    // The loop is the context: a load that ends after the wait reaches no one.
    connect(m_pEdit, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        finished = true;
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    m_pEdit->load(QUrl::fromLocalFile(page->fileName()));
    if (!finished)
        loop.exec();
    m_pPage = std::move(page);
    return finished && loaded;
}

QVariant CDlgHtmlEdit::RunScript(const QString& script)
{
    // The page may answer after the wait gave up: the answer then finds no loop.
    struct Answer {
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    bool finished = false;
    m_pEdit->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer, &finished](const QVariant& value) {
        answer->value = value;
        if (answer->loop) {
            finished = true;
            answer->loop->quit();
        }
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec();
    answer->loop = nullptr;
    return answer->value;
}

QString CDlgHtmlEdit::GetDocumentHTML()
{
    return RunScript(QStringLiteral("window.zvk ? zvk.html() : null")).toString();
}

void CDlgHtmlEdit::OnHtmlText()
{
    CDlgStintilla editor(this);
    editor.m_strMode = QStringLiteral("HTML");
    editor.m_strText = GetDocumentHTML();
    if (editor.OnInitDialog() && editor.exec() == QDialog::Accepted)
        SetDocumentHTML(editor.m_strText);
}

void CDlgHtmlEdit::OnBaseFile(const QString& chosen)
{
    const QString path = chosen.isEmpty()
                             ? QFileDialog::getOpenFileName(this, QString(), m_strFile,
                                                            QStringLiteral("HTML Files (*.htm);;All Files (*)"))
                             : chosen;
    if (path.isEmpty())
        return;
    m_strFile = path;
    m_pFileEdit->setText(path);

    QFile file(path);
    // A file that cannot be opened leaves the layout as it was.
    if (!file.open(QIODevice::ReadOnly)) {
        Ui().MessageBox(QStringLiteral("Error read file ") + path + QStringLiteral(" !"), UiServices::Ok,
                        UiServices::Error);
        return;
    }
    QByteArray bytes;
    for (;;) {
        const QByteArray block = file.read(10000);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                Ui().MessageBox(QStringLiteral("Error read file ") + path + QStringLiteral(" !"),
                                UiServices::Ok, UiServices::Error);
            break;
        }
        bytes += block;
    }
    // The page is built on the file as the layout, then the layout is put back: only
    // "Save and Exit" stores it.
    CBInfoProp* folder = rootProp("HTMLPath");
    CBInfoProp* layout = rootProp("HTMLayout");
    const QString before[] = {folder ? folder->m_strValue : QString(), layout ? layout->m_strValue : QString()};
    m_strBaseFolder = path.left(path.lastIndexOf(u'/') + 1);
    if (folder)
        folder->m_strValue = m_strBaseFolder;
    if (layout)
        layout->m_strValue = HtmlFileText(bytes);
    g_pMainFrame->UpdateHTML();
    if (folder)
        folder->m_strValue = before[0];
    if (layout)
        layout->m_strValue = before[1];
    m_bBaseShown = true;
    SetDocumentHTML(g_pMainFrame->m_strHTML);
}

void CDlgHtmlEdit::accept()
{
    const QVariant page = RunScript(QStringLiteral("window.zvk ? zvk.html() : null"));
    if (page.isNull()) {
        Ui().MessageBox(QStringLiteral("The HTML layout could not be read from the editor; it was not saved."),
                        UiServices::Ok, UiServices::Error);
        return;
    }
    CHTMLEdit document;
    document.SetDocumentHTML(page.toString());
    for (int i = 0; i < theApp.m_arSheets.size(); ++i)
        document.PlaceHTML(QStringLiteral("ZorvekSheet%1").arg(i), std::nullopt);
    QString html = document.GetDocumentHTML();
    html.remove(QStringLiteral("<META content=\"MSHTML 6.00.2900.2180\" name=GENERATOR>"));
    if (CBInfoProp* layout = rootProp("HTMLayout")) {
        layout->m_strValue = html;
        g_pMainFrame->m_bModified = 1;
    }
    if (CBInfoProp* folder = rootProp("HTMLPath"); folder && m_bBaseShown)
        folder->m_strValue = m_strBaseFolder;
    QDialog::accept();
}

void CDlgHtmlEdit::reject()
{
    if (m_pEdit && GetDocumentHTML() != m_strShown) {
        switch (Ui().MessageBox(QStringLiteral("The HTML layout was changed. Save it?"), UiServices::YesNoCancel,
                                UiServices::Question, UiServices::AnswerCancel)) {
        case UiServices::AnswerYes: accept(); return;
        case UiServices::AnswerNo: break;
        default: return;
        }
    }
    QDialog::reject();
}

bool DlgHtmlEditRun(QWidget* parent)
{
    CDlgHtmlEdit dialog(parent);
    if (!dialog.OnInitDialog())
        return false;
    const bool saved = dialog.exec() == QDialog::Accepted;
    // A question asked on the way out may leave the window manager with nothing active:
    // the keys go to the window that opened the editor.
    if (parent)
        parent->window()->activateWindow();
    // The page text showed a base file that was not taken.
    if (!saved && dialog.BaseFileShown() && g_pMainFrame)
        g_pMainFrame->UpdateHTML();
    return saved;
}
