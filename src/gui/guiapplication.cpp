// Made here so that the program itself links no Qt Gui.
#include <QGuiApplication>

extern "C" __attribute__((visibility("default"))) QCoreApplication*
ZorvekMakeGuiApplication(int* argc, char** argv)
{
    return new QGuiApplication(*argc, argv);
}
