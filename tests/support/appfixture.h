#pragma once
// A fresh application state per test: empty registry, no plug-ins, a program folder
// and a data folder of the test's own, an options file of its own.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/qtprint.h"
#include "support/recordingui.h"

class IRepPlugIn;

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Start-up registration against the fixture's folders.
    void Register();
    // `plugIn` taken in as the loader takes a module in: appended, told its application
    // and index, initialised.
    static void LoadPlugIn(IRepPlugIn* plugIn);
    QString programDir() const { return program.path() + "/"; }
    QString dataDir() const { return data.path() + "/"; }

    QTemporaryDir program;
    QTemporaryDir data;
    RecordingUi ui;
};
