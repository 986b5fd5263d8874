#pragma once
// The seam between the report-engine plug-in and an engine: the calls the plug-in makes
// of a report engine, with the results it relies on. The plug-in knows nothing else of
// an engine, so another one can be put behind this interface without touching it.

#include <QString>
#include <memory>

// One value of a report parameter: its type and the one value of that type.
struct EngineValue {
    enum Type { Number = 0, Currency = 1, Boolean = 2, Date = 3, String = 4, DateTime = 5, Time = 6 };
    int type = String;
    double number = 0;  // Number, Currency
    bool boolean = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QString text;  // String
};

// What the plug-in reads of a parameter field; only the current-value text is written back.
struct EngineParamInfo {
    QString name;
    QString prompt;
    int valueType = EngineValue::String;
    QString currentText;
    // The report or subreport the parameter belongs to: "" for the main report.
    QString reportName;
};

// Where a started job sends its result: the view (rendered for display) or a file.
struct EngineExport {
    enum Format { Html = 3, Xls = 5 };
    int format = Html;
    QString fileName;
};

class IReportJob {
public:
    virtual ~IReportJob() = default;

    virtual int ParamCount() = 0;
    virtual bool GetParam(int n, EngineParamInfo* info) = 0;
    virtual bool SetParam(int n, const EngineParamInfo& info) = 0;
    virtual bool AllowsManyValues(int n) = 0;
    virtual int CurrentValueCount(int n) = 0;
    virtual bool CurrentValue(int n, int i, EngineValue* value) = 0;
    virtual int PickValueCount(int n) = 0;
    virtual bool PickValue(int n, int i, EngineValue* value) = 0;
    virtual bool AddCurrentValue(int n, const EngineValue& value) = 0;
    virtual bool ClearCurrentValues(int n) = 0;

    // The next start renders for the view; its output is then OutputHtml().
    virtual bool OutputToWindow() = 0;
    // The next start writes `target` instead.
    virtual bool SetExport(const EngineExport& target) = 0;
    // Runs the report and waits until it has run.
    virtual bool Start() = 0;
    virtual QString OutputHtml() const = 0;

    virtual int LastErrorCode() const = 0;
    virtual QString LastErrorText() const = 0;
};

class IReportEngine {
public:
    virtual ~IReportEngine() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual int Version() const = 0;
    // Null when the report file cannot be opened; LastErrorCode/Text say why.
    virtual std::unique_ptr<IReportJob> OpenJob(const QString& path) = 0;
    virtual int LastErrorCode() const = 0;
    virtual QString LastErrorText() const = 0;
};

// The engine this plug-in ships: report files in the XML format of reportfile.h.
std::unique_ptr<IReportEngine> MakeReportEngine();
