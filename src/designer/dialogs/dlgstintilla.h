#pragma once
// The text editor dialog: queries (SQL or MDX) and HTML texts in a colouring editor.
// The editor gets its lexer, keyword lists and styles as raw Scintilla messages, so
// the settings read as they would for any Scintilla-compatible component.

#include <QDialog>

class CBInfoProp;
class QsciScintilla;

class CDlgStintilla : public QDialog {
    Q_OBJECT
public:
    explicit CDlgStintilla(QWidget* parent = nullptr);

    // Sets up the editor for the mode and loads `m_strText` as its save point.
    bool OnInitDialog();
    // "Save and Exit": the editor's whole text becomes `m_strText`.
    void accept() override;
    // Brace matching at the caret.
    void OnUpdateUI();

    QsciScintilla* Editor() const { return m_wndEdit; }

    QString m_strText;
    QString m_strMode = QStringLiteral("SQL");
    CBInfoProp* m_pProp = nullptr;

private:
    void SetAStyle(int style, int fore, int back = 0xFFFFFF, int size = -1, const char* face = nullptr);
    void ApplyStyles();
    static bool IsBrace(int ch);

    QsciScintilla* m_wndEdit = nullptr;
};

// The editor behind a data source's "Qry" button: the edited text after
// "Save and Exit", "" otherwise.
QString DlgScintRun(QWidget* parent, const QString& value, CBInfoProp* prop);

// The keyword lists as the editor receives them (list 0 of SQL and of HTML).
const char* SqlKeywords();
const char* HtmlKeywords();
