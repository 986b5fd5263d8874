#pragma once
// The view of a chart sheet: the rows of the sheet's data source and the sheet's chart
// properties as a chart in its tab, and as a picture in the report page. The chart is
// drawn by modules of their own (the tab's widget, or the picture program of runs
// without a window), so the plug-in itself maps no widget library.

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "chartrequest.h"
#include "model/objects/view.h"

class CBInfoDS;
class CBInfoProp;
class CBInfoSheet;
class CZorvekDoc;
class IRepPlugIn;
class QImage;

class CChartView : public CView {
public:
    explicit CChartView(CZorvekDoc* doc);
    ~CChartView() override;

    void OnInitialUpdate();
    // True once the view has its tab; a view without one shows nothing.
    bool HasTab() const { return m_bAdded; }
    // True once the chart was filled from an open result, with rows or none: the page
    // expects its picture, which is not made when "Size" is not a positive width.
    bool WantsPicture() const { return m_bFilled; }
    // Why the last fill had nothing to draw though its data source was open; empty
    // when it had something.
    const QString& FillFault() const { return m_strFillFault; }
    void Reload() override { OnRefreshDS(0, 0); }
    // The tab's chart; made on first use where there is a window.
    QWidget* Widget() override;

    int OnRefreshDS(quintptr, quintptr);
    void FillChart();
    void ApplyProp(CBInfoProp* prop, int refill);
    static void ParseFontProp(const CBInfoProp* prop, ChartFont* font);
    // The picture as the page gets it: m_nPicWidth wide with the view's aspect ratio,
    // laid out at the view's size and drawn at the picture's; for "png" opaque white is
    // transparent. Null when the chart was never filled or a side comes out below one
    // pixel. Drawn in this process, which has a widget application, and made by the
    // picture module (draw/chartimage.cpp).
    std::shared_ptr<QImage> Picture(const QString& format);
    // The same picture as a file of `format`, drawn and encoded by the picture program
    // for a process without widgets; empty when there is none.
    QByteArray PictureFile(const QString& format);
    // Writes the picture and appends its element to `page`; false when there is nothing
    // to show or it could not be written (nothing appended then).
    bool MakeHTML(QString* page);

    IRepPlugIn* m_pPlugIn = nullptr;
    CBInfoSheet* m_pSheet = nullptr;
    ChartRequest m_Chart;  // what the chart shows
    QList<QStringList> m_lstRows;
    CBInfoDS* m_pDS = nullptr;
    QList<int> m_arCols;
    int m_nPicWidth = 800;
    int m_nScale = 1;

private:
    void refresh();
    QSize clientSize() const;

    struct PictureRequest {
        ChartRequest chart;
        QSize client;
        QSize size;
        bool clearWhite = false;
        QString format;
        bool operator==(const PictureRequest&) const = default;
    };
    // The page's picture in `format` as the chart stands; false when there is none.
    bool pictureRequest(const QString& format, PictureRequest* request) const;
    // Logs a picture size cut to the bounds.
    void reportBound(const PictureRequest& request) const;
    // The page's picture (chartpixels.h) as raw pixels; empty when it was not drawn.
    QByteArray drawPicture(const PictureRequest& request);
    // The page's picture as the file of its format; empty when it was not drawn.
    QByteArray drawPictureFile(const PictureRequest& request);

    PictureRequest m_LastRequest;
    std::shared_ptr<QImage> m_LastPicture;
    QByteArray m_LastFile;

    std::unique_ptr<CZorvekDoc> m_pDoc;
    QPointer<QWidget> m_pWidget;
    bool m_bAdded = false;
    bool m_bFilled = false;
    QString m_strFillFault;
};
