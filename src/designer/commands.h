#pragma once
// The frame's commands as data: each id once, with its menu text, key and prompt
// ("status text\nshort name"); the menu, the tool bar and the keys are built from ids.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;

enum CommandId {
    ID_FILE_NEW_ZVK = 40000,
    ID_FILE_OPEN = 40016,
    ID_NEW_SHEET = 40032,
    ID_COPY_SHEET = 40048,
    ID_FILE_SAVE = 40064,
    ID_FILE_SAVE_AS = 40080,
    ID_PRINT_SETUP = 40096,
    ID_PRINT = 40112,
    ID_PRINT_PREVIEW = 40128,
    ID_APP_ABOUT = 40144,
    ID_APP_EXIT = 40160,
    ID_VIEW_TOOLBAR = 40176,
    ID_VIEW_STATUSBAR = 40192,
    ID_HTML_REBUILD = 40208,
    ID_HTML_REFRESH = 40224,
    ID_HTML_EDIT = 40256,
    ID_VIEW_PROPBAR = 40272,
    ID_VIEW_EXPLBAR = 40288,
    ID_SEND_MAIL = 40304,
    ID_RUN_ACTS = 40320,
    ID_APP_SITE = 40336,
    ID_APP_HELP = 40352,
    ID_SEND_XMAIL = 32844,
    ID_SEPARATOR = 0,
};

// One row of the command table.
struct CommandEntry {
    int id;
    QString text;  // menu text; "" for commands reached only by key
    QKeySequence key;
    QString prompt;
};

const QList<CommandEntry>& CommandEntries();
const CommandEntry* FindCommand(int id);
// The part of a prompt after "\n": tool tip and tool-bar text.
QString ShortName(const QString& prompt);

// The menu bar: top-level titles with their command ids (0 a separator).
struct TopMenu {
    QString title;
    QList<int> items;
};
const QList<TopMenu>& TopMenus();
// Tool-bar buttons in order (0 a separator) and whether a button shows its text.
const QList<int>& ToolBarButtons();
bool HasButtonText(int id);

// One QAction per command, its id as the action's data.
class CommandTable {
public:
    explicit CommandTable(QObject* owner);
    QAction* Action(int id) const { return m_actions.value(id); }
    const QHash<int, QAction*>& Actions() const { return m_actions; }
    // Prompts and tool tips from the language texts (the built-in ones when absent).
    void Retitle();

private:
    QHash<int, QAction*> m_actions;
};
