#pragma once
// The view of a gauge sheet: reads one cell of the sheet's data source, draws it on a
// dial into a memory picture, shows that picture in its tab and saves it for the page.

#include <QPointer>
#include <QRgb>
#include <QSize>
#include <QString>
#include <memory>

#include "model/objects/view.h"

class CBInfoDS;
class CBInfoProp;
class CBInfoSheet;
class CZorvekDoc;
class QImage;
class QWidget;

class CGaugeView : public CView {
public:
    // The view owns `doc`.
    explicit CGaugeView(CZorvekDoc* doc);
    ~CGaugeView() override;

    void OnInitialUpdate();
    // True once the view has its tab; a view without one shows nothing.
    bool HasTab() const { return m_bAdded; }
    void Reload() override { OnRefreshDS(0, 0); }
    // The tab's widget; made on first use where there is a window.
    QWidget* Widget() override;

    int OnRefreshDS(quintptr, quintptr);
    // Applies one property of the sheet; the picture is drawn anew at the next paint.
    void OnPropChanged(CBInfoProp* prop, bool = false);
    void CreateMemBitmap();
    void Render();
    void ReleaseMemBitmap();
    void ResetZoom();
    // Saves the page's picture and appends its element to `page`; false, with `why`,
    // when nothing was added (no data source, or the picture could not be written). The page's picture is "Gauge Size" square whatever the tab's size, so
    // a page is the same in the designer as in a batch run.
    bool MakeHTML(QString* page, QString* why);
    // What a paint of the tab shows: the picture, made first when there is none; null
    // when it cannot be made.
    const QImage* PaintedPicture();

    // The client area, as the tab's widget last reported it; empty without a widget.
    QSize m_clientSize{0, 0};

    // Made, drawn and written by the drawing module (draw/gaugepicture.cpp).
    std::shared_ptr<QImage> m_pMemBitmap;
    // The picture the page got last; the tab's picture when that is the same.
    std::shared_ptr<QImage> m_pPagePicture;
    QString m_strPicFmt;
    CBInfoDS* m_pDS = nullptr;
    CBInfoSheet* m_pSheet = nullptr;
    int m_nValCol = -1;
    int m_nValRow = -1;
    qint64 m_nMin = 0;
    // Unsigned: the scale of the largest 64-bit value, 10^19, needs it.
    quint64 m_nMax = 1;
    int m_nGaugeSize = 200;
    QRgb m_clrGauge = 0xFFC0C0C0;
    QString m_strCaption;

private:
    // What a picture shows; a picture is drawn again only when this changes.
    struct Drawing {
        bool drawn = false;
        double value = 0;
        quint64 max = 1;
        QString caption;
        QRgb colour = 0;
        bool transparent = false;
        QSize size;
        bool operator==(const Drawing&) const = default;
    };
    // What Render would draw into a picture of `size`; `drawn` is false while the value
    // cell is unset or there is no data source.
    Drawing currentDrawing(QSize size);
    void paint(QImage* picture, const Drawing& drawing);
    // "Gauge Size" squared within the picture bounds; a larger size is logged once.
    QSize gaugePictureSize();

    // The memory picture's size, known here without the graphics library.
    QSize m_MemSize;
    Drawing m_MemDrawing;
    Drawing m_PageDrawing;
    int m_nLoggedSize = 0;
    std::unique_ptr<CZorvekDoc> m_pDoc;
    QPointer<QWidget> m_pWidget;
    bool m_bAdded = false;
};

// The scale's maximum for a value: the smallest power of ten that is at least the
// value, 1 for values of 1 or less; every 64-bit value has its scale.
quint64 GaugeScaleMax(qint64 value);
