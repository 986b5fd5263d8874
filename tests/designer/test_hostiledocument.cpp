// Opening a document connects its data sources and runs their queries: a document
// handed on by mail loads no library through the SQLite ODBC driver while it opens.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "designerfixture.h"
#include "model/app/bautils.h"

// The sample report, copied with its database into a folder of its own, where a test
// changes its text before the window opens it with every box closed.
class HostileDocument : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), away.filePath("sales.db")));
        QFile sample(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.zvk"));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        text = QString::fromLatin1(sample.readAll());
    }

    void openText()
    {
        QFile report(away.filePath("sales.zvk"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(text.toLatin1());
        report.close();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->buttons().constFirst()->click();
        });
        closer.start(10);
        QDir::setCurrent(away.path());
        EXPECT_EQ(frame->SerializeXML(report.fileName(), 0), 1);
        QCoreApplication::processEvents();
    }

    static QString logged()
    {
        QFile log(LogFilePath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    const QString sqlite = "<DSN>Provider=SQLite;Data Source=sales.db</DSN>";
    QTemporaryDir away;
    QString text;
};

TEST_F(HostileDocument, OpeningItLoadsNoLibraryThroughSqlite)
{
    const QString library = away.filePath("ext.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_MARKER_LIBRARY), library));
    const QString marker = away.filePath("loaded");
    const QString odbc = "<DSN>Driver=SQLite3;Database=" + away.filePath("sales.db");
    text.replace(text.indexOf(sqlite), sqlite.size(), odbc + ";LoadExt=" + library + "</DSN>");
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(), odbc + "</DSN>");
    const qsizetype query = text.indexOf("<Qry>", products);
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>select LOAD_EXTENSION('" + library + "')");
    qputenv("ZORVEK_MARKER_FILE", marker.toUtf8());
    openText();
    qunsetenv("ZORVEK_MARKER_FILE");

    EXPECT_FALSE(QFile::exists(marker)) << "a library was loaded";
    // The log names the data sources (a box may be answered by a wait another test left
    // behind); the others still read their rows.
    const QString logged = HostileDocument::logged();
    EXPECT_TRUE(logged.contains("Data source <Regions> failed: LoadExt in the connection string")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> failed: function LOAD_EXTENSION is not allowed"))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains("Data source <Months>")) << logged.toStdString();
}

// Nor does any query of it write a file while it opens ("VACUUM INTO", "ATTACH").
TEST_F(HostileDocument, OpeningItWritesNoOtherFile)
{
    const QString keys = away.filePath("authorized_keys");
    const QString planted = away.filePath("planted.db");
    const qsizetype products = text.indexOf("<DS>Products");
    text.replace(text.indexOf(sqlite, products), sqlite.size(),
                 "<DSN>Driver=SQLite3;Database=" + away.filePath("sales.db") + "</DSN>");
    const qsizetype regionsQuery = text.indexOf("<Qry>");
    text.replace(regionsQuery, text.indexOf("</Qry>", regionsQuery) - regionsQuery, "<Qry>VACUUM INTO '" + keys + "'");
    const qsizetype query = text.indexOf("<Qry>", text.indexOf("<DS>Products"));
    text.replace(query, text.indexOf("</Qry>", query) - query, "<Qry>attach '" + planted + "' as x");
    openText();

    EXPECT_FALSE(QFile::exists(keys)) << "VACUUM INTO wrote a file";
    EXPECT_FALSE(QFile::exists(planted)) << "ATTACH made a file";
    const QString logged = HostileDocument::logged();
    const QString refused = "failed: A statement may read and write only the database its connection names";
    EXPECT_TRUE(logged.contains("Data source <Regions> " + refused)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Data source <Products> " + refused)) << logged.toStdString();
    EXPECT_FALSE(logged.contains("Data source <Months>")) << logged.toStdString();
}
