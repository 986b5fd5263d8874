#pragma once
// The HTML layout dialog (F4): the report page, editable, in which the user moves and
// sizes the parts, edits the HTML text or takes an HTML file as the new base.
// "Save and Exit" stores the page as the report's layout ("HTMLayout" of the root
// sheet) with every sheet part reduced to an empty DIV that keeps its size; the page
// builder fills those again. The page text goes through the layout document the page
// builder uses, so the stored layout is in the form it reads.

#include <QDialog>
#include <memory>

class QLineEdit;
class QTemporaryFile;
class QWebEngineView;

class CDlgHtmlEdit : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHtmlEdit(QWidget* parent = nullptr);
    ~CDlgHtmlEdit() override;

    // Creates the HTML window and loads the page last built; false (after its box)
    // when the window cannot show it.
    bool OnInitDialog();
    // "HTML Text": the document in the text editor; its text back after "Save and Exit".
    void OnHtmlText();
    // "Base HTML File": `path`, or the file the user picks when it is empty. The page is
    // shown on the file; the layout and its folder change with "Save and Exit" only.
    void OnBaseFile(const QString& path = QString());
    // "Save and Exit".
    void accept() override;
    // Whether the page text was last built on a base file (the layout was not).
    bool BaseFileShown() const { return m_bBaseShown; }
    // Escape and the close button: a changed page is saved, left or kept open, as the
    // user answers.
    void reject() override;

    // The document as the page shows it now, without the editor's own marks.
    QString GetDocumentHTML();
    // Loads `html` into the page and waits until it is shown; false when it was not.
    bool SetDocumentHTML(const QString& html);
    // Runs `script` in the editor's own script world of the page (the page's scripts
    // do not run) and returns its result once it is there.
    QVariant RunScript(const QString& script);

    QWebEngineView* HtmlView() const { return m_pEdit; }

    QString m_strFile;

private:
    // The page last built, built now when there is none; the layout itself without sheets.
    static QString PageText();

    QWebEngineView* m_pEdit = nullptr;
    QLineEdit* m_pFileEdit = nullptr;
    std::unique_ptr<QTemporaryFile> m_pPage;
    bool m_bBaseShown = false;
    QString m_strBaseFolder;
    // The page as it was first shown, to tell whether anything changed.
    QString m_strShown;
};

// Runs the dialog; true when it ended with "Save and Exit".
bool DlgHtmlEditRun(QWidget* parent);
