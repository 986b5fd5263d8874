#pragma once
// Qt's own dialogs (font, colour, file) open smaller than their content wants: the
// lists show a few lines. These open at the size the content asks for, within the screen.

class QDialog;

// Resizes `dialog` to its content's size, as far as the screen allows, and runs it.
int ExecAtContentSize(QDialog* dialog);
