// The export sample is stored as the program writes it.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/document/mainframe.h"
#include "support/appfixture.h"
#include "zvkexpoplugin.h"

namespace {

class ExportSample : public AppFixture {};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array rather than failing the test here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ExportSample, IsStoredAsTheWriterWritesIt)
{
    Register();
    CZVKexpo plugIn;
    LoadPlugIn(&plugIn);
    CMainFrame frame;
    frame.InitZVK();
    const QString sample = QStringLiteral(ZORVEK_SOURCE_DIR "/examples/export.zvk");
    // Mode 0 reads the sample and must return 1, and the ASSERT stops the test otherwise, so it is
    // only written back in mode 1 after a successful read.
    ASSERT_EQ(frame.SerializeXML(sample, 0), 1);
    QTemporaryDir out;
    ASSERT_EQ(frame.SerializeXML(out.filePath("export.zvk"), 1), 1);
    // The written copy must match the sample byte for byte, so any change in order, spacing or
    // encoding fails.
    EXPECT_EQ(bytesOf(out.filePath("export.zvk")), bytesOf(sample));
}

}  // namespace
