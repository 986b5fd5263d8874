#include <QCoreApplication>

#include "shell/application.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZorvekMain(QCoreApplication::arguments());
}
