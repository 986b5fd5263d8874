/*
 * A colouring text editor dialog for queries and HTML texts, built on QScintilla and driven
 * through raw Scintilla messages. The caller sets m_strText, m_strMode and, optionally, m_pProp,
 * then calls OnInitDialog before exec. OnInitDialog settles the mode, loads the text with no undo
 * history, picks the lexer and keyword lists, and applies the styles. While the dialog runs, each
 * SCN_UPDATEUI notice drives the brace highlighting. On "Save and Exit", accept copies the whole
 * text back into m_strText, and DlgScintRun wraps that sequence for one call.
 */
#include "designer/dialogs/dlgstintilla.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "designer/translate.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfods.h"

namespace {
enum Control { IDOK = 1 };

using Sci = QsciScintillaBase;

// Scintilla's colour form: red in the low byte.
constexpr int rgb(int red, int green, int blue)
{
    // Packs the three channels with red lowest. For example, rgb(0, 128, 128) gives 0x808000,
    // though the same teal is written 008080 in web colour notation.
    return red | (green << 8) | (blue << 16);
}

// The palette ApplyStyles draws from. kWhite equals SetAStyle's default background of 0xFFFFFF, so
// a style given only a foreground colour gets a white background.
constexpr int kBlack = rgb(0, 0, 0);
constexpr int kWhite = rgb(255, 255, 255);
constexpr int kGreen = rgb(0, 128, 0);
constexpr int kTeal = rgb(0, 128, 128);
constexpr int kDarkBlue = rgb(0, 0, 128);
constexpr int kPurple = rgb(128, 0, 128);
constexpr int kMaroon = rgb(128, 0, 0);
constexpr int kOlive = rgb(128, 128, 0);
constexpr int kRed = rgb(255, 0, 0);
constexpr int kDarkOlive = rgb(79, 79, 0);
constexpr int kYellow = rgb(255, 255, 0);

// In OLAP mode this list replaces the SQL words as list 0 of the SQL lexer, so MDX queries are
// coloured with the SQL lexer's keyword style.
const char kOlapKeywords[] = "with on column rows axis select from where";
// Lists 1 and 2 of the HTML lexer colour the JavaScript and VBScript embedded in a page.
const char kJsKeywords[] =
    "break case catch continue default do else for function if return throw try var while";
const char kVbsKeywords[] =
    "and as byref byval case call const continue dim do each else elseif end error exit false "
    "for function global goto if in loop me new next not nothing on optional or private public "
    "redim rem resume select set sub then to true type while with boolean byte currency date "
    "double integer long object single string type variant";

// The ids of the HTML lexer's styles used below.
enum { STYLE_DEFAULT = 32, STYLE_BRACELIGHT = 34 };
}

// List 0 for the SQL lexer, as lower-case words separated by spaces.
const char* SqlKeywords()
{
    return "between top "
           "absolute action add admin after aggregate alias all allocate alter and any are "
           "array as asc assertion at authorization before begin binary bit blob boolean both "
           "breadth by call cascade cascaded case cast catalog char character check class clob "
           "close collate collation column commit completion connect connection constraint "
           "constraints constructor continue corresponding create cross cube current "
           "current_date current_path current_role current_time current_timestamp current_user "
           "cursor cycle data date day deallocate dec decimal declare default deferrable "
           "deferred delete depth deref desc describe descriptor destroy destructor "
           "deterministic dictionary diagnostics disconnect distinct domain double drop dynamic "
           "each else end end-exec equals escape every except exception exec execute external "
           "false fetch first float for foreign found from free full function general get "
           "global go goto grant group grouping having host hour identity if ignore immediate "
           "in indicator initialize initially inner inout input insert int integer intersect "
           "interval into is isolation iterate join key language large last lateral leading "
           "left less level like limit local localtime localtimestamp locator map match minute "
           "modifies modify module month names national natural nchar nclob new next no none "
           "not null numeric object of off old on only open operation option or order "
           "ordinality out outer output pad parameter parameters partial path postfix "
           "precision prefix preorder prepare preserve primary prior privileges procedure "
           "public read reads real recursive ref references referencing relative restrict "
           "result return returns revoke right role rollback rollup routine row rows savepoint "
           "schema scroll scope search second section select sequence session session_user "
           "set sets size smallint some| space specific specifictype sql sqlerror sqlexception sqlstate "
           "sqlwarning start state statement static structure system_user table temporary "
           "terminate than then time timestamp timezone_hour timezone_minute to trailing "
           "transaction translation treat trigger true under union unique unknown unnest "
           "update usage user using value values variable varying view when whenever where "
           "with without work write year zone";
}

// Tag names and attribute names share one list, because list 0 of Scintilla's HTML lexer is
// checked for both.
const char* HtmlKeywords()
{
    return "a abbr acronym address applet area b base basefont bdo big blockquote body br "
           "button caption center cite code col colgroup dd del dfn dir div dl dt em fieldset "
           "font form frame frameset h1 h2 h3 h4 h5 h6 head hr html i iframe img input ins "
           "isindex kbd label legend li link map menu meta noframes noscript object ol "
           "optgroup option p param pre q s samp script select small span strike strong style "
           "sub sup table tbody td textarea tfoot th thead title tr tt u ul var "
           "xmlns "
           "abbr accept-charset accept accesskey action align alink alt archive axis "
           "background bgcolor border cellpadding cellspacing char charoff charset checked "
           "cite class classid clear codebase codetype color cols colspan compact content "
           "coords data datafld datasrc datetime declare defer dir "
           "disabled enctype event face for frame frameborder headers height href hreflang "
           "hspace http-equiv id ismap label lang language link longdesc "
           "marginwidth marginheight maxlength media method multiple name nohref noresize "
           "noshade nowrap object onblur onchange onclick ondblclick onfocus onkeydown "
           "onkeypress onkeyup onload onmousedown onmousemove onmouseover onmouseout "
           "onmouseup onreset onselect onsubmit onunload profile prompt readonly rel rev "
           "rows rowspan rules scheme scope selected shape size span src standby start style "
           "summary tabindex target text title type usemap valign value valuetype "
           "version vlink vspace width "
           "text password checkbox radio submit reset file hidden image "
           "public !doctype xml";
}

// Only builds the widgets. The editor gets no text, lexer or styles until OnInitDialog runs.
CDlgStintilla::CDlgStintilla(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Scintilla Text"));
    resize(920, 600);
    auto* ok = new QPushButton(QStringLiteral("Save and Exit"), this);
    ok->setProperty(kControlId, IDOK);
    connect(ok, &QPushButton::clicked, this, &CDlgStintilla::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(ok);
    top->addStretch(1);
    m_wndEdit = new QsciScintilla(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_wndEdit, 1);
    // SCN_UPDATEUI arrives after caret moves and text changes, so the brace marks follow the
    // caret. Its flags argument is not used.
    connect(m_wndEdit, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { OnUpdateUI(); });
}

// Always returns true. The steps keep an order: the text goes in before the lexer is set, and the
// styles come after the lexer so its style numbers are defined when the text is coloured.
bool CDlgStintilla::OnInitDialog()
{
    TranslateDialog(this, QStringLiteral("SH"));
    setWindowIcon(QApplication::windowIcon());

    // The mode becomes "OLAP" only when m_pProp belongs to a data source whose type is "OLAP". A
    // property with no data source owner, or no property at all, leaves the mode the caller set,
    // which defaults to "SQL".
    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
        if (m_pProp && m_pProp->m_pOwner == ds) {
            if (ds->m_propType.m_strValue == QLatin1String("OLAP"))
                m_strMode = QStringLiteral("OLAP");
            break;
        }
    }
    // Any other mode keeps the title the constructor set.
    if (m_strMode == QLatin1String("SQL"))
        setWindowTitle(QStringLiteral("Scintilla Edit SQL expresion"));
    else if (m_strMode == QLatin1String("OLAP"))
        setWindowTitle(QStringLiteral("Scintilla Edit MDX expresion"));
    else if (m_strMode == QLatin1String("HTML"))
        setWindowTitle(QStringLiteral("Scintilla Edit HTML Text"));

    QsciScintilla* e = m_wndEdit;
    // Makes Scintilla read the bytes as UTF-8, the form toUtf8 gives them.
    e->setUtf8(true);
    const QByteArray text = m_strText.toUtf8();
    // Undo collection is off while the text goes in; the buffer is then emptied and a save point
    // set. This way the loaded text cannot be undone and the document starts unmodified.
    e->SendScintilla(Sci::SCI_CANCEL);
    e->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    // The length is in bytes, not characters: "é" counts as 2.
    e->SendScintilla(Sci::SCI_ADDTEXT, static_cast<unsigned long>(text.size()), text.constData());
    e->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    e->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    e->SendScintilla(Sci::SCI_SETSAVEPOINT);
    // Puts the caret at the start. SCI_ADDTEXT had left it after the inserted text.
    e->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    e->SendScintilla(Sci::SCI_REPLACESEL, 0UL, "");
    // New lines end as the loaded ones do; queries are stored with CR LF.
    const bool crlf = m_strText.contains(u'\n') ? m_strText.contains(QLatin1String("\r\n"))
                                                : m_strMode != QLatin1String("HTML");
    // Only lines typed from now on take this ending; the loaded lines keep their own. For example,
    // "a\r\nb" gives CR LF and "a\nb" gives LF. A one-line text gives CR LF for SQL and OLAP, and
    // LF for HTML.
    e->SendScintilla(Sci::SCI_SETEOLMODE, static_cast<unsigned long>(crlf ? Sci::SC_EOL_CRLF : Sci::SC_EOL_LF));

    // An unknown mode sets no lexer and no keywords. The text is then shown in the default style
    // only.
    if (m_strMode == QLatin1String("SQL")) {
        e->SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(Sci::SCLEX_SQL));
        e->SendScintilla(Sci::SCI_SETKEYWORDS, 0UL, SqlKeywords());
    } else if (m_strMode == QLatin1String("OLAP")) {
        e->SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(Sci::SCLEX_SQL));
        e->SendScintilla(Sci::SCI_SETKEYWORDS, 0UL, kOlapKeywords);
    } else if (m_strMode == QLatin1String("HTML")) {
        e->SendScintilla(Sci::SCI_SETLEXER, static_cast<unsigned long>(Sci::SCLEX_HTML));
        e->SendScintilla(Sci::SCI_SETKEYWORDS, 0UL, HtmlKeywords());
        e->SendScintilla(Sci::SCI_SETKEYWORDS, 1UL, kJsKeywords);
        e->SendScintilla(Sci::SCI_SETKEYWORDS, 2UL, kVbsKeywords);
    }
    // Must follow SCI_SETLEXER. The style numbers set below belong to the lexer chosen here.
    ApplyStyles();
    // Autocompletion lists, when shown, are split at line feeds (character 10) instead of the
    // default space.
    e->SendScintilla(Sci::SCI_AUTOCSETSEPARATOR, 10UL);
    // Scintilla reports a dwell once the mouse has rested for 1000 ms.
    e->SendScintilla(Sci::SCI_SETMOUSEDWELLTIME, 1000UL);
    // Styles the whole document, from 0 to the end (-1), before it is first painted.
    e->SendScintilla(Sci::SCI_COLOURISE, 0L, -1L);
    e->setFocus();
    return true;
}

// The foreground and background are always set. A size below 1 or a null face leaves the style's
// current size or font unchanged. Colours use the rgb() form above.
void CDlgStintilla::SetAStyle(int style, int fore, int back, int size, const char* face)
{
    const auto s = static_cast<unsigned long>(style);
    m_wndEdit->SendScintilla(Sci::SCI_STYLESETFORE, s, static_cast<long>(fore));
    m_wndEdit->SendScintilla(Sci::SCI_STYLESETBACK, s, static_cast<long>(back));
    if (size >= 1)
        m_wndEdit->SendScintilla(Sci::SCI_STYLESETSIZE, s, static_cast<long>(size));
    if (face)
        m_wndEdit->SendScintilla(Sci::SCI_STYLESETFONT, s, face);
}

// STYLE_DEFAULT is set first, and SCI_STYLECLEARALL copies it into every style. All styles thus
// start as black Verdana 10 on white. Anything set before the clear-all would be lost, so the
// per-style settings come after it.
void CDlgStintilla::ApplyStyles()
{
    SetAStyle(STYLE_DEFAULT, kBlack, kWhite, 10, "Verdana");
    m_wndEdit->SendScintilla(Sci::SCI_STYLECLEARALL);
    // Styles 5, 10 and 34 are bold in every mode; 34 is the brace highlight.
    for (unsigned long bold : {5UL, 10UL, 34UL})
        m_wndEdit->SendScintilla(Sci::SCI_STYLESETBOLD, bold, 1L);
    SetAStyle(STYLE_BRACELIGHT, kDarkBlue, kWhite);

    // The style numbers of the SQL lexer, used for both SQL and OLAP. The early return keeps the
    // HTML numbering below from being applied to them.
    if (m_strMode != QLatin1String("HTML")) {
        SetAStyle(0, kBlack);
        // The SQL lexer's comment styles, all shown in green.
        for (int comment : {1, 2, 3, 15, 17, 18})
            SetAStyle(comment, kGreen);
        SetAStyle(4, kTeal);
        SetAStyle(5, kDarkBlue);
        SetAStyle(6, kPurple);
        SetAStyle(7, kPurple);
        SetAStyle(9, kMaroon);
        SetAStyle(10, kOlive);
        SetAStyle(11, kBlack);
        SetAStyle(23, kOlive);
        return;
    }
    // In HTML mode the plain text style switches to Times New Roman 10. The cleared styles keep
    // Verdana.
    SetAStyle(0, kBlack, kWhite, 10, "Times New Roman");
    SetAStyle(1, kDarkBlue);
    SetAStyle(2, kRed);
    SetAStyle(3, kDarkBlue);
    SetAStyle(4, kRed);
    SetAStyle(5, kPurple);
    SetAStyle(6, kGreen);
    SetAStyle(7, kGreen);
    SetAStyle(8, kPurple);
    SetAStyle(9, kOlive);
    SetAStyle(10, kPurple);
    for (int style : {11, 12, 13, 14})
        SetAStyle(style, kDarkBlue);
    // Styles 15 and 16 stand out as dark olive on a yellow background.
    SetAStyle(15, kDarkOlive, kYellow);
    SetAStyle(16, kDarkOlive, kYellow);
    // Styles 71 to 76 fall in the range the HTML lexer gives to embedded VBScript.
    SetAStyle(71, kBlack);
    SetAStyle(72, kGreen);
    SetAStyle(73, kTeal);
    SetAStyle(74, kDarkBlue);
    SetAStyle(75, kPurple);
    SetAStyle(76, kBlack);
}

// The text is read after QDialog::accept, while the editor still exists. exec only returns once
// control is back in its event loop.
void CDlgStintilla::accept()
{
    QDialog::accept();
    const long length = m_wndEdit->SendScintilla(Sci::SCI_GETLENGTH);
    // GETLENGTH counts bytes. GETTEXT writes at most length+1 bytes, the last of them a NUL. For
    // example, "é" gives length 2 in a 3-byte buffer, and fromUtf8 reads only the first 2 bytes.
    QByteArray buffer(length + 1, '\0');
    m_wndEdit->SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(length + 1), buffer.data());
    m_strText = QString::fromUtf8(buffer.constData(), length);
}

// Only round, square and curly brackets count; angle brackets and quotes do not.
bool CDlgStintilla::IsBrace(int ch)
{
    return ch == '[' || ch == ']' || ch == '(' || ch == ')' || ch == '{' || ch == '}';
}

// The character before the caret is checked first, then the one after it. A brace found there is
// lit together with its partner; one without a partner is lit as bad. With no brace, both
// positions are -1, which clears any earlier marks. At the start of the text, or in an empty text,
// the method returns without touching the marks.
void CDlgStintilla::OnUpdateUI()
{
    QsciScintilla* e = m_wndEdit;
    const long pos = e->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long len = e->SendScintilla(Sci::SCI_GETLENGTH);
    if (pos < 1 || len < 1)
        return;
    // Masking to 0xFF turns the char Scintilla returns into a value from 0 to 255, so IsBrace
    // compares plain byte values.
    auto charAt = [e](long at) {
        return int(e->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(at)) & 0xFF);
    };
    long brace = -1;
    // The position step must be exactly one byte. This keeps a byte inside a multi-byte UTF-8
    // character from being taken as a brace. For example, with the caret at 5 just after "(", the
    // brace is at 4.
    if (e->SendScintilla(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(pos)) == pos - 1 &&
        IsBrace(charAt(pos - 1)))
        brace = pos - 1;
    else if (pos < len &&
             e->SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(pos)) == pos + 1 &&
             IsBrace(charAt(pos)))
        brace = pos;
    const long opposite =
        brace >= 0 ? e->SendScintilla(Sci::SCI_BRACEMATCH, static_cast<unsigned long>(brace), 0L) : -1;
    if (brace >= 0 && opposite == -1) {
        // A brace with no partner gets the bad-brace style, and any highlighted indentation guide
        // is switched off.
        e->SendScintilla(Sci::SCI_BRACEBADLIGHT, static_cast<unsigned long>(brace));
        e->SendScintilla(Sci::SCI_SETHIGHLIGHTGUIDE, 0UL);
    } else {
        e->SendScintilla(Sci::SCI_BRACEHIGHLIGHT, brace, opposite);
    }
}

// Returns an empty string both after a cancel and after saving an empty text. The caller cannot
// tell these two cases apart. The mode stays "SQL" unless prop belongs to an OLAP data source.
QString DlgScintRun(QWidget* parent, const QString& value, CBInfoProp* prop)
{
    CDlgStintilla dialog(parent);
    dialog.m_strText = value;
    dialog.m_pProp = prop;
    if (!dialog.OnInitDialog())
        return QString();
    return dialog.exec() == QDialog::Accepted ? dialog.m_strText : QString();
}
