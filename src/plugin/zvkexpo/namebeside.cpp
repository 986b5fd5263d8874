/*
 * Draws random parts until the resulting name is taken by no file.
 */
#include "namebeside.h"

#include <QFileInfo>
#include <QRandomGenerator>

QString UnusedNameBeside(const QDir& folder, const QString& stem, const QString& suffix)
{
    QString name;
    do {
        // Pads 0x1a2b to "00001a2b", so every random part is eight digits long.
        const QString random = QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        name = folder.filePath(QStringLiteral(".%1.%2.%3").arg(stem, random, suffix));
    } while (QFileInfo::exists(name));
    return name;
}
