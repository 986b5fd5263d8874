// Main of the test programs without widgets.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/testfolders.h"

int main(int argc, char** argv)
{
    QTemporaryDir root;
    UseTemporaryFolders(root);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
