#include "gaugeview.h"

#include <QWidget>
#include <functional>

#include "gaugepainter.h"
#include "gui/picturebounds.h"
#include "model/app/bautils.h"
#include "model/app/programmodule.h"
#include "model/app/zorvekapp.h"
#include "model/document/mainframe.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/objects/zorvekdoc.h"
#include "model/props/binfoprop.h"
#include "output/picturefile.h"
#include "output/windowservices.h"
#include "model/app/repplugin.h"

namespace {

using MakeWidgetFn = QWidget* (*)(std::function<void(QSize)>, std::function<const QImage*()>);
using RepaintFn = void (*)(QWidget*);
using NewPictureFn = std::shared_ptr<QImage> (*)(QSize);
using PaintFn = void (*)(QImage*, const CGaugePainter*, bool);
using AppendPictureFn = bool (*)(const QImage*, const CView*, const QString*, QString*);

// The widget lives in a module of its own, so batch runs never map the widget libraries;
// so does the drawing, so runs without a gauge never map the graphics libraries.
constexpr const char* kWidgetModule = "zvkgaugeview";
constexpr const char* kDrawModule = "zvkgaugedraw";

// The cell's display text groups thousands with blanks ("1 180.00"); the number is
// read without them, as the group marks once were removed from the text.
// A cell holds 64-bit whole numbers, so its value is read over 64 bits.
qint64 cellValue(const QString& text)
{
    QString digits = text;
    for (qsizetype i = digits.size() - 2; i > 0; --i)
        if (digits[i] == u' ' && digits[i - 1].isDigit() && digits[i + 1].isDigit())
            digits.remove(i, 1);
    return CAtoi64(digits);
}

}  // namespace

quint64 GaugeScaleMax(qint64 value)
{
    quint64 max = 1;
    // 10^19 is above every qint64, so the loop ends before max could overflow.
    while (value > 0 && max < quint64(value))
        max *= 10;
    return max;
}

CGaugeView::CGaugeView(CZorvekDoc* doc) : m_pDoc(doc) {}

CGaugeView::~CGaugeView()
{
    // The plug-in must not keep a document that goes with this view.
    if (m_pDoc && m_pDoc->m_pPlugIn && m_pDoc->m_pPlugIn->m_pDoc == m_pDoc.get())
        m_pDoc->m_pPlugIn->m_pDoc = nullptr;
    if (m_bAdded)
        DeleteViewDS(this);
    if (m_pSheet && m_pSheet->m_pView == this)
        m_pSheet->m_pView = nullptr;
    ReleaseMemBitmap();
    delete m_pWidget.data();
}

void CGaugeView::OnInitialUpdate()
{
    if (!m_pDoc->m_pPlugIn)
        m_pDoc->m_pSheet = g_pMainFrame ? g_pMainFrame->m_pCurSheet : nullptr;
    m_pSheet = m_pDoc->m_pSheet;
    if (!m_pSheet)
        return;
    AddSheetView(this, m_pDoc.get());
    m_bAdded = true;
    OnRefreshDS(0, 0);
}

QWidget* CGaugeView::Widget()
{
    if (m_pWidget || theApp.m_bBatch || !WidgetApplication())
        return m_pWidget;
    const auto make = ProgramModuleEntry<MakeWidgetFn>(kWidgetModule, "ZvkGaugeMakeWidget");
    if (!make)
        return nullptr;
    // A picture made before the tab had its first size was drawn at the gauge size;
    // later resizes keep the picture until the next reload or property change.
    m_pWidget = make(
        [this](QSize size) {
            if (m_clientSize.isEmpty() && !size.isEmpty())
                ReleaseMemBitmap();
            m_clientSize = size;
        },
        [this] { return PaintedPicture(); });
    return m_pWidget;
}

int CGaugeView::OnRefreshDS(quintptr, quintptr)
{
    m_pDS = m_pSheet ? m_pSheet->GetDS(&theApp.m_arDSs) : nullptr;
    if (!m_pDS || !m_pDS->m_pData) {
        // Its data source went or lost its rows: the tab shows no gauge rather than the old one.
        ReleaseMemBitmap();
        ResetZoom();
        return 0;
    }
    for (CBInfoProp* prop : std::as_const(m_pSheet->m_arProps))
        OnPropChanged(prop);
    if (!m_pMemBitmap)
        CreateMemBitmap();
    ResetZoom();
    return 0;
}

void CGaugeView::OnPropChanged(CBInfoProp* prop, bool)
{
    const QString& key = prop->m_strName;
    const QString& value = prop->m_strValue;
    if (key == QLatin1String("pGS")) {
        m_nGaugeSize = CAtoi(value);
    } else if (key == QLatin1String("pAC")) {
        const QStringList parts = value.split(u',');
        m_clrGauge = qRgba(CAtoi(parts.value(0)), CAtoi(parts.value(1)), CAtoi(parts.value(2)), 255);
    } else if (key == QLatin1String("pVI")) {
        m_nValRow = CAtoi(value.section(u',', 0, 0));
        m_nValCol = CAtoi(value.section(u',', 1, 1));
    } else if (key == QLatin1String("pTT")) {
        m_strCaption = prop->PGetParsedValue(static_cast<CView*>(this));
    }
    ReleaseMemBitmap();
    ResetZoom();
}

QSize CGaugeView::gaugePictureSize()
{
    if (m_nGaugeSize <= 0)
        return {};
    const QSize size = BoundedPictureSize(m_nGaugeSize, m_nGaugeSize);
    if (size.width() != m_nGaugeSize && m_nLoggedSize != m_nGaugeSize) {
        m_nLoggedSize = m_nGaugeSize;
        BASaveLog(QStringLiteral("Gauge <%1>: the picture of %2 x %2 pixels is drawn at %3 x %4, "
                                 "the largest size allowed")
                      .arg(CapQuoted(m_pSheet ? m_pSheet->m_propName.m_strValue : QString()))
                      .arg(m_nGaugeSize)
                      .arg(size.width())
                      .arg(size.height()),
                  __FILE__, __LINE__);
    }
    return size;
}

void CGaugeView::CreateMemBitmap()
{
    const QSize size = m_clientSize.isEmpty()
                           ? gaugePictureSize()
                           : BoundedPictureSize(m_clientSize.width(), m_clientSize.height());
    const auto make = ProgramModuleEntry<NewPictureFn>(kDrawModule, "ZvkGaugeNewPicture");
    m_pMemBitmap = make && !size.isEmpty() ? make(size) : nullptr;
    m_MemSize = m_pMemBitmap ? size : QSize();
    m_MemDrawing = Drawing();
    if (m_pMemBitmap)
        Render();
}

CGaugeView::Drawing CGaugeView::currentDrawing(QSize size)
{
    Drawing drawing;
    drawing.size = size;
    m_strPicFmt = DefaultPictureFormat();
    drawing.transparent = m_strPicFmt == QLatin1String("png") || m_strPicFmt == QLatin1String("tif");
    if (m_nValRow < 0 || m_nValCol < 0 || !m_pDS)
        return drawing;
    const qint64 value = cellValue(m_pDS->GetDSTextRC(m_nValRow, m_nValCol));
    m_nMin = 0;
    m_nMax = GaugeScaleMax(value);
    drawing.drawn = true;
    drawing.value = double(value);
    drawing.max = m_nMax;
    drawing.caption = m_strCaption;
    drawing.colour = m_clrGauge;
    return drawing;
}

void CGaugeView::paint(QImage* picture, const Drawing& drawing)
{
    if (!drawing.drawn)
        return;
    CGaugePainter painter;
    painter.m_strCaption = drawing.caption;
    painter.m_fValue = drawing.value;
    painter.m_clrDial = drawing.colour;
    painter.m_fMin = double(m_nMin);
    painter.m_fMax = double(drawing.max);
    if (const auto draw = ProgramModuleEntry<PaintFn>(kDrawModule, "ZvkGaugePaint"))
        draw(picture, &painter, drawing.transparent);
}

void CGaugeView::Render()
{
    if (!m_pMemBitmap)
        return;
    const Drawing drawing = currentDrawing(m_MemSize);
    if (!drawing.drawn)
        return;
    // The page's picture may be this one; it no longer shows what the page got.
    if (m_pPagePicture == m_pMemBitmap)
        m_pPagePicture.reset();
    paint(m_pMemBitmap.get(), drawing);
    m_MemDrawing = drawing;
}

void CGaugeView::ReleaseMemBitmap()
{
    m_pMemBitmap.reset();
    m_MemDrawing = Drawing();
}

void CGaugeView::ResetZoom()
{
    if (!m_pWidget)
        return;
    if (const auto repaint = ProgramModuleEntry<RepaintFn>(kWidgetModule, "ZvkGaugeRepaint"))
        repaint(m_pWidget);
}

const QImage* CGaugeView::PaintedPicture()
{
    if (!m_pMemBitmap)
        CreateMemBitmap();
    return m_pMemBitmap.get();
}

bool CGaugeView::MakeHTML(QString* page, QString* why)
{
    // The page's picture is drawn from the sheet, not taken from the tab: a tab that
    // was resized or changed and not yet painted has none, and the page must not lack
    // its gauge for that.
    if (!m_pDS || !m_pDS->m_pData) {
        *why = QStringLiteral("its data source has no result");
        return false;
    }
    const QSize size = gaugePictureSize();
    if (size.isEmpty()) {
        *why = QStringLiteral("its \"Gauge Size\" %1 is not a positive number of pixels").arg(m_nGaugeSize);
        return false;
    }
    // The page is built when the document is read and again by its page step: a gauge
    // that shows the same is neither drawn nor written again.
    const Drawing drawing = currentDrawing(size);
    if (!m_pPagePicture || !(m_PageDrawing == drawing)) {
        m_pPagePicture.reset();
        if (m_pMemBitmap && m_MemDrawing == drawing) {
            m_pPagePicture = m_pMemBitmap;
        } else {
            const auto make = ProgramModuleEntry<NewPictureFn>(kDrawModule, "ZvkGaugeNewPicture");
            m_pPagePicture = make ? make(size) : nullptr;
            if (!m_pPagePicture) {
                *why = make ? QStringLiteral("no picture of %1 x %2 pixels could be made").arg(size.width()).arg(size.height())
                            : ProgramModule(kDrawModule).errorString();
                return false;
            }
            paint(m_pPagePicture.get(), drawing);
        }
        m_PageDrawing = drawing;
    }
    const auto append = ProgramModuleEntry<AppendPictureFn>(kDrawModule, "ZvkGaugeAppendPicture");
    if (!append) {
        *why = ProgramModule(kDrawModule).errorString();
        return false;
    }
    if (!append(m_pPagePicture.get(), this, &m_strPicFmt, page)) {
        *why = QStringLiteral("its picture could not be written as \"%1\" into the work folder").arg(m_strPicFmt);
        return false;
    }
    return true;
}
