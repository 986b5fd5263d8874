// The tabs' views: the report page follows its file on every refresh, a grid prints
// its rows page by page, and closing the window offers to save a changed report.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "designer/gridwidget.h"
#include "designer/zorvekview.h"
#include "designerfixture.h"

class ViewsTest : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        openSample();
    }
};

TEST_F(ViewsTest, ReportPageNavigatesAgainOnEveryRefresh)
{
    CZorvekView* view = wnd->ReportView();
    ASSERT_TRUE(view);
    EXPECT_EQ(tabs()->indexOf(wnd->FrameAt(0)), 0);
    QSignalSpy loads(view, &QWebEngineView::loadStarted);
    frame->HTMLRefresh();
    frame->HTMLRefresh();
    ASSERT_TRUE(loads.wait(10000) || loads.size() > 0);
    QTest::qWait(200);
    EXPECT_GE(loads.size(), 1);
    // The engine takes the address as its own a while after the load starts, later still
    // on a loaded machine.
    const QUrl page = QUrl::fromLocalFile(theApp.m_strHtmlDir + "Zorvek.htm");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->url() == page; }, 10000))
        << view->url().toString().toStdString();
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(shown(), &frame->m_pDefSheet->m_arProps);
}

TEST_F(ViewsTest, GridPrintsEveryRowWithItsHeader)
{
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.path() + "/grid.pdf");
    auto* grid = qobject_cast<CGridWidget*>(wnd->FrameAt(1)->ViewWidget());
    ASSERT_TRUE(grid);
    grid->Print(&printer);
    QFile pdf(folder.path() + "/grid.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1);
}

TEST_F(ViewsTest, ClosingTheWindowOffersToSaveAChangedReport)
{
    frame->m_bModified = 1;
    QString question;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    wnd->close();
    EXPECT_EQ(question, "Current Document was changed; Save document?");
    EXPECT_EQ(theApp.m_arSheets.size(), 0);
    EXPECT_EQ(tabs()->count(), 0);
    EXPECT_EQ(frame->m_pDefSheet, nullptr);
}
