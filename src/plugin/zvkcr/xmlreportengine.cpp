// The engine behind the plug-in: runs report files of reportfile.h and renders them.
#include <QDir>
#include <QFileInfo>

#include "model/app/ownfile.h"

#include "reportengine.h"
#include "reportfile.h"
#include "reportlayout.h"
#include "reportrows.h"
#include "reportwriters.h"

namespace {

// The codes LastErrorCode gives back: NoError after a Start or OpenJob that succeeded, otherwise
// the step that failed.
enum ErrorCode { NoError = 0, BadFile = 1, QueryFailed = 2, LayoutFailed = 3, WriteFailed = 4,
                 NoSuchParam = 5, NoDestination = 6 };

// Flattens the parameters depth first, the report's own and then each subreport's in order: a
// report with a and b and one subreport with c gives indices 0, 1, 2. Same-named parameters of
// different reports stay separate entries.
void collectParams(const ReportDefinition& report, QList<ReportParam>* params)
{
    params->append(report.params);
    for (const ReportDefinition& sub : report.subreports)
        collectParams(sub, params);
}

// A job over one report read from file: the caller sets parameters by index, chooses a destination
// with OutputToWindow or SetExport, then calls Start; a false return is explained by LastErrorCode
// and LastErrorText.
class XmlReportJob : public IReportJob {
public:
    // Relative paths in the report are read against the report file's folder, kept for
    // RunReportQuery.
    XmlReportJob(ReportDefinition report, const QString& path)
        : m_report(std::move(report)), m_folder(QFileInfo(path).absolutePath())
    {
        // The list is flattened once; the setters below change these copies, which are what every
        // query reads.
        collectParams(m_report, &m_params);
    }

    int ParamCount() override { return int(m_params.size()); }
    // Only the first current value is shown as text; a parameter without values gives an empty
    // text.
    bool GetParam(int n, EngineParamInfo* info) override
    {
        const ReportParam* param = at(n);
        if (!param)
            return false;
        *info = EngineParamInfo{param->name, param->prompt, param->type,
                                param->current.isEmpty() ? QString() : EngineValueText(param->current[0]),
                                param->reportName};
        return true;
    }
    // Replaces all current values with the one parsed from the text, so a many-valued parameter
    // ends with exactly one; text that does not parse leaves the old values.
    bool SetParam(int n, const EngineParamInfo& info) override
    {
        ReportParam* param = at(n);
        if (!param)
            return false;
        EngineValue value;
        if (!ParseEngineValue(info.currentText, param->type, &value))
            return fail(NoSuchParam, QStringLiteral("\"%1\" is not a value of parameter %2")
                                         .arg(info.currentText, param->name));
        param->current = {value};
        return true;
    }
    // Every accessor takes an index outside 0..ParamCount()-1 as missing: counts give 0 and flags
    // false.
    bool AllowsManyValues(int n) override { return at(n) && at(n)->many; }
    int CurrentValueCount(int n) override { return at(n) ? int(at(n)->current.size()) : 0; }
    bool CurrentValue(int n, int i, EngineValue* value) override
    {
        return valueAt(at(n) ? &at(n)->current : nullptr, i, value);
    }
    int PickValueCount(int n) override { return at(n) ? int(at(n)->picks.size()) : 0; }
    bool PickValue(int n, int i, EngineValue* value) override
    {
        return valueAt(at(n) ? &at(n)->picks : nullptr, i, value);
    }
    // Appends whether or not the parameter allows many values; the value's type must equal the
    // parameter's, with no conversion.
    bool AddCurrentValue(int n, const EngineValue& value) override
    {
        ReportParam* param = at(n);
        if (!param)
            return false;
        if (value.type != param->type)
            return fail(NoSuchParam, QStringLiteral("a value of type %1 for parameter %2 of type %3")
                                         .arg(value.type).arg(param->name).arg(param->type));
        param->current.append(value);
        return true;
    }
    bool ClearCurrentValues(int n) override
    {
        ReportParam* param = at(n);
        if (param)
            param->current.clear();
        return param != nullptr;
    }

    bool OutputToWindow() override
    {
        m_target = Window;
        return true;
    }
    // Export and window replace each other; the last call decides what Start does.
    bool SetExport(const EngineExport& target) override
    {
        m_export = target;
        m_target = Export;
        return true;
    }
    bool Start() override;
    QString OutputHtml() const override { return m_html; }
    int LastErrorCode() const override { return m_nError; }
    QString LastErrorText() const override { return m_strError; }

private:
    enum Target { None, Window, Export };

    // The pointer stays valid because m_params is never resized after construction.
    ReportParam* at(int n) { return n >= 0 && n < m_params.size() ? &m_params[n] : nullptr; }
    bool valueAt(const QList<EngineValue>* values, int i, EngineValue* value)
    {
        if (!values || i < 0 || i >= values->size())
            return fail(NoSuchParam, QStringLiteral("no value %1 of that parameter").arg(i));
        *value = values->at(i);
        return true;
    }
    // Stores the error and returns false, so a caller can return its result directly.
    bool fail(int code, const QString& text)
    {
        m_nError = code;
        m_strError = text;
        return false;
    }
    bool layoutAll(const ReportDefinition& report, QList<ReportLayout>* parts);
    bool writeExport(const QList<ReportLayout>& parts);

    ReportDefinition m_report;
    QString m_folder;
    QList<ReportParam> m_params;
    Target m_target = None;
    EngineExport m_export;
    QString m_html;
    int m_nError = NoError;
    QString m_strError;
};

// Runs the query and layout of the report and then of each subreport, so the parts come in the
// same depth-first order as the parameters. The first failure stops the walk; Start then drops the
// parts.
bool XmlReportJob::layoutAll(const ReportDefinition& report, QList<ReportLayout>* parts)
{
    ReportRows rows;
    QString error;
    // Each query gets the whole flattened list, not just the report's own parameters.
    if (!RunReportQuery(report, m_params, m_folder, &rows, &error))
        return fail(QueryFailed, error);
    ReportLayout layout;
    if (!LayoutReport(report, rows, &layout, &error))
        return fail(LayoutFailed, error);
    parts->append(layout);
    for (const ReportDefinition& sub : report.subreports)
        if (!layoutAll(sub, parts))
            return false;
    return true;
}

bool XmlReportJob::writeExport(const QList<ReportLayout>& parts)
{
    // The export lands in the temporary or the work folder, which others may write to:
    // it is made as a file of our own and renamed into place.
    OwnFile file(m_export.fileName);
    if (!file.Open())
        return fail(WriteFailed, QStringLiteral("cannot write %1: %2").arg(m_export.fileName, file.ErrorString()));
    if (m_export.format == EngineExport::Xls) {
        // The workbook library opens its file by name: one that reaches the new file only.
        QString error;
        if (!WriteReportWorkbook(parts, file.DescriptorPath(), m_export.fileName, &error))
            return fail(WriteFailed, error);
    } else if (!file.Write(ReportHtml(parts).toLatin1())) {
        return fail(WriteFailed, QStringLiteral("cannot write %1: %2").arg(m_export.fileName, file.ErrorString()));
    }
    // Only Commit puts the file at its name, so a failure above leaves whatever was there.
    if (!file.Commit())
        return fail(WriteFailed, QStringLiteral("cannot write %1: %2").arg(m_export.fileName, file.ErrorString()));
    return true;
}

bool XmlReportJob::Start()
{
    // Cleared first so a success after a failure reports NoError.
    m_nError = NoError;
    m_strError.clear();
    if (m_target == None)
        return fail(NoDestination, QStringLiteral("the job has no destination"));
    QList<ReportLayout> parts;
    if (!layoutAll(m_report, &parts))
        return false;
    // An export leaves m_html as it was; OutputHtml still returns the text of an earlier window
    // run.
    if (m_target == Export)
        return writeExport(parts);
    m_html = ReportHtml(parts);
    return true;
}

// Holds nothing but the last error: Open and Close do nothing, and each OpenJob reads the file
// anew.
class XmlReportEngine : public IReportEngine {
public:
    bool Open() override { return true; }
    void Close() override {}
    int Version() const override { return 1; }
    std::unique_ptr<IReportJob> OpenJob(const QString& path) override
    {
        ReportDefinition report;
        // On failure the text comes from ReadReportFile, the code is BadFile, and no job is
        // returned.
        if (!ReadReportFile(path, &report, &m_strError)) {
            m_nError = BadFile;
            return nullptr;
        }
        m_nError = NoError;
        m_strError.clear();
        return std::make_unique<XmlReportJob>(std::move(report), path);
    }
    int LastErrorCode() const override { return m_nError; }
    QString LastErrorText() const override { return m_strError; }

private:
    int m_nError = NoError;
    QString m_strError;
};

}  // namespace

std::unique_ptr<IReportEngine> MakeReportEngine()
{
    return std::make_unique<XmlReportEngine>();
}
