/*
 * Keeps the frame's commands as static tables built on first use. Each table entry pairs a command
 * id with its menu text, shortcut and a prompt of the form "status text\nshort name". Menus and
 * the tool bar are lists of ids, where 0 marks a separator. CommandTable makes one QAction per
 * entry, keyed by id. Retitle then fills each action's status tip, tool tip and icon text from the
 * language texts, falling back to the built-in prompt when a text is empty.
 */
#include "designer/commands.h"

#include <QAction>

#include "model/app/uitext.h"

const QList<CommandEntry>& CommandEntries()
{
    // ID_SEND_MAIL and ID_SEND_XMAIL appear in no menu or tool-bar list below, so only their
    // actions' shortcuts reach them.
    static const QList<CommandEntry> entries = {
        {ID_FILE_NEW_ZVK, "New Zorvek", {}, "Create a new sheet\nNew Sheet"},
        {ID_FILE_OPEN, "&Open...\tCtrl+O", QKeySequence("Ctrl+O"), "Open an existing document\nOpen"},
        {ID_NEW_SHEET, "&New Sheet\tCtrl+N", QKeySequence("Ctrl+N"), "New sheet\nNew sheet"},
        {ID_COPY_SHEET, "New Sheet as Copy\tCtrl+R", QKeySequence("Ctrl+R"),
         "New sheet as Copy\nCopy Sheet"},
        {ID_FILE_SAVE, "&Save\tCtrl+S", QKeySequence("Ctrl+S"), "Save the active document\nSave"},
        {ID_FILE_SAVE_AS, "Save &As...", {}, "Save the active document with a new name\nSave As"},
        {ID_PRINT, "&Print...\tCtrl+P", QKeySequence("Ctrl+P"), "Print the active document\nPrint"},
        {ID_PRINT_PREVIEW, "&Print preview", {}, "Print Preview\nPrint Preview"},
        {ID_PRINT_SETUP, "P&rint Setup...", {},
         "Change the printer and printing options\nPrint Setup"},
        {ID_RUN_ACTS, "Run Acts", QKeySequence("Ctrl+T"), "Run all Tasks/nRun Tasks"},
        {ID_APP_EXIT, "E&xit", {}, "Quit the application; prompts to save documents\nExit"},
        {ID_HTML_REBUILD, "Rebuild HTML\tF6", QKeySequence("F6"),
         "Rebuild Zorvek18 Document\nRebuild"},
        {ID_HTML_REFRESH, "Refresh HTML Doc\tF5", QKeySequence("F5"), "Refresh HTML\nRefresh"},
        {ID_HTML_EDIT, "Edit HTML Layout\tF4", QKeySequence("F4"), "Edit HTML\nEdit HTML"},
        {ID_VIEW_EXPLBAR, "Explorer Bar", {}, "Show or hide Explorer bar\nToggle Explorer Bar"},
        {ID_VIEW_PROPBAR, "&Property Bar", {}, "Show or hide Property bar\nToggle Property Bar"},
        {ID_VIEW_TOOLBAR, "&Toolbar", {}, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUSBAR, "&Statusbar", {}, "Show or hide the status bar\nToggle StatusBar"},
        {ID_APP_HELP, "&Help\tF1", QKeySequence("F1"), "Help Information"},
        {ID_APP_SITE, "&Zorvek18 Site", {}, "Browse Zorvek18 Site"},
        {ID_APP_ABOUT, "&About Zorvek...", {},
         "Display program information, version number and copyright\nAbout"},
        {ID_SEND_MAIL, "", QKeySequence("Ctrl+M"),
         "Send the active document through electronic mail\nSend Mail"},
        {ID_SEND_XMAIL, "", QKeySequence("Ctrl+E"), ""},
    };
    return entries;
}

const CommandEntry* FindCommand(int id)
{
    // Linear scan of the table; returns null for an id it lacks, such as ID_SEPARATOR.
    for (const CommandEntry& entry : CommandEntries())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

QString ShortName(const QString& prompt)
{
    const qsizetype newline = prompt.indexOf(u'\n');
    // For "Save the active document\nSave" this returns "Save". A prompt without a newline is
    // returned whole, so it serves as both status text and short name.
    return newline < 0 ? prompt : prompt.mid(newline + 1);
}

const QList<TopMenu>& TopMenus()
{
    // Ids are looked up in the command table; each 0 in an item list stands for a separator.
    static const QList<TopMenu> menus = {
        {"&File",
         {ID_FILE_NEW_ZVK, ID_FILE_OPEN, ID_NEW_SHEET, ID_COPY_SHEET, ID_SEPARATOR, ID_FILE_SAVE,
          ID_FILE_SAVE_AS, ID_SEPARATOR, ID_PRINT, ID_PRINT_PREVIEW, ID_PRINT_SETUP, ID_SEPARATOR,
          ID_RUN_ACTS, ID_SEPARATOR, ID_APP_EXIT}},
        {"&View",
         {ID_HTML_REBUILD, ID_HTML_REFRESH, ID_HTML_EDIT, ID_SEPARATOR, ID_VIEW_EXPLBAR,
          ID_VIEW_PROPBAR, ID_VIEW_TOOLBAR, ID_VIEW_STATUSBAR}},
        {"Help", {ID_APP_HELP, ID_APP_SITE, ID_APP_ABOUT}},
    };
    return menus;
}

const QList<int>& ToolBarButtons()
{
    static const QList<int> buttons = {
        ID_FILE_OPEN,     ID_FILE_SAVE,    ID_NEW_SHEET,   ID_COPY_SHEET, ID_SEPARATOR,
        ID_PRINT,         ID_PRINT_PREVIEW, ID_SEPARATOR,  ID_HTML_REBUILD, ID_HTML_REFRESH,
        ID_HTML_EDIT,     ID_SEPARATOR,    ID_VIEW_PROPBAR, ID_VIEW_EXPLBAR, ID_SEPARATOR,
        ID_APP_ABOUT,     ID_SEPARATOR,
    };
    return buttons;
}

bool HasButtonText(int id)
{
    // Only these five tool-bar buttons show their text; every other id, separators included, gives
    // false.
    return id == ID_FILE_OPEN || id == ID_NEW_SHEET || id == ID_COPY_SHEET ||
           id == ID_HTML_REFRESH || id == ID_HTML_EDIT;
}

CommandTable::CommandTable(QObject* owner)
{
    // Each action is made a child of owner, so it is deleted with owner; the hash holds plain
    // pointers.
    for (const CommandEntry& entry : CommandEntries()) {
        auto* action = new QAction(entry.text, owner);
        action->setData(entry.id);
        action->setShortcut(entry.key);
        // The keys work wherever the focus is in the frame, the bars included.
        action->setShortcutContext(Qt::WindowShortcut);
        // Keyed by id; ids in the table are distinct, so no insert replaces an earlier action.
        m_actions.insert(entry.id, action);
    }
    // Run once here so tips exist before any language change calls Retitle again.
    Retitle();
}

void CommandTable::Retitle()
{
    for (const CommandEntry& entry : CommandEntries()) {
        // An empty language text falls back to the built-in prompt. For example, with no text for
        // ID_FILE_SAVE the status tip is "Save the active document" and the tool tip and icon text
        // are "Save".
        const QString translated = LTxtById(entry.id);
        const QString prompt = translated.isEmpty() ? entry.prompt : translated;
        // Never null here: the constructor inserted an action for every entry of this same table.
        QAction* action = m_actions.value(entry.id);
        // section(u'\n', 0, 0) keeps the text before the first newline, or the whole prompt when
        // there is none.
        action->setStatusTip(prompt.section(u'\n', 0, 0));
        action->setToolTip(ShortName(prompt));
        action->setIconText(ShortName(prompt));
    }
}
