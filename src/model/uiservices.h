#pragma once
// What the model asks of the window: boxes, status texts, the wait cursor and the
// bars that mirror the model. The designer installs its own implementation; batch
// runs and tests use one that never blocks.

#include <QString>

#include "model/binfoprop.h"

class UiServices {
public:
    enum Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum Icon { Information, Warning, Error, Question, NoIcon };
    enum Answer { AnswerOk, AnswerCancel, AnswerYes, AnswerNo };

    virtual ~UiServices() = default;

    // Shows a box and returns the answer; without a window it returns `byDefault`.
    virtual Answer MessageBox(const QString& text, Buttons buttons = Ok, Icon icon = Information,
                              Answer byDefault = AnswerOk) = 0;
    virtual void StatusText(const QString& text) = 0;
    virtual void WaitCursor(bool busy) = 0;
    // Shows `props` in the property bar; `mode` tags the kind of list ('P', 'R', 'S'...).
    virtual void ShowProps(PropList* props, char mode) = 0;
    virtual void SetExplorerItemText(void* treeItem, const QString& text) = 0;
};

// Used where there is no window: a box becomes a log line and takes its default answer.
class LogUiServices : public UiServices {
public:
    Answer MessageBox(const QString& text, Buttons buttons, Icon icon, Answer byDefault) override;
    void StatusText(const QString&) override {}
    void WaitCursor(bool) override {}
    void ShowProps(PropList*, char) override {}
    void SetExplorerItemText(void*, const QString&) override {}
};

UiServices& Ui();
// Installs `services` (not owned); null puts back the log-only services.
void SetUiServices(UiServices* services);
