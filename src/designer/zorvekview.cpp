/*
 * A QWebEngineView that shows the report page from the HTML work folder. It prints synchronously
 * by running a local event loop until the engine signals that printing has finished.
 */
#include "designer/zorvekview.h"

#include <QEventLoop>
#include <QPrinter>

#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

CZorvekView::CZorvekView(QWidget* parent) : QWebEngineView(parent)
{
    // The page's own menu: back, forward, reload, view source are of no use here.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CZorvekView::RefreshHTML()
{
    // m_strHtmlDir is joined to the file name directly, with no separator added.
    load(QUrl::fromLocalFile(theApp.m_strHtmlDir + QStringLiteral("Zorvek.htm")));
}

void CZorvekView::PrintTo(QPrinter* printer)
{
    // The engine prints asynchronously; the preview wants the pages now.
    QEventLoop loop;
    bool printed = false;
    const auto finished = [&](bool success) {
        printed = success;
        loop.quit();
    };
    // Only a PDF-format printer that has an output file name takes the printToPdf path; an empty
    // name falls back to print().
    const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    if (file.isEmpty()) {
        // The connections are made before printing starts so the finish signal cannot be missed.
        // They belong to `loop`, so they end with it, and their by-reference captures stay valid
        // because exec blocks until the signal arrives.
        connect(this, &QWebEngineView::printFinished, &loop, finished);
        print(printer);
    } else {
        connect(this, &QWebEngineView::pdfPrintingFinished, &loop,
                [&](const QString&, bool success) { finished(success); });
        printToPdf(file, printer->pageLayout(), printer->pageRanges());
    }
    loop.exec();
    // A failure is only reported in a message box; the caller is not told.
    if (!printed)
        Ui().MessageBox(file.isEmpty() ? QStringLiteral("The page was not printed")
                                       : QStringLiteral("Cannot print to file ") + file + QStringLiteral(" !"),
                        UiServices::Ok, UiServices::Error);
}
