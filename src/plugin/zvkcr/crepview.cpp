/*
 * Runs a sheet's report through an IReportEngine and shows or exports its output. CCRepView owns
 * its document, the engine and the current job. OnInitialUpdate takes the sheet and plug-in from
 * the document, adds the tab and calls RunReport. RunReport resolves the report file, opens the
 * engine and a job, trades parameters with the application's list in exchangeParams, renders and
 * hands the HTML to the browser widget, which is made lazily from a separate module. MakeHTML
 * later exports the same job to a temporary file and reads it back. Every failure goes through
 * reportFailure, which picks a step failure, a message box or a data-source failure by run mode.
 */
#include "crepview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#include "model/app/datafailures.h"
#include "model/app/doctrust.h"
#include "model/app/regularfile.h"
#include "model/app/programmodule.h"
#include "model/app/stepfailures.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/document/docpath.h"
#include "model/expr/atoi.h"
#include "model/expr/formatting.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "model/props/typeregistry.h"
#include "output/windowservices.h"
#include "model/app/repplugin.h"

namespace {

// C atof: the longest number at the start of the text, 0 when there is none.
double cAtof(const QString& text)
{
    // The text is trimmed and made Latin-1 so the scan can index single bytes; `end` only ever
    // grows.
    const QByteArray bytes = text.trimmed().toLatin1();
    qsizetype end = 0;
    // Advances `end` over a run of digits and says whether it consumed any.
    auto digits = [&] {
        const qsizetype from = end;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
            ++end;
        return end > from;
    };
    if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-'))
        ++end;
    bool any = digits();
    // A fraction counts on either side of the point: "5." and ".5" are numbers, but "." or "-"
    // alone gives 0.
    if (end < bytes.size() && bytes[end] == '.') {
        ++end;
        any = digits() || any;
    }
    if (!any)
        return 0;
    // `end` is saved here so an exponent without digits, as in "1e" or "1e+", falls back to the
    // mantissa "1".
    const qsizetype mantissa = end;
    if (end < bytes.size() && (bytes[end] == 'e' || bytes[end] == 'E')) {
        ++end;
        if (end < bytes.size() && (bytes[end] == '+' || bytes[end] == '-'))
            ++end;
        if (!digits())
            end = mantissa;
    }
    // Example: "  -3.5e2xyz" keeps "-3.5e2" and gives -350.
    return bytes.left(end).toDouble();
}

// The whole numbers of a text laid out as "%d<sep>%d<sep>...", as sscanf reads them.
QList<int> scanNumbers(const QString& text, const QString& separators, int count)
{
    QList<int> numbers;
    QStringView rest(text);
    // Example: "12:5:9" with separators "::" and count 3 gives {12, 5, 9}. Any character of
    // `separators` is accepted between any two numbers; the string is a set, not a pattern.
    while (numbers.size() < count) {
        rest = rest.trimmed();
        qsizetype end = (!rest.isEmpty() && (rest[0] == u'-' || rest[0] == u'+')) ? 1 : 0;
        while (end < rest.size() && rest[end].isDigit())
            ++end;
        // Stops when there are no digits, including a lone sign such as "+x".
        if (end == 0 || !rest[end - 1].isDigit())
            break;
        numbers << CAtoi(rest.left(end));
        rest = rest.mid(end);
        // A separator is needed only between numbers, so whatever follows the last wanted number
        // is ignored.
        if (numbers.size() < count) {
            if (rest.isEmpty() || !separators.contains(rest[0]))
                break;
            rest = rest.mid(1);
        }
    }
    // May hold fewer than `count` numbers. The callers then assign only the fields that were read.
    return numbers;
}

using MakeBrowserFn = QWidget* (*)();
using ShowHtmlFn = void (*)(QWidget*, const QString&);

// The browser lives in a module of its own, so batch runs never map the widget libraries.
constexpr const char* kBrowserModule = "zvkcrview";

}  // namespace

void CCRepView::reportFailure(const QString& text, int line)
{
    // The sheet name is empty when the view has no sheet.
    const QString sheet = m_pSheet ? m_pSheet->m_propName.m_strValue : QString();
    const QString what = text + QStringLiteral(" (report %1, sheet <%2>)").arg(m_strReportPath, sheet);
    // Within a distribution step the step has failed, and its line says so; the page is
    // still built with the other sheets. The report's own connection is the report's:
    // its data source did not fail.
    if (!RunningStep().isEmpty()) {
        ReportStepFailure(what);
        return;
    }
    // Outside batch runs, the failure is logged as a step failure and also shown in a box.
    if (!theApp.m_bBatch) {
        ReportStepFailure(what);
        Ui().MessageBox(what, UiServices::Ok, UiServices::Error);
        return;
    }
    // When the report fails while the document is read, outside any step, the run must
    // still not end as a success; the page built then keeps the failure too.
    const CBInfoDS* ds = m_pSheet ? m_pSheet->GetDS() : nullptr;
    // The data source is named when there is one, else the sheet. The source line is added for the
    // log.
    ReportDataSourceFailure(ds ? ds->m_propName.m_strValue : sheet,
                            what + QStringLiteral(" [crepview.cpp:%1]").arg(line));
}

// The view owns `doc` from here on, through m_pDoc. The engine is made at once; the job only when
// a report runs.
CCRepView::CCRepView(CZorvekDoc* doc) : m_Engine(MakeReportEngine()), m_pDoc(doc) {}

CCRepView::~CCRepView()
{
    // The plug-in must not keep a document that goes with this view.
    if (m_pDoc && m_pDoc->m_pPlugIn && m_pDoc->m_pPlugIn->m_pDoc == m_pDoc.get())
        m_pDoc->m_pPlugIn->m_pDoc = nullptr;
    // The tab is removed only if AddViewDS was called for this view.
    if (m_bAdded)
        DeleteViewDS(this);
    // The sheet's back pointer is cleared only while it still names this view.
    if (m_pSheet && m_pSheet->m_pView == this)
        m_pSheet->m_pView = nullptr;
    // The job goes before the engine that opened it.
    m_pJob.reset();
    m_Engine.reset();
    // The QPointer is null if the widget was already destroyed elsewhere, and deleting null does
    // nothing.
    delete m_pWidget.data();
}

// With no sheet, an empty data source name or no plug-in, the view returns early: it gets no tab,
// HasTab stays false and no report runs.
void CCRepView::OnInitialUpdate()
{
    m_pSheet = m_pDoc->m_pSheet;
    if (!m_pSheet || m_pSheet->m_propDS.m_strValue.isEmpty())
        return;
    m_pPlugIn = m_pDoc->m_pPlugIn;
    if (!m_pPlugIn)
        return;
    m_pApp = m_pPlugIn->m_pApp;
    AddSheetView(this, m_pDoc.get());
    m_bAdded = true;
    RunReport(0, 0);
}

QWidget* CCRepView::Widget()
{
    // Batch runs and processes without a QApplication always get null, so the widget module is
    // never loaded there.
    if (m_pWidget || theApp.m_bBatch || !WidgetApplication())
        return m_pWidget;
    const auto make = ProgramModuleEntry<MakeBrowserFn>(kBrowserModule, "ZvkCrMakeBrowser");
    if (!make)
        return nullptr;
    m_pWidget = make();
    // The output already made is pushed at once, so a first showing after the run is not blank.
    showOutput();
    return m_pWidget;
}

void CCRepView::showOutput()
{
    if (!m_pWidget)
        return;
    if (const auto show = ProgramModuleEntry<ShowHtmlFn>(kBrowserModule, "ZvkCrShowHtml"))
        show(m_pWidget, m_pJob ? m_pJob->OutputHtml() : QString());
}

// Both arguments are ignored, and the result is always 0. Failures are reported through
// reportFailure instead.
int CCRepView::RunReport(quintptr, quintptr)
{
    // The report file of an inert document is neither read nor run: the view stays empty.
    if (!DataReadsAllowed())
        return 0;
    WaitCursorScope wait;
    CBInfoDS* ds = m_pSheet ? m_pSheet->GetDS() : nullptr;
    if (!ds)
        return 0;
    QString& path = m_strReportPath;
    // The data source's connection text is the report path unless a "CRF" property names the file.
    path = ds->m_propConn.m_strValue;
    QStringList tried;
    if (CBInfoProp* file = ds->GetPropByName(QStringLiteral("CRF"))) {
        path = file->m_strValue;
        // A relative file is below the program folder; failing that, beside the document.
        if (!QFileInfo(path).isAbsolute()) {
            // Built before `path` is overwritten, since both candidates come from the same
            // relative name.
            const QString inDocFolder =
                QFileInfo(theApp.m_strDocPath).absoluteDir().filePath(path);
            path = theApp.m_strAppDir + path;
            // The document folder is tried only when the program-folder candidate is missing and a
            // document path is known. If neither exists, both go into `tried` for the error text,
            // and `path` keeps the program-folder one.
            if (!QFileInfo::exists(path) && !theApp.m_strDocPath.isEmpty()) {
                if (QFileInfo::exists(inDocFolder))
                    path = inDocFolder;
                else
                    tried = {path, inDocFolder};
            }
        }
    }
    // The engine is opened on every run, reruns included.
    if (!m_Engine->Open()) {
        reportFailure(QStringLiteral("PE Open: %1 = %2")
                                .arg(m_Engine->LastErrorText())
                                .arg(m_Engine->LastErrorCode()),
                            __LINE__);
        return 0;
    }
    m_nEngineVer = m_Engine->Version();
    SetPaneTextStatBar(0, QStringLiteral("CR ver. %1").arg(m_nEngineVer));
    // Assigning the new job frees the previous one.
    m_pJob = m_Engine->OpenJob(path);
    if (!m_pJob) {
        reportFailure(QStringLiteral("PEJob Open %1 = %2")
                                    .arg(m_Engine->LastErrorText())
                                    .arg(m_Engine->LastErrorCode()) +
                                LookedIn(tried),
                            __LINE__);
        showOutput();
        return 0;
    }
    // Parameters are exchanged before the start, so the document's values are in place for this
    // run.
    exchangeParams();
    // Start is not called when OutputToWindow fails. Either failure reports the job's error text,
    // and the output is shown in both cases.
    if (!m_pJob->OutputToWindow() || !m_pJob->Start())
        reportFailure(m_pJob->LastErrorText(), __LINE__);
    showOutput();
    return 0;
}

void CCRepView::exchangeParams()
{
    const int count = m_pJob->ParamCount();
    for (int n = 0; n < count; ++n) {
        EngineParamInfo field;
        // Skips a parameter the job cannot describe, and any whose report name contains ".rpt"
        // after its first character, which marks a subreport's parameter.
        if (!m_pJob->GetParam(n, &field) || field.reportName.indexOf(QLatin1String(".rpt")) > 0)
            continue;
        CBInfoPrm* prm = nullptr;
        // The first application parameter with the same name is taken; the search is linear.
        for (CBInfoPrm* candidate : std::as_const(theApp.m_arPrms))
            if (candidate->m_propName.m_strValue == field.name) {
                prm = candidate;
                break;
            }
        if (prm) {
            // A known parameter sends the document's value into the job, from document to report.
            SetReportParam(&prm->m_propValue, n);
        } else {
            // An unknown parameter becomes a new application parameter, built from the report:
            // name, prompt as title and first current value.
            prm = new CBInfoPrm(5);
            theApp.m_arPrms.append(prm);
            prm->m_propName.m_strValue = field.name;
            prm->m_propTitle.m_strValue = field.prompt;
            EngineValue first;
            if (m_pJob->CurrentValue(n, 0, &first))
                prm->m_propValue.m_strValue = ValueToText(first);
            prm->m_propType.m_strValue = prm->m_propType.m_strDefault;
            if (field.valueType == EngineValue::Date) {
                prm->m_propType.m_strValue = QStringLiteral("date");
                prm->WraperParam(false);
            } else if (const int picks = m_pJob->PickValueCount(n); picks > 1) {
                const bool many = m_pJob->AllowsManyValues(n);
                prm->m_propType.m_strValue = many ? QStringLiteral("pcmbm") : QStringLiteral("pcmb");
                // Several current values are written as "[A],[B]", the form SetReportParam splits
                // again on a rerun.
                if (many) {
                    QStringList current;
                    const int values = m_pJob->CurrentValueCount(n);
                    for (int i = 0; i < values; ++i)
                        if (EngineValue value; m_pJob->CurrentValue(n, i, &value))
                            current << QLatin1Char('[') + ValueToText(value) + QLatin1Char(']');
                    prm->m_propValue.m_strValue = current.join(QLatin1Char(','));
                }
                QStringList pickList;
                for (int i = 0; i < picks; ++i)
                    if (EngineValue value; m_pJob->PickValue(n, i, &value))
                        pickList << ValueToText(value);
                // The pick values, joined by ';', go into the combo's "cmbels" property once
                // PrepareNewCombo has set the combo up.
                PrepareNewCombo(&prm->m_propType, &prm->m_arProps, false);
                if (CBInfoProp* elements = prm->GetPropByName(QStringLiteral("cmbels")))
                    elements->m_strValue = pickList.join(QLatin1Char(';'));
                prm->WraperParam(false);
            }
            // The new parameter is hidden, and its value is tied to this plug-in.
            prm->m_propVisible.m_strValue = QStringLiteral("0");
            prm->m_propVisible.m_nValue = 0;
            prm->m_propValue.m_strTitle = field.name;
            prm->m_propValue.m_nPlugIn = m_pPlugIn->m_nIndex;
            if (theApp.m_pDefSheet)
                theApp.m_pDefSheet->m_arProps.append(&prm->m_propValue);
        }
        // For both known and new parameters, the plug-in index and the parameter's position `n`
        // are recorded, the position in m_dwData of the name property.
        prm->m_nPlugIn = m_pPlugIn->m_nIndex;
        prm->m_propName.m_dwData = quintptr(n);
    }
}

void CCRepView::SetDocumentParam(const QString& name, CBInfoProp* value)
{
    if (!m_pJob)
        return;
    // Every main-report parameter with that name gets the value, not just the first; with no job
    // nothing happens.
    const int count = m_pJob->ParamCount();
    for (int n = 0; n < count; ++n) {
        EngineParamInfo field;
        if (m_pJob->GetParam(n, &field) && field.name == name &&
            field.reportName.indexOf(QLatin1String(".rpt")) <= 0)
            SetReportParam(value, n);
    }
}

int CCRepView::SetReportParam(CBInfoProp* value, int n)
{
    EngineParamInfo field;
    // Returns 0 when there is no job or the parameter cannot be read.
    if (!m_pJob || !m_pJob->GetParam(n, &field))
        return 0;
    // Several values come back from the list editor as "[A],[B]"; each is one value, or
    // a rerun would look for the single text "[A],[B]".
    if (m_pJob->AllowsManyValues(n) && value->m_strValue.startsWith(QLatin1Char('['))) {
        static const QRegularExpression item(QStringLiteral("\\[([^\\]]*)\\]"));
        EngineValue typed;
        typed.type = field.valueType;
        m_pJob->ClearCurrentValues(n);
        int result = 1;
        // Example: "[A],[B]" yields "A" and then "B". `typed` is reused, so fields the text does
        // not set keep the previous item's values.
        for (auto it = item.globalMatch(value->m_strValue); it.hasNext();) {
            TextToValue(it.next().captured(1), &typed);
            // The add is called before `&& result`, so a failed add does not stop the remaining
            // ones. The result is 1 only when all succeed, and also when nothing matched and the
            // values were just cleared.
            result = m_pJob->AddCurrentValue(n, typed) && result;
        }
        return result;
    }
    if (field.valueType == EngineValue::String) {
        field.currentText = value->m_strValue;
        return m_pJob->SetParam(n, field);
    }
    EngineValue typed;
    // Starting from the current value keeps the fields the text does not set. Only when there is
    // none does the type come from the field.
    if (!m_pJob->CurrentValue(n, 0, &typed))
        typed.type = field.valueType;
    TextToValue(value->m_strValue, &typed);
    m_pJob->ClearCurrentValues(n);
    return m_pJob->AddCurrentValue(n, typed);
}

// Number is printed without decimals and Currency with two. Date is zero-padded, while DateTime
// and Time are not: hour 9, minute 5, second 0 gives "9:5:0". Any other type gives "?".
QString CCRepView::ValueToText(const EngineValue& value)
{
    switch (value.type) {
    case EngineValue::Number:
        return FormatFixed(value.number, 0);
    case EngineValue::Currency:
        return FormatFixed(value.number, 2);
    case EngineValue::Boolean:
        return value.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case EngineValue::Date:
        return QString::asprintf("%4d-%02d-%02d", value.year, value.month, value.day);
    case EngineValue::String:
        return value.text;
    case EngineValue::DateTime:
        return QString::asprintf("%d-%d-%d %d:%d:%d", value.year, value.month, value.day,
                                 value.hour, value.minute, value.second);
    case EngineValue::Time:
        return QString::asprintf("%d:%d:%d", value.hour, value.minute, value.second);
    default:
        return QStringLiteral("?");
    }
}

// Reads the text back in the layout ValueToText writes. The type is taken from `value`, and an
// unknown type leaves `value` unchanged.
void CCRepView::TextToValue(const QString& text, EngineValue* value)
{
    switch (value->type) {
    case EngineValue::Number:
        // Number is read as a whole number, so "12.7" gives 12; Currency keeps its fraction
        // through cAtof.
        value->number = CAtoi(text);
        break;
    case EngineValue::Currency:
        value->number = cAtof(text);
        break;
    case EngineValue::Boolean:
        // True for exactly "True" or for any text whose leading integer is not 0.
        value->boolean = text == QLatin1String("True") || CAtoi(text) != 0;
        break;
    case EngineValue::Date:
        // Date is read at fixed positions (four digits, two and two) and so fits only the
        // zero-padded form.
        value->year = CAtoi(QStringView(text).mid(0, 4));
        value->month = CAtoi(QStringView(text).mid(5, 2));
        value->day = CAtoi(QStringView(text).mid(8, 2));
        break;
    case EngineValue::String:
        value->text = text;
        break;
    case EngineValue::DateTime: {
        const QList<int> n = scanNumbers(text, QStringLiteral("-- ::"), 6);
        int* fields[] = {&value->year, &value->month, &value->day, &value->hour, &value->minute,
                         &value->second};
        // Only the fields that were read are assigned, so a short text leaves the rest as they
        // were.
        for (int i = 0; i < n.size(); ++i)
            *fields[i] = n[i];
        break;
    }
    case EngineValue::Time: {
        const QList<int> n = scanNumbers(text, QStringLiteral("::"), 3);
        int* fields[] = {&value->hour, &value->minute, &value->second};
        for (int i = 0; i < n.size(); ++i)
            *fields[i] = n[i];
        break;
    }
    default:
        break;
    }
}

bool CCRepView::MakeHTML(QString* page)
{
    // A file of this sheet's own: the rest of the work folder holds other sheets' pictures.
    const int index = int(theApp.m_arSheets.indexOf(m_pSheet));
    const QString file = QDir(theApp.m_strHtmlDir).filePath(QStringLiteral("ZorvekCR%1.htm").arg(index));
    QString why;
    // Any old export is removed first, so a failed export cannot be read back as this one.
    RemoveFileAt(file, &why);
    SetPaneTextStatBar(0, QStringLiteral("CR ver. %1").arg(m_nEngineVer));
    // Without a job there is nothing to export, and the failure is reported only when data reads
    // are allowed.
    if (!m_pJob) {
        // An inert document's report was not meant to run: its place stays empty unsaid.
        if (DataReadsAllowed())
            reportFailure(QStringLiteral("The report did not run"), __LINE__);
        return false;
    }
    // ExportToFile reports its own failure.
    if (!ExportToFile(m_pJob.get(), file))
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        reportFailure(QStringLiteral("Error read file ") + file + QStringLiteral(" !"), __LINE__);
        return false;
    }
    // The export is ASCII (character references), so bytes are characters.
    *page += QString::fromLatin1(in.readAll());
    // The read error is checked after readAll. The file is removed whether or not the read worked.
    const bool read = in.error() == QFileDevice::NoError;
    in.close();
    RemoveFileAt(file, &why);
    if (!read)
        reportFailure(QStringLiteral("Error read file ") + file + QStringLiteral(" !"), __LINE__);
    return read;
}

int CCRepView::ExportToFile(IReportJob* job, const QString& fileName)
{
    // No job counts as success, with nothing written.
    if (!job)
        return 1;
    EngineExport target;
    // A name with ".htm" after its first character exports HTML. Otherwise a name containing
    // ".xls" exports XLS, and any other name keeps EngineExport's default, HTML.
    if (fileName.indexOf(QLatin1String(".htm")) > 0)
        target.format = EngineExport::Html;
    else if (fileName.contains(QLatin1String(".xls")))
        target.format = EngineExport::Xls;
    target.fileName = fileName;
    const bool set = job->SetExport(target);
    // Start is not called when SetExport fails. Outside batch runs the message names which of the
    // two failed, with the engine's code.
    if (set && job->Start())
        return 1;
    reportFailure(theApp.m_bBatch
                            ? job->LastErrorText()
                            : QString::fromLatin1(set ? "CCRepView::PEStartExport =%1, code=%2"
                                                      : "CCRepView::PEExportTo =%1, code=%2")
                                  .arg(job->LastErrorText())
                                  .arg(job->LastErrorCode()),
                        __LINE__);
    return 0;
}
