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
    // Saves the picture and appends its element to `page`; false when nothing was added.
    bool MakeHTML(QString* page);
    // What a paint of the tab shows: the picture, made first when there is none; null
    // when it cannot be made.
    const QImage* PaintedPicture();

    // The client area, as the tab's widget last reported it; empty without a widget.
    QSize m_clientSize{0, 0};

    // Made, drawn and written by the drawing module (draw/gaugepicture.cpp).
    std::shared_ptr<QImage> m_pMemBitmap;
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
    std::unique_ptr<CZorvekDoc> m_pDoc;
    QPointer<QWidget> m_pWidget;
    bool m_bAdded = false;
};

// The scale's maximum for a value: the smallest power of ten that is at least the
// value, 1 for values of 1 or less; every 64-bit value has its scale.
quint64 GaugeScaleMax(qint64 value);
