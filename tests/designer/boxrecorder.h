#pragma once
// While started, answers every message box with its default button (or rejects it) as
// soon as it is open and adds its text to `texts`, instead of waiting for a person.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class BoxRecorder {
public:
    explicit BoxRecorder(QStringList* texts)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [texts] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            *texts << box->text();
            box->defaultButton() ? box->defaultButton()->click() : box->reject();
        });
    }
    void Start() { m_timer.start(20); }
    void Stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};
