#include "atspidriver.h"

#include <QFile>

bool CanDriveTheDesigner()
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyatspi"});
    return probe.waitForFinished(30000) && probe.exitCode() == 0 &&
           QFile::exists("/usr/libexec/at-spi-bus-launcher");
}

bool RunDriver(QProcess& driver, const QString& script, const QStringList& arguments, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", folder + "/home");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.remove("QT_QPA_PLATFORM");
    driver.setProcessEnvironment(env);
    driver.setWorkingDirectory(folder);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(ZORVEK_SOURCE_DIR "/tests/designer/xvfbsession.sh",
                 QStringList{"/usr/bin/python3", ZORVEK_SOURCE_DIR "/tests/designer/" + script, ZORVEK_PROGRAM_PATH} +
                     arguments);
    return driver.waitForFinished(300000);
}
