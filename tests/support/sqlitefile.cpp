/*
 * Opens the file through Qt's QSQLITE driver on a connection of its own and runs the statements in
 * order, stopping at the first failure with a test failure that quotes the driver.
 */
#include "support/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

bool CreateSqliteFile(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("test-fixture-") + path;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            ADD_FAILURE() << db.lastError().text().toStdString();
            ok = false;
        }
        for (const QString& statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
                ok = false;
            }
        }
        db.close();
    }
    // The block above has already destroyed `db`, so the connection is no longer in use when it is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}
