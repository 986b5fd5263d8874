/*
 * Helpers for designer tests that drive the real program from a python script. They check that the
 * needed tools are installed, write settings that trust a folder, copy in the sample report, and
 * run the script through the virtual-display wrapper with the program's home and config folders
 * inside the test folder.
 */
#include "atspidriver.h"

#include <QDir>
#include <QFile>

bool CanDriveTheDesigner()
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyatspi"});
    // Both checks must pass: the python module imports within 30 seconds and the bus launcher
    // exists.
    return probe.waitForFinished(30000) && probe.exitCode() == 0 &&
           QFile::exists("/usr/libexec/at-spi-bus-launcher");
}

void TrustFolder(const QString& folder)
{
    const QString settings = folder + "/config/Quillmark";
    QDir().mkpath(settings);
    QFile file(settings + "/Zorvek18.ini");
    // Append keeps any existing contents; RunDriver calls this only when the settings file is not
    // there yet.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write("[General]\nTrustedFolders=" + QFile::encodeName(folder) + "\n");
}

QString CopySample(const QString& folder)
{
    const QString examples = QStringLiteral(ZORVEK_EXAMPLES_DIR);
    const QString path = folder + "/sales.zvk";
    // The database is copied first, and the document is copied only if that succeeds. QFile::copy
    // does not overwrite files, so a folder that already holds either file gives an empty result.
    return QFile::copy(examples + "/sales.db", folder + "/sales.db") && QFile::copy(examples + "/sales.zvk", path)
               ? path
               : QString();
}

bool RunDriver(QProcess& driver, const QString& script, const QStringList& arguments, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVEK_HOME", folder + "/home");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    if (!QFile::exists(folder + "/config/Quillmark/Zorvek18.ini"))
        TrustFolder(folder);
    // Removing QT_QPA_PLATFORM keeps an inherited platform, such as offscreen, from replacing the
    // virtual X display.
    env.remove("QT_QPA_PLATFORM");
    driver.setProcessEnvironment(env);
    driver.setWorkingDirectory(folder);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(ZORVEK_SOURCE_DIR "/tests/designer/xvfbsession.sh",
                 QStringList{"/usr/bin/python3", ZORVEK_SOURCE_DIR "/tests/designer/" + script, ZORVEK_PROGRAM_PATH} +
                     arguments);
    // Waits up to five minutes; the script's exit code is left for the caller to check.
    return driver.waitForFinished(300000);
}
