/*
 * Runs the program under test in a virtual X server started by a shell script, brings up openbox
 * on that display, and only then lets the program go on. Later calls find windows by caption and
 * drive them through xdotool, or read X properties through Xlib. Start must come first: it reads
 * the display and authority file that the script prints and stores them in m_display and m_tools,
 * which every xdotool run and every XOpenDisplay here depends on. The lookups poll through waitFor
 * and stop early once the program has ended. The destructor kills whatever still runs.
 */
#include "xsession.h"

#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "xclose.h"

namespace {
// Waits for `done` in steps of 100 ms, at most 30 s.
template <typename Test>
bool waitFor(Test done)
{
    // 300 tries at 100 ms each make 30 s. One last check after the final sleep catches a condition
    // met during that sleep.
    for (int i = 0; i < 300; ++i) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// The window manager announces itself on the root window once it manages windows.
bool windowManagerRuns(const QByteArray& display)
{
    // Each check opens its own connection and closes it before returning, so nothing lingers
    // between polls.
    Display* x = XOpenDisplay(display.constData());
    if (!x)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // Asks for at most one item of type window from the root window. Until the manager sets the
    // property, no data comes back.
    XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False),
                       0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data);
    // On any failure data stays null, so the check fails instead of reading an absent value.
    const bool runs = data && items == 1;
    if (data)
        XFree(data);
    XCloseDisplay(x);
    return runs;
}
}

XSession::~XSession()
{
    // Each process still running is killed and then given up to 10 s to end: the program first,
    // then the window manager.
    for (QProcess* process : {&m_program, &m_windowManager}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(10000);
    }
}

bool XSession::Start(const QStringList& arguments, const QString& folder,
                     const QProcessEnvironment& env, const QString& program)
{
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(folder);
    // The program waits for a line on its input: the window manager comes first.
    m_program.start(ZORVEK_SOURCE_DIR "/tests/designer/xvfbsession.sh",
                    QStringList{"sh", "-c", "echo \"$DISPLAY $XAUTHORITY\"; read go; exec \"$0\" \"$@\"",
                                program.isEmpty() ? QStringLiteral(ZORVEK_PROGRAM_PATH) : program} +
                        arguments);
    // The shell first prints "$DISPLAY $XAUTHORITY". If that line does not come within 30 s, Start
    // fails.
    if (!m_program.waitForReadyRead(30000))
        return false;
    const QList<QByteArray> x = m_program.readLine().trimmed().split(' ');
    // The line must be exactly a display name and an authority path separated by one space. Any
    // other word count fails Start.
    if (x.size() != 2)
        return false;
    m_display = x[0];
    // XAUTHORITY is set in this process too, so the Xlib connections opened here authenticate
    // against the same server.
    qputenv("XAUTHORITY", x[1]);
    // m_tools is the test's own environment plus this session's display and authority, and it is
    // used for openbox and every xdotool run.
    m_tools = QProcessEnvironment::systemEnvironment();
    m_tools.insert("DISPLAY", QString::fromLatin1(x[0]));
    m_tools.insert("XAUTHORITY", QString::fromLatin1(x[1]));
    m_windowManager.setProcessEnvironment(m_tools);
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    // Under heavy load openbox now and then ends at start (status 1) on a server that is
    // up; as in drive.py, it is started again, twice at most.
    const auto managerExited = [this] {
        m_windowManager.waitForFinished(0);  // only this notices the exit without an event loop
        return m_windowManager.state() == QProcess::NotRunning;
    };
    // Each pass starts openbox once, and there are at most three passes.
    for (int attempt = 1;; ++attempt) {
        m_windowManager.start("openbox", {"--sm-disable"});
        if (!m_windowManager.waitForStarted(10000))
            return false;
        // Success needs the manager's check property to appear while openbox is still running.
        // waitFor also stops early if openbox exits.
        if (waitFor([&] { return windowManagerRuns(m_display) || managerExited(); }) && !managerExited())
            break;
        // A timeout with openbox still alive is a failure with no retry. Only an exit allows
        // another start, and only up to the third attempt.
        if (!managerExited() || attempt == 3)
            return false;
    }
    // Releases the script's "read go", after which the shell execs the program with its arguments.
    m_program.write("go\n");
    return m_program.waitForBytesWritten(10000);
}

// Runs one xdotool command to its end, waiting up to 30 s, with the session's display. Returns
// trimmed standard output, which is empty when it prints nothing.
QByteArray XSession::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(m_tools);
    tool.start("xdotool", arguments);
    tool.waitForFinished(30000);
    return tool.readAllStandardOutput().trimmed();
}

unsigned long XSession::Window(const QString& caption)
{
    unsigned long window = 0;
    waitFor([&] {
        // xdotool prints one window id per line, and the first is taken. Empty output gives 0
        // through toULong, and polling stops early once the program has ended.
        window = xdotool({"search", "--onlyvisible", "--name", caption}).split('\n').value(0).toULong();
        return window != 0 || !Running();
    });
    return window;
}

unsigned long XSession::Box(const QString& caption, unsigned long other)
{
    Display* x = XOpenDisplay(m_display.constData());
    if (!x)
        return 0;
    unsigned long box = 0;
    waitFor([&] {
        // A window qualifies when it is not `other` and has a WM_TRANSIENT_FOR hint naming a
        // nonzero owner. This is what tells a box apart from the main window that shares its
        // caption.
        for (const QByteArray& id : xdotool({"search", "--onlyvisible", "--name", caption}).split('\n')) {
            ::Window owner = 0;
            if (!id.isEmpty() && id.toULong() != other && XGetTransientForHint(x, id.toULong(), &owner) &&
                owner != 0) {
                box = id.toULong();
                return true;
            }
        }
        // Without a match, polling goes on only while the program runs.
        return !Running();
    });
    XCloseDisplay(x);
    return box;
}

bool XSession::Gone(const QString& caption)
{
    return waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", caption}).isEmpty(); });
}

void XSession::Keys(unsigned long window, const QStringList& keys)
{
    // --sync waits until the window is really active, so the keys go to it and not to whatever had
    // focus.
    xdotool({"windowactivate", "--sync", QString::number(window)});
    xdotool(QStringList{"key", "--clearmodifiers", "--delay", "100"} + keys);
}

void XSession::Click(unsigned long window, int x, int y)
{
    xdotool({"windowactivate", "--sync", QString::number(window)});
    // The coordinates are relative to the window, not to the screen.
    xdotool({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)});
    xdotool({"click", "1"});
}

void XSession::Press(const QStringList& keys)
{
    xdotool(QStringList{"key", "--clearmodifiers", "--delay", "100"} + keys);
}

bool XSession::BecomesActive(unsigned long window)
{
    // Compares the decimal id xdotool prints with `window`, polling for up to 30 s.
    return waitFor([&] { return xdotool({"getactivewindow"}).toULong() == window; });
}

void XSession::Type(unsigned long window, const QString& text)
{
    xdotool({"windowactivate", "--sync", QString::number(window)});
    xdotool({"type", "--clearmodifiers", text});
}

bool XSession::Close(unsigned long window)
{
    return SendDeleteWindow(m_display, window);
}

bool XSession::MaximisedWithCaption(unsigned long window)
{
    Display* x = XOpenDisplay(m_display.constData());
    if (!x)
        return false;
    const Atom vertical = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    // The window manager sets the state a moment after the window shows.
    const bool maximised = waitFor([&] {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // Reads up to 32 atoms of _NET_WM_STATE, where the length is counted in 32-bit units.
        XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), 0, 32, False,
                           XA_ATOM, &type, &format, &items, &left, &data);
        int found = 0;
        for (unsigned long i = 0; data && i < items; ++i) {
            const Atom state = reinterpret_cast<Atom*>(data)[i];
            found += state == vertical || state == horizontal;
        }
        if (data)
            XFree(data);
        // Both the vertical and the horizontal maximised atoms must be listed; either one alone is
        // not enough.
        return found == 2;
    });
    int left = 0, top = 0;
    ::Window child = 0;
    // Translates the window's origin to root coordinates. A top above zero means the window starts
    // below the screen's top edge, with room above it for the caption.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    XCloseDisplay(x);
    return maximised && top > 0;
}

bool XSession::Finished()
{
    // Waits up to 60 s; false when the program is still running after that.
    return m_program.waitForFinished(60000);
}
