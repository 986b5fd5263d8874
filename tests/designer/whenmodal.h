#pragma once
// Drives a modal dialog of a test: runs `act` on it once it is the active modal
// widget (a dialog may load for a while before it runs modally).

#include <QApplication>
#include <QTimer>
#include <functional>

template <typename Dialog>
void WhenModal(std::function<void(Dialog*)> act, int tries = 1000)
{
    QTimer::singleShot(10, [act, tries] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            act(dialog);
        else if (tries > 0)
            WhenModal<Dialog>(act, tries - 1);
    });
}
