#pragma once
// Workbooks made and read back through the office suite by workbooks.py, and the
// program's helper beside the fixture's program.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "exportfixture.h"

// Runs the machine's python3 with `arguments` and gives what it wrote; it must succeed.
inline QByteArray RunPython(const QStringList& arguments)
{
    QProcess python;
    python.start("/usr/bin/python3", arguments);
    EXPECT_TRUE(python.waitForFinished(180000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

class WorkbookFixture : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVEK_BIN_DIR "/zvkxlschange.py"), programDir() + "zvkxlschange.py"));
    }

    // `spec`: {path: {"A1": value or "=formula"}}.
    void Make(const QJsonObject& spec)
    {
        QFile file(work.filePath("spec.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(spec).toJson());
        file.close();
        run({"make", file.fileName()});
    }

    // {path: {"A1": ["VALUE", 10], ...}} of the first sheets.
    QJsonObject Read(const QStringList& paths) { return QJsonDocument::fromJson(run(QStringList{"read"} + paths)).object(); }

    QString path(const QString& name) const { return work.filePath(name); }

    QByteArray run(const QStringList& arguments)
    {
        return RunPython(QStringList{ZORVEK_EXPORT_TESTS_DIR "/workbooks.py",
                                     QUrl::fromLocalFile(work.filePath("profile")).toString()} +
                         arguments);
    }

    // The key from grid column 0 into workbook column `key`, grid columns 1 and 2 into
    // `first` and `second`.
    void Map(const QString& key, const QString& first, const QString& second)
    {
        Column(0, "Key", "XLSM", "XLSC", key);
        Column(1, "Amount", "XLSM", "XLSC", first);
        Column(2, "Name", "XLSM", "XLSC", second);
    }

    QTemporaryDir work;
};
