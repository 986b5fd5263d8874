#include "support/sampledb.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

QString ExamplesDir()
{
    return QStringLiteral(ZORVEK_EXAMPLES_DIR);
}

QString BuildSampleDatabase(const QString& dir)
{
    const QString db = dir + QStringLiteral("/sales.db");
    QProcess shell;
    shell.setStandardInputFile(ExamplesDir() + QStringLiteral("/sales.sql"));
    shell.start(QStringLiteral("sqlite3"), {db});
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed: " << shell.readAllStandardError().toStdString();
        return QString();
    }
    QFile::copy(ExamplesDir() + QStringLiteral("/sales.cube"), dir + QStringLiteral("/sales.cube"));
    return db;
}
