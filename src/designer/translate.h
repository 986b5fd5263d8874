#pragma once
// Re-texting of the window from the language texts (only while a three-letter
// language code is active; English has no texts, so nothing changes).

#include <QString>

class QMenuBar;
class QWidget;

// Top-level items by prefix + position, commands by prefix + command id.
void TranslateMenu(QMenuBar* menuBar, const QString& prefix);
// The caption by the bare key, each control by key + its id (the property below).
void TranslateDialog(QWidget* dialog, const QString& key);
// The dynamic property that gives a dialog control its id.
inline constexpr char kControlId[] = "controlId";
