#pragma once
// A python script driving the real designer through the accessibility bus and xdotool,
// run under a virtual X server.

#include <QProcess>
#include <QStringList>

// The settings of a program started with XDG_CONFIG_HOME at `folder`/config, trusting
// the documents in `folder` as a user does who keeps reports there.
void TrustFolder(const QString& folder);
// Copies the sample report and its database into `folder`; the document's path, or an
// empty text when a copy failed.
QString CopySample(const QString& folder);
// Whether python3-pyatspi and at-spi2-core are installed.
bool CanDriveTheDesigner();
// Runs tests/designer/`script` with the program and `arguments` in `folder`, its own
// settings there; false when it does not end.
bool RunDriver(QProcess& driver, const QString& script, const QStringList& arguments, const QString& folder);
