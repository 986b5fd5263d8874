/*
 * Fills a chart request from a sheet's properties and the rows of its data source, shows it in a
 * widget made by a separately loaded module, and renders it for the report page. OnInitialUpdate
 * takes the sheet and plug-in from the document, registers the view and runs OnRefreshDS.
 * OnRefreshDS takes the data source before applying properties, then fills and refreshes. Page
 * pictures are drawn either in this process, through the widget and picture modules, or by an
 * external picture program fed JSON. The last request is kept with its result, so an unchanged
 * chart is not drawn again.
 */
#include "chartview.h"

#include <QJsonDocument>
#include <QProcess>
#include <QWidget>

#include "gui/picturebounds.h"
#include "model/app/bautils.h"
#include "model/app/programmodule.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "output/chartprogram.h"
#include "output/picturefile.h"
#include "output/windowservices.h"
#include "model/app/repplugin.h"

namespace {

// A view without a window (batch runs) lays its chart out at this size.
constexpr QSize kHeadlessClient(640, 480);

using MakeViewFn = QWidget* (*)();
using ShowFn = void (*)(QWidget*, const ChartRequest*);
using RenderFn = void (*)(const ChartRequest*, QSize, QSize, bool, QByteArray*);
using FitsFn = bool (*)(QSize);
using PictureFn = std::shared_ptr<QImage> (*)(const QByteArray*);
using AppendPictureFn = bool (*)(const QImage*, const CView*, const QString*, QString*);

// The chart's widgets live in a module of their own, so batch runs never map them; so
// does the reading and writing of the pictures drawn in this process (the designer's),
// so runs without a window never map the graphics libraries.
constexpr const char* kWidgetModule = "zvkchartview";
constexpr const char* kPictureModule = "zvkchartimage";

// Batch runs have no status bar, so there messages go to the log with this file's name and the
// caller's line; otherwise they are shown in the first status-bar pane.
void report(const QString& text, int line)
{
    if (theApp.m_bBatch)
        BASaveLog(text, "chartview.cpp", line);
    else
        SetPaneTextStatBar(0, text);
}

// A value cell as a whole number: digits grouped with blanks are one number.
qint64 cellNumber(QString text, int scale)
{
    // "1 234 567" with scale 1000 becomes 1234567 and then 1234, because the division truncates
    // toward zero.
    text.remove(u' ');
    // In 64 bits: INT_MIN / -1 does not fit an int.
    return qint64(CAtoi(text)) / scale;
}

}  // namespace

CChartView::CChartView(CZorvekDoc* doc) : m_pDoc(doc)
{
    for (ChartFont* font : {&m_Chart.legendFont, &m_Chart.titleFont, &m_Chart.axisFont})
        font->face = QStringLiteral("Arial CYR");
}

// The view owns its document through m_pDoc. It unregisters only if OnInitialUpdate registered it,
// and it clears the sheet's and plug-in's pointers only where they still point here, so links to
// another view are kept.
CChartView::~CChartView()
{
    if (m_bAdded)
        DeleteViewDS(this);
    if (m_pSheet && m_pSheet->m_pView == this)
        m_pSheet->m_pView = nullptr;
    if (m_pPlugIn && m_pPlugIn->m_pDoc == m_pDoc.get())
        m_pPlugIn->m_pDoc = nullptr;
    delete m_pWidget.data();
}

void CChartView::OnInitialUpdate()
{
    m_pSheet = m_pDoc->m_pSheet;
    m_pPlugIn = m_pDoc->m_pPlugIn;
    // Without a sheet, a data-source name or a plug-in the view stays unregistered: m_bAdded stays
    // false, HasTab is false and nothing is filled.
    if (!m_pSheet || m_pSheet->m_propDS.m_strValue.isEmpty() || !m_pPlugIn)
        return;
    AddSheetView(this, m_pDoc.get());
    m_bAdded = true;
    OnRefreshDS(0, 0);
}

QWidget* CChartView::Widget()
{
    // Batch runs and processes without a widget application never load the widget module and get
    // null here.
    if (m_pWidget || theApp.m_bBatch || !WidgetApplication())
        return m_pWidget;
    const auto make = ProgramModuleEntry<MakeViewFn>(kWidgetModule, "ZvkChartMakeView");
    if (!make)
        return nullptr;
    m_pWidget = make();
    refresh();
    return m_pWidget;
}

void CChartView::refresh()
{
    if (!m_pWidget)
        return;
    if (const auto show = ProgramModuleEntry<ShowFn>(kWidgetModule, "ZvkChartShow"))
        show(m_pWidget, &m_Chart);
}

int CChartView::OnRefreshDS(quintptr, quintptr)
{
    if (!m_pSheet)
        return 0;
    // The data source is taken before the properties are applied, because CC builds its column
    // list from this source's column count.
    m_pDS = m_pSheet->GetDS();
    for (CBInfoProp* prop : std::as_const(m_pSheet->m_arProps))
        ApplyProp(prop, 0);
    FillChart();
    refresh();
    return 0;
}

void CChartView::FillChart()
{
    // A chart whose data source went, or whose query gives no value column, shows
    // nothing in its tab and in the page rather than the rows it had; one whose query
    // gives no rows shows an empty chart.
    m_lstRows.clear();
    m_Chart.rows.clear();
    m_Chart.columnLabels.clear();
    m_bFilled = false;
    m_strFillFault.clear();
    // After the clearing above, a missing source or one without data leaves m_bFilled false, so
    // WantsPicture is false and no picture is made.
    if (!m_pDS || !m_pDS->m_pData)
        return;
    const int n = m_pDS->GetDSColCount();
    const int h = m_pDS->GetDSCol2Count();
    const int rows = m_pDS->GetDSRowCount();
    const int c = int(m_arCols.size());
    // The first h selected columns are row headers, and at least one more must hold values. With 3
    // columns and 1 header, column 0 labels each row and columns 1 and 2 give its values.
    if (h >= c) {
        report(QStringLiteral("Chart <%1>: too few columns to fill (%2 columns, %3 row headers)")
                   .arg(CapQuoted(m_pSheet->m_propName.m_strValue))
                   .arg(c)
                   .arg(h),
               __LINE__);
        m_strFillFault = QStringLiteral("its data source <%1> gives no value column (%2 columns, %3 row headers)")
                             .arg(CapQuoted(m_pDS->m_propName.m_strValue))
                             .arg(c)
                             .arg(h);
        return;
    }
    const int last = qMin(n, c);
    // Rows are read from 1 to the row count. The header texts are joined with " . ", so the
    // headers "North" and "Shop 4" give "North . Shop 4".
    for (int r = 1; r <= rows; ++r) {
        QStringList label;
        for (int k = 0; k < h; ++k)
            label << m_pDS->GetDSTextRC(r, m_arCols[k]);
        QStringList row{label.join(QStringLiteral(" . "))};
        for (int k = h; k < last; ++k)
            row << QString::number(cellNumber(m_pDS->GetDSTextRC(r, m_arCols[k]), m_nScale));
        m_lstRows << row;
    }
    m_Chart.rows = m_lstRows;
    for (int k = h; k < c; ++k)
        m_Chart.columnLabels << m_pDS->GetDSColumnTitle(m_arCols[k]);
    m_bFilled = true;
}

void CChartView::ApplyProp(CBInfoProp* prop, int refill)
{
    const QString& key = prop->m_strName;
    const QString& value = prop->m_strValue;
    bool fill = false;
    if (key == QLatin1String("CC")) {
        m_arCols.clear();
        // CC ignores its value and selects every column of the current source in order; without a
        // source the list is empty.
        const int count = m_pDS ? m_pDS->GetDSColCount() : 0;
        for (int i = 0; i < count; ++i)
            m_arCols << i;
        fill = true;
    } else if (key == QLatin1String("CS")) {
        m_Chart.stacking = CAtoi(value) != 0;
    } else if (key == QLatin1String("ChS")) {
        m_nPicWidth = CAtoi(value);
        fill = true;
    } else if (key == QLatin1String("Scl")) {
        // A scale that reads as zero is written back to the property as 1, so cellNumber never
        // divides by zero and the sheet keeps the corrected value.
        if (CAtoi(value) == 0)
            prop->m_strValue = QStringLiteral("1");
        m_nScale = CAtoi(prop->m_strValue);
        fill = true;
    } else if (key == QLatin1String("CT")) {
        m_Chart.type = CAtoi(value);
    } else if (key == QLatin1String("TT")) {
        m_Chart.title = value;
    } else if (key == QLatin1String("TF")) {
        m_Chart.footnote = value;
    } else if (key == QLatin1String("LC")) {
        const QStringList parts = value.split(u',');
        // Each part is clamped to 0..255 and alpha is forced opaque: "300,-5,16" gives 255, 0 and
        // 16, so 0xffff0010.
        auto part = [&](int i) { return qBound(0, CAtoi(parts.value(i)), 255); };
        m_Chart.backdrop = 0xff000000u | quint32(part(0) << 16 | part(1) << 8 | part(2));
    } else if (key == QLatin1String("FL")) {
        ParseFontProp(prop, &m_Chart.legendFont);
        m_Chart.showLegend = m_Chart.legendFont.size > 3.0f;
    } else if (key == QLatin1String("FT")) {
        ParseFontProp(prop, &m_Chart.titleFont);
    } else if (key == QLatin1String("FA")) {
        ParseFontProp(prop, &m_Chart.axisFont);
    }
    // A reload applies every property, then fills and redraws once.
    if (!refill)
        return;
    if (fill)
        FillChart();
    refresh();
}

void CChartView::ParseFontProp(const CBInfoProp* prop, ChartFont* font)
{
    const QString& value = prop->m_strValue;
    const qsizetype comma = value.indexOf(u',');
    font->face = comma < 0 ? value : value.left(comma);
    // Size in tenths of a point, style letters, character set; a part is read only
    // after a comma that has text before it.
    QString parts[3] = {QStringLiteral("100"), QString(), QStringLiteral("1")};
    QString current = value;
    // Each pass moves past the next comma. A comma at the very start blocks every later part too,
    // because the search finds it again: ",120,B" keeps size 100, no style and charset 1.
    for (QString& part : parts) {
        const qsizetype at = current.indexOf(u',');
        if (at <= 0)
            continue;
        current = current.mid(at + 1);
        // The last part has no comma after it, and left(-1) then takes the rest, so
        // "Arial,120,BI,204" gives the parts "120", "BI" and "204".
        part = current.left(current.indexOf(u','));
    }
    const QString& style = parts[1];
    font->style = quint16((style.contains(u'B') ? 1 : 0) | (style.contains(u'I') ? 2 : 0));
    font->effect = quint16((style.contains(u'S') ? 0x100 : 0) | (style.contains(u'U') ? 0x200 : 0));
    font->face = FaceWithCharset(font->face, CAtoi(parts[2]));
    // Tenths of a point go through whole-number division: 120 gives 12 points and so does 125. A
    // value with no commas keeps 10 points and charset 1, which leaves the face without a suffix.
    font->size = float(CAtoi(parts[0]) / 10);
}

QSize CChartView::clientSize() const
{
    // A hidden, absent or empty widget gives 640 x 480, so the width used in the ratios below is
    // never zero.
    if (m_pWidget && m_pWidget->isVisible() && !m_pWidget->size().isEmpty())
        return m_pWidget->size();
    return kHeadlessClient;
}

QByteArray CChartView::drawPicture(const PictureRequest& request)
{
    const auto render = ProgramModuleEntry<RenderFn>(kWidgetModule, "ZvkChartRender");
    if (!render) {
        report(ProgramModule(kWidgetModule).errorString(), __LINE__);
        return {};
    }
    QByteArray picture;
    render(&request.chart, request.client, request.size, request.clearWhite, &picture);
    return picture;
}

QByteArray CChartView::drawPictureFile(const PictureRequest& request)
{
    // No widgets in this process: the picture program draws and encodes it.
    const std::unique_ptr<QProcess> program = TakeChartPictureProgram();
    // The program lays the chart out at the client size and draws it at the picture size, and it
    // gets the MIME type of the format along with the format.
    const QJsonObject json{{"chart", ChartRequestToJson(request.chart)},
                           {"width", request.client.width()},
                           {"height", request.client.height()},
                           {"pictureWidth", request.size.width()},
                           {"pictureHeight", request.size.height()},
                           {"clearWhite", request.clearWhite},
                           {"format", request.format},
                           {"mimeType", PictureMimeType(request.format)}};
    if (program->waitForStarted()) {
        program->write(QJsonDocument(json).toJson(QJsonDocument::Compact));
        program->closeWriteChannel();
    }
    // The program has two minutes to finish. After a timeout, a crash or a non-zero exit it is
    // killed and waited for, and then its error text and standard error go into the report.
    if (!program->waitForFinished(120000) || program->exitStatus() != QProcess::NormalExit ||
        program->exitCode() != 0) {
        program->kill();
        program->waitForFinished();
        report(QStringLiteral("Chart <%1>: the picture was not drawn: %2 %3")
                   .arg(CapQuoted(m_pSheet ? m_pSheet->m_propName.m_strValue : QString()),
                        program->errorString(),
                        CapQuoted(QString::fromLocal8Bit(program->readAllStandardError()).trimmed())),
               __LINE__);
        return {};
    }
    return PictureFileFromAnswer(program->readAllStandardOutput());
}

bool CChartView::pictureRequest(const QString& format, PictureRequest* request) const
{
    const QSize client = clientSize();
    // The height keeps the view's aspect ratio and is computed in 64 bits: a width of 800 on a 640
    // x 480 client gives 600.
    const qint64 height = qint64(m_nPicWidth) * client.height() / client.width();
    // An unfilled chart, or a width of zero or less, gives no request. Only png clears opaque
    // white, and BoundedPictureSize may shrink the size, which reportBound then logs.
    if (!WantsPicture() || height <= 0)
        return false;
    *request = {m_Chart, client, BoundedPictureSize(m_nPicWidth, height), format == QLatin1String("png"), format};
    return true;
}

void CChartView::reportBound(const PictureRequest& request) const
{
    const qint64 height = qint64(m_nPicWidth) * request.client.height() / request.client.width();
    if (request.size.width() != m_nPicWidth || request.size.height() != height)
        report(QStringLiteral("Chart <%1>: the picture of %2 x %3 pixels is drawn at %4 x %5, "
                              "the largest size allowed")
                   .arg(CapQuoted(m_pSheet ? m_pSheet->m_propName.m_strValue : QString()))
                   .arg(m_nPicWidth)
                   .arg(height)
                   .arg(request.size.width())
                   .arg(request.size.height()),
               __LINE__);
}

std::shared_ptr<QImage> CChartView::Picture(const QString& format)
{
    PictureRequest request;
    if (!pictureRequest(format, &request))
        return nullptr;
    // Reading a document builds the page and its page step builds it again: a chart
    // that shows the same at the same size is not drawn twice.
    if (!(m_LastRequest == request) || !m_LastPicture) {
        reportBound(request);
        // A size the memory cannot hold gives no picture rather than an exception.
        const auto fits = ProgramModuleEntry<FitsFn>(kPictureModule, "ZvkChartPictureFits");
        if (!fits || !fits(request.size))
            return nullptr;
        const auto picture = ProgramModuleEntry<PictureFn>(kPictureModule, "ZvkChartPicture");
        if (!picture)
            return nullptr;
        const QByteArray raw = drawPicture(request);
        m_LastPicture = raw.isEmpty() ? nullptr : picture(&raw);
        m_LastRequest = request;
    }
    return m_LastPicture;
}

QByteArray CChartView::PictureFile(const QString& format)
{
    PictureRequest request;
    if (!pictureRequest(format, &request))
        return {};
    // An empty file from a failed run never counts as a result, so the program runs again on the
    // next call.
    if (!(m_LastRequest == request) || m_LastFile.isEmpty()) {
        reportBound(request);
        m_LastFile = drawPictureFile(request);
        m_LastRequest = request;
    }
    return m_LastFile;
}

bool CChartView::MakeHTML(QString* page)
{
    const QString format = DefaultPictureFormat();
    // Without a widget application the picture program draws the file; otherwise the chart is
    // drawn here, and the picture module writes it and appends its element.
    if (!WidgetApplication())
        return AppendSheetPictureFile(PictureFile(format), this, format, page);
    const std::shared_ptr<QImage> picture = Picture(format);
    if (!picture)
        return false;
    const auto append = ProgramModuleEntry<AppendPictureFn>(kPictureModule, "ZvkChartAppendPicture");
    return append && append(picture.get(), this, &format, page);
}
