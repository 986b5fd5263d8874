#include "output/sendexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <glob.h>

#include "model/app/bautils.h"
#include "model/app/regularfile.h"
#include "model/app/programmodule.h"
#include "model/app/runnotes.h"
#include "model/app/stepfailures.h"
#include "model/props/binfoprop.h"
#include "model/document/mainframe.h"
#include "model/expr/substitution.h"
#include "model/app/uiservices.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"
#include "model/objects/binfoact.h"
#include "output/ftpupload.h"
#include "output/htmledit.h"
#include "output/mailer.h"

namespace {
const QString kPageName = QStringLiteral("Zorvek.htm");
// Mail servers refuse an empty sender; this one says where the mail came from.
const QString kPlaceholderFrom = QStringLiteral("Zorvek18@localhost");
constexpr int kDoneListShown = 1000;

QString withoutLineBreaks(QString text)
{
    return text.remove(u'\r').remove(u'\n');
}

QString absolute(const QString& path)
{
    return path.startsWith(u'/') ? path : theApp.m_strHtmlDir + path;
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Every match of the pattern that is not a folder, sorted.
QStringList findFiles(const QString& pattern)
{
    QStringList found;
    glob_t matches{};
    if (glob(QFile::encodeName(pattern).constData(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            const QString path = QFile::decodeName(matches.gl_pathv[i]);
            if (!QFileInfo(path).isDir())
                found << path;
        }
    }
    globfree(&matches);
    return found;
}

// Only the system's own exports may be deleted after mailing: files directly in the
// HTML work folder or the temporary folder.
bool isOwnExport(const QString& path)
{
    const QString folder = QFileInfo(path).canonicalPath();
    for (const QString& own : {theApp.m_strHtmlDir, theApp.m_strTempDir})
        if (!own.isEmpty() && !folder.isEmpty() && folder == QFileInfo(own).canonicalFilePath())
            return true;
    return false;
}

// Loads the page and hands every picture reference to `newRef`, the "src" of each IMG
// element in document order, then the "background" of each TD element; a non-empty
// answer replaces the reference. The page is read back only when something changed.
// False when the page cannot be loaded.
bool rewritePictureRefs(QString& page, const std::function<QString(const QString&)>& newRef)
{
    CHTMLEdit editor;
    if (!editor.SetDocumentHTML(page) || !editor.WaitComplete())
        return false;
    bool changed = false;
    for (const auto& [tag, attribute] : {std::pair{"IMG", "src"}, std::pair{"TD", "background"}}) {
        QList<CHtmlEditor::cHtmlElement> elements;
        editor.GetTagElements(QString::fromLatin1(tag), elements);
        for (CHtmlEditor::cHtmlElement& element : elements) {
            const QString answer = newRef(element.GetAttribute(QString::fromLatin1(attribute)));
            if (!answer.isEmpty()) {
                element.SetAttribute(QString::fromLatin1(attribute), answer);
                changed = true;
            }
        }
    }
    if (changed)
        page = editor.GetDocumentHTML();
    return true;
}

// The charset that a page declares in its content-type META element.
QString declaredCharset(const QString& content)
{
    static const QString key = QStringLiteral("HTTP-EQUIV=\"CONTENT-TYPE\"CONTENT=\"TEXT/HTML;CHARSET=");
    const QString squeezed = content.toUpper().remove(u' ');
    const qsizetype at = squeezed.indexOf(key);
    if (at <= 0)
        return QString();
    const qsizetype start = at + key.size();
    const qsizetype end = squeezed.indexOf(u'"', start);
    return squeezed.mid(start, end < 0 ? -1 : end - start);
}

bool sendMail(const ExportRequest& request, const QString& server, const QString& content,
              QString files)
{
    // Neither may add header lines to the mail or lines to the log.
    const QString subject = withoutLineBreaks(request.subject);
    QString addr = request.addresses;
    if (addr.isEmpty())
        addr = GetPropS(QStringLiteral("DefAdrTo"), nullptr);
    addr = withoutLineBreaks(addr);
    if (addr.isEmpty()) {
        RunNote(QStringLiteral("Error: SendExport Empty ExportAdres !"));
        return false;
    }

    BAMailMessage message;
    const QString charset = declaredCharset(content);
    if (!charset.isEmpty())
        message.SetCharset(charset);
    QString from = GetPropS(QStringLiteral("DefAdrFrom"), nullptr);
    if (from.isEmpty()) {
        BASaveLog(QStringLiteral("Error SendMail: no From Adres! to %1").arg(CapQuoted(addr)), __FILE__, __LINE__);
        from = kPlaceholderFrom;
    }
    message.SetFrom(from);
    message.SetSubject(subject);

    if (!addr.contains(u';')) {
        message.AddRecipients(addr, false);
    } else {
        const QStringList groups = addr.split(u';');
        for (qsizetype i = 0; i < groups.size(); ++i)
            message.AddRecipients(groups[i], i > 0);
    }

    if (!content.isEmpty()) {
        SeenPictures seen;
        int counter = 0;
        QString page = content;
        const auto contentId = [&](const QString& ref) {
            const QString id = EmbedImageRef(ref, seen, counter, &message);
            return id.isEmpty() ? QString() : QStringLiteral("cid:") + id;
        };
        if (!rewritePictureRefs(page, contentId)) {
            Ui().MessageBox(QStringLiteral("Error creating CHtmlEditor in Send Mail"), UiServices::Ok,
                            UiServices::Error);
            return false;
        }
        message.AddHTMLBody(page);
    }

    QStringList attached;
    if (!files.isEmpty()) {
        attached = findFiles(files);
        if (!attached.isEmpty()) {
            files = attached.join(u';');
            message.AddAttachments(attached);
        } else {
            message.AddTextBody(QStringLiteral("Export file ") + files + QStringLiteral(" not found"));
        }
    }

    Ui().StatusText(QStringLiteral("E-Mail Sending mail to: ") + addr);
    QString error;
    const bool sent = SendMail(server, message, &error);
    Ui().StatusText(QString());
    if (!sent) {
        RunNote(QStringLiteral("Error SendMail to %1: %2").arg(CapQuoted(addr), CapQuoted(error)));
        return false;
    }
    BASaveLog(QStringLiteral("QRV Sended Mail %1 <%2> to %3").arg(CapQuoted(subject), CapQuoted(files), CapQuoted(addr)), __FILE__,
              __LINE__);

    QString why;
    if (attached.size() == 1 && isOwnExport(attached.first()) && RemoveFileAt(attached.first(), &why) != 1)
        BASaveLog(QStringLiteral("Error SendMail: cannot delete %1").arg(attached.first()), __FILE__,
                  __LINE__);
    return true;
}

// Decoded by the picture module, which maps the graphics libraries only for pages
// that have pictures. Only a plain file is read: a device or a pipe may never end.
bool decodesAsPicture(const QString& path)
{
    using DecodesFn = bool (*)(const QString*);
    if (!QFileInfo(path).isFile())
        return false;
    const auto decodes = ProgramModuleEntry<DecodesFn>("zorvekguiapp", "ZorvekDecodesAsPicture");
    return decodes && decodes(&path);
}

// Text travels in ASCII mode so the server may adapt its line ends; everything else,
// pictures of any format and exported tables included, goes byte for byte.
bool isText(const QString& path)
{
    static const QRegularExpression text(QStringLiteral("\\.(htm|html|txt|csv|xml|css)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return text.match(path).hasMatch();
}

// An upload of the files the step names, not of the page and its pictures.
bool uploadsNamedFiles(const ExportRequest& request)
{
    return !request.ftpFiles.isEmpty() && request.ftpFiles != QLatin1String("*.*");
}

bool upload(const ExportRequest& request, const QString& server, const QString& content)
{
    BAFTPTransferer ftp;
    ftp.m_strServer = server;
    ftp.m_strUserName = request.user;
    ftp.m_strPassword = request.password;
    ftp.m_bPassive = !request.password.isEmpty();

    QStringList list;
    if (uploadsNamedFiles(request)) {
        for (const QString& item : request.ftpFiles.split(u';', Qt::SkipEmptyParts))
            list << absolute(item);
    } else {
        SeenPictures seen;
        if (!content.isEmpty()) {
            int counter = 0;
            QString page = content;
            const auto bareName = [&](const QString& ref) {
                return EmbedImageRef(ref, seen, counter, nullptr);
            };
            if (!rewritePictureRefs(page, bareName)) {
                RunNote(QStringLiteral("Error FTP UpLoad of file '%1'\n'%2'")
                           .arg(theApp.m_strHtmlDir + kPageName, QStringLiteral("the page cannot be read")));
                return false;
            }
            if (!BAWriteFile(theApp.m_strHtmlDir + kPageName, page))
                return false;
        }
        list << theApp.m_strHtmlDir + kPageName << seen.paths;
    }

    QStringList done;
    bool allDone = true;
    for (const QString& item : list) {
        ftp.m_strLocalFile = item;
        ftp.m_strRemoteFile = fileName(item);
        ftp.m_bBinary = !isText(item);
        Ui().StatusText(QStringLiteral("FTP Uploading file: ") + item + QStringLiteral("  TO remote file: ") +
                        ftp.m_strRemoteFile);
        if (ftp.Upload()) {
            done << item;
        } else {
            RunNote(QStringLiteral("Error FTP UpLoad of file '%1'\n'%2'").arg(item, ftp.m_strError));
            allDone = false;
        }
    }
    Ui().StatusText(QString());
    if (!done.isEmpty()) {
        QString shown = done.join(u';');
        if (shown.size() > kDoneListShown)
            shown = shown.left(kDoneListShown) + QStringLiteral(" ...");
        RunNote(QStringLiteral("FTP UpLoad to '%1' files:'%2'").arg(server, shown));
    }
    return allDone;
}
}

QString EmbedImageRef(const QString& ref, SeenPictures& seen, int& counter, BAMailMessage* message)
{
    if (ref.isEmpty())
        return QString();
    QString path = ref;
    path.remove(QStringLiteral("about:blank")).remove(QStringLiteral("file://"));
    path.replace(QStringLiteral("%20"), QStringLiteral(" "));
    // A URL names no file of ours: the reference stays as it is.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (path.isEmpty() || scheme.match(path).hasMatch())
        return QString();
    path = absolute(path);

    const qsizetype known = seen.paths.indexOf(path);
    if (known >= 0)
        return message ? seen.ids[known] : fileName(path);
    if (seen.refused.contains(path))
        return QString();
    const QString step = message ? QStringLiteral("SendMail") : QStringLiteral("FTP UpLoad");
    if (!decodesAsPicture(path)) {
        seen.refused << path;
        BASaveLog(QStringLiteral("%1: <%2> is no picture, left out").arg(step, CapQuoted(path)), __FILE__, __LINE__);
        return QString();
    }
    // An upload names what it sent in its summary.
    if (message)
        BASaveLog(QStringLiteral("SendMail: picture <%1> attached").arg(CapQuoted(path)), __FILE__, __LINE__);

    const qsizetype dot = path.lastIndexOf(u'.');
    const QString suffix = dot > 0 ? path.mid(dot + 1).toUpper() : QString();
    QString type = QStringLiteral("image/jpeg");
    if (suffix == QLatin1String("GIF"))
        type = QStringLiteral("image/gif");
    else if (suffix == QLatin1String("PNG"))
        type = QStringLiteral("image/png");
    else if (suffix == QLatin1String("BMP"))
        type = QStringLiteral("image/bmp");
    const QString id = QStringLiteral("ZorvekID%1").arg(counter++);
    seen.paths << path;
    seen.ids << id;
    if (message) {
        message->AddInlinePicture(path, type, id);
        return id;
    }
    return fileName(path);
}

bool DeliverExport(const ExportRequest& request)
{
    WaitCursorScope wait;
    // The page is written and sent between the runs that share the work folder, so
    // none of them replaces it before it goes out.
    const WorkFolderScope lock(theApp.m_strDataDir);
    if (!lock.Refused().isEmpty()) {
        RunNote(lock.Refused());
        return false;
    }
    // The page is decoded only when it is what goes out.
    const bool pageBuilt = g_pMainFrame && !g_pMainFrame->m_strHTML.isEmpty();
    QString content = request.content ? *request.content
                      : pageBuilt     ? QString(g_pMainFrame->m_strHTML)
                                      : QString();
    QString files = request.files;
    if (content.startsWith(QLatin1String("file = "))) {
        files = content.mid(7);
        content.clear();
    } else if (!pageBuilt) {
        files = theApp.m_strHtmlDir + kPageName;
    } else if (!BAWriteFile(theApp.m_strHtmlDir + kPageName, content)) {
        return false;  // else the previous page would go out
    }
    if (!files.isEmpty())
        files = absolute(files);

    QString server = request.server;
    // An upload goes to the default FTP server; the mail server only stands in for
    // settings made before there was one.
    if (server.isEmpty() && request.type == QLatin1String("FTP"))
        server = GetPropS(QStringLiteral("DefSrvFTP"), nullptr);
    if (server.isEmpty())
        server = GetPropS(QStringLiteral("DefSrvMail"), nullptr);
    if (server.isEmpty()) {
        RunNote(QStringLiteral("Error: SendExport Empty ExportServer !"));
        return false;
    }
    // The page built last goes out as it is: what it lacks fails this step too.
    const bool sendsPage = request.type == QLatin1String("SMTP") ||
                           (request.type == QLatin1String("FTP") && !uploadsNamedFiles(request));
    if (!request.content && sendsPage && g_pMainFrame)
        for (const QString& why : std::as_const(g_pMainFrame->m_lstPageFailures))
            ReportStepFailure(why);
    if (request.type == QLatin1String("SMTP"))
        return sendMail(request, server, content, files);
    if (request.type == QLatin1String("FTP"))
        return upload(request, server, content);
    return true;
}

bool CBInfoAct::SendExport()
{
    if (const CBICombos* type = m_propType.SelectedCombo(); type && type->m_nPlugIn >= 0) {
        if (IRepPlugIn* plugIn = theApp.m_arPlugIns.value(type->m_nPlugIn))
            plugIn->SendExport(this);
        return true;
    }
    const auto prop = [this](const char* key) { return GetPropS(QString::fromLatin1(key), &m_arProps); };
    const SubstitutionRefusals refusals;
    ExportRequest request;
    request.type = m_propType.m_strValue;
    request.server = prop("Srv");
    if (const QString content = prop("Cont"); !content.isEmpty())
        request.content = DSetParam(content);
    request.ftpFiles = prop("Files");
    if (!request.ftpFiles.isEmpty())
        request.files = DSetParam(request.ftpFiles);
    request.addresses = prop("Adr");
    const QString subject = prop("Subj");
    request.subject = subject.isEmpty() ? m_propName.m_strValue + u' ' + ParseDateExpr(QString())
                                        : DSetParam(subject);
    request.user = prop("User");
    request.password = prop("Password");
    // The step has failed with the reason; the empty stand-in goes nowhere.
    if (!refusals.Reason().isEmpty())
        return false;
    return DeliverExport(request);
}
