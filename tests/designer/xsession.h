#pragma once
// The real program under a virtual X server with a window manager (openbox), as a user
// has it: real keys through xdotool, windows found by their captions, their state read
// from the X server.

#include <QProcess>
#include <QStringList>

class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    // Ends what still runs: the program, then the window manager.
    ~XSession();

    // Starts the program (`program`, the built one when empty) with `arguments` in
    // `folder` once the window manager runs.
    bool Start(const QStringList& arguments, const QString& folder, const QProcessEnvironment& env,
               const QString& program = QString());
    // The visible window whose caption matches the regular expression `caption`, once it
    // shows; 0 when none does.
    unsigned long Window(const QString& caption);
    // The visible dialog (a window transient for another) other than `other` whose caption
    // matches `caption`, once it shows; 0 when none does. Boxes share the main window's caption.
    unsigned long Box(const QString& caption, unsigned long other = 0);
    // True once no visible window's caption matches.
    bool Gone(const QString& caption);
    // Activates `window` and presses `keys` (xdotool key names, such as "ctrl+s").
    void Keys(unsigned long window, const QStringList& keys);
    // Activates `window` and clicks its point (`x`, `y`) with the left button.
    void Click(unsigned long window, int x, int y);
    // Presses `keys` where the focus is, as a user does without clicking first.
    void Press(const QStringList& keys);
    // True once the window manager has `window` active.
    bool BecomesActive(unsigned long window);
    // Activates `window` and types `text`.
    void Type(unsigned long window, const QString& text);
    // The close request of the window manager's close button.
    bool Close(unsigned long window);
    // Whether the window manager has `window` maximised, with the window below the top
    // edge of the screen (its caption above it on the screen).
    bool MaximisedWithCaption(unsigned long window);
    // Waits for the program's end; false when it does not end.
    bool Finished();
    bool Running() const { return m_program.state() != QProcess::NotRunning; }
    int ExitCode() const { return m_program.exitCode(); }
    QByteArray Errors() { return m_program.readAllStandardError(); }

private:
    QByteArray xdotool(const QStringList& arguments);

    QProcess m_program;
    QProcess m_windowManager;
    QProcessEnvironment m_tools;
    QByteArray m_display;
};
