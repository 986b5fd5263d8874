/*
 * Returns the version string that the build defines as ZORVEK_VERSION.
 */
#include "shell/version.h"

QString ProgramVersion()
{
    return QStringLiteral(ZORVEK_VERSION);
}
