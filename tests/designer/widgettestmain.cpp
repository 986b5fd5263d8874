// Main of every test program that needs widgets (the designer, its dialogs, the
// plug-ins' views): a widget application as the designer has.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/testfolders.h"

int main(int argc, char** argv)
{
    QTemporaryDir root;
    UseTemporaryFolders(root);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
