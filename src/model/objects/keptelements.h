#pragma once
// Elements of a document object that no property of this program took when it was read:
// the settings of a plug-in that is not loaded, a value its list does not offer. The
// next save writes them back as they were read, so a machine without the plug-in does
// not strip them.

#include <QList>
#include <QString>

struct KeptElement {
    QString name;
    QString data;        // decoded text
    QString attributes;  // raw attribute text
    QList<KeptElement> children;
};
using KeptElements = QList<KeptElement>;
