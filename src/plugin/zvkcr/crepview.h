#pragma once
// The view of a report-engine sheet: runs the sheet's report file in the engine, trades
// parameters with the document, shows the output in its tab and exports it.

#include <QPointer>
#include <QString>
#include <memory>

#include "model/objects/view.h"
#include "reportengine.h"

class CBInfoProp;
class CBInfoSheet;
class CZorvekApp;
class CZorvekDoc;
class IRepPlugIn;
class QWidget;

class CCRepView : public CView {
public:
    explicit CCRepView(CZorvekDoc* doc);
    ~CCRepView() override;

    void OnInitialUpdate();
    // True once the view has its tab; a view without one shows nothing.
    bool HasTab() const { return m_bAdded; }
    void Reload() override { RunReport(0, 0); }
    // The tab's browser; made on first use where there is a window.
    QWidget* Widget() override;

    int RunReport(quintptr, quintptr);
    int SetReportParam(CBInfoProp* value, int n);
    // Gives `value` to every parameter of the main report named `name`.
    void SetDocumentParam(const QString& name, CBInfoProp* value);
    static QString ValueToText(const EngineValue& value);
    static void TextToValue(const QString& text, EngineValue* value);
    // Appends the report's HTML to `page`; false (with a log line or a box) when the
    // report could not be exported or read back.
    bool MakeHTML(QString* page);
    int ExportToFile(IReportJob* job, const QString& fileName);

    CZorvekApp* m_pApp = nullptr;
    CBInfoSheet* m_pSheet = nullptr;
    IRepPlugIn* m_pPlugIn = nullptr;
    std::unique_ptr<IReportEngine> m_Engine;
    std::unique_ptr<IReportJob> m_pJob;
    int m_nEngineVer = 0;
    // The report file of the last run, as it was looked for.
    QString m_strReportPath;

private:
    void exchangeParams();
    void showOutput();
    // Reports a failure of this sheet's report the batch-mode way: in batch runs a log
    // line that names the report file and the sheet, and a failed run; else a box.
    void reportFailure(const QString& text, int line);

    std::unique_ptr<CZorvekDoc> m_pDoc;
    QPointer<QWidget> m_pWidget;
    bool m_bAdded = false;
};
