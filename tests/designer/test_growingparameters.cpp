// A document whose parameter values name one another until the text would double
// forty times opens in the window: the text is refused with a box naming a parameter,
// and nothing crashes or runs out of memory. Each opening of a document says it again.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "boxrecorder.h"
#include "designerfixture.h"
#include "model/app/stepfailures.h"
#include "model/expr/substitution.h"

class GrowingParameters : public DesignerFixture {};

TEST_F(GrowingParameters, OpeningShowsABoxNamingAParameter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_EXAMPLES_DIR "/sales.db"), folder.filePath("sales.db")));
    QString document = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\n<root>\n"
                       "<DS>D<Name>D</Name><tpDS>SQL</tpDS><DSN>Provider=SQLite;Data Source=sales.db</DSN>"
                       "<Qry>select 1 as x -- `A1</Qry></DS>\n<SHEET>";
    QString prms;
    for (int i = 1; i <= 40; ++i) {
        document += QStringLiteral("<PrmVal>`A%1`A%1</PrmVal>").arg(i + 1);
        prms += QStringLiteral("<PRM>A%1<Name>A%1</Name><PrmVal>`A%2`A%2</PrmVal><bVis>0</bVis></PRM>\n").arg(i).arg(i + 1);
    }
    document += "</SHEET>\n<SHEET>S<Name>S</Name><Title>`A1</Title><cDS>D</cDS><tpVW>GRID</tpVW><bVis>1</bVis></SHEET>\n" +
        prms + "</root>\n";
    QFile file(folder.filePath("doubling.zvk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toLatin1());
    file.close();

    QStringList boxes;
    BoxRecorder recorder(&boxes);
    recorder.Start();
    QDir::setCurrent(folder.path());
    EXPECT_EQ(frame->SerializeXML(file.fileName(), 0), 1);
    QCoreApplication::processEvents();
    recorder.Stop();

    const QRegularExpression refused("^Parameter <A\\d+> grows the text past 16777216 more characters; "
                                     "the text is not used$");
    EXPECT_EQ(boxes.filter(refused).size(), 1) << boxes.join(u'|').toStdString();

    // Opened again, as the Open command does, or opened under another name: the box
    // is shown again for what that document refuses.
    ASSERT_TRUE(QFile::copy(file.fileName(), folder.filePath("other.zvk")));
    for (const QString& path : {file.fileName(), folder.filePath("other.zvk")}) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        recorder.Start();
        frame->m_bModified = 0;  // as the Open command leaves it once asked
        frame->InitZVK(path);
        EXPECT_EQ(frame->SerializeXML(path, 0), 1);
        QCoreApplication::processEvents();
        recorder.Stop();
        EXPECT_EQ(boxes.filter(refused).size(), 1) << boxes.join(u'|').toStdString();
    }
    TakeRefusedSubstitutions();
}
