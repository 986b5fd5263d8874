/*
 * Copies the sample SQLite database and its cube file from the build's examples folder into a test
 * folder.
 */
#include "support/sampledb.h"

#include <QFile>
#include <gtest/gtest.h>

QString ExamplesDir()
{
    return QStringLiteral(ZORVEK_EXAMPLES_DIR);
}

QString CopySampleDatabase(const QString& dir)
{
    const QString db = dir + QStringLiteral("/sales.db");
    for (const char* name : {"sales.db", "sales.cube"}) {
        const QString file = QLatin1String("/") + QLatin1String(name);
        // QFile::copy fails when the target already exists.
        if (!QFile::copy(ExamplesDir() + file, dir + file)) {
            ADD_FAILURE() << "cannot copy " << qPrintable(ExamplesDir() + file);
            return QString();
        }
    }
    return db;
}
