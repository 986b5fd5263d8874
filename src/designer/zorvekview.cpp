#include "designer/zorvekview.h"

#include <QEventLoop>
#include <QPrinter>

#include "model/app/zorvekapp.h"

CZorvekView::CZorvekView(QWidget* parent) : QWebEngineView(parent)
{
    // The page's own menu: back, forward, reload, view source are of no use here.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CZorvekView::RefreshHTML()
{
    load(QUrl::fromLocalFile(theApp.m_strHtmlDir + QStringLiteral("Zorvek.htm")));
}

void CZorvekView::PrintTo(QPrinter* printer)
{
    // The engine prints asynchronously; the preview wants the pages now.
    QEventLoop loop;
    connect(this, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
    print(printer);
    loop.exec();
}
