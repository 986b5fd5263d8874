# The real designer under a virtual X server with a window manager, driven as a user:
# widgets found through the accessibility bus, real input through xdotool.
import collections
import os
import subprocess
import sys
import tempfile
import time

bus = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                     capture_output=True, text=True, check=True).stdout.split()
os.environ['DBUS_SESSION_BUS_ADDRESS'] = bus[0]
launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# What the window manager last said, for the failure line.
_manager_said = tempfile.TemporaryFile(mode='w+')


def _start_manager():
    _manager_said.seek(0)
    _manager_said.truncate()
    return subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL, stderr=_manager_said)


manager = _start_manager()


def _end_session():
    manager.terminate()
    launcher.terminate()
    subprocess.run(['kill', bus[1]])


def _says(command, text, seconds=60, until_ended=None):
    end = time.time() + seconds
    while time.time() < end:
        if text in subprocess.run(command, capture_output=True, text=True).stdout:
            return True
        if until_ended is not None and until_ended.poll() is not None:
            return False
        time.sleep(0.05)
    return False


# Both ready, not a moment later: the accessibility bus has its name, the window manager
# has announced itself on the root window.
if not _says(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
              'org.freedesktop.DBus.NameHasOwner', 'string:org.a11y.Bus'], 'boolean true'):
    print('failed: the accessibility bus did not start')
    _end_session()
    sys.exit(1)
# A window manager that ends before it announces itself (seen now and then when many
# sessions start at once) is started again, twice at most.
for attempt in range(3):
    if _says(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], 'window id', until_ended=manager):
        break
    if manager.poll() is None or attempt == 2:
        _manager_said.seek(0)
        said = _manager_said.read().strip().splitlines()
        print('failed: the window manager did not start (openbox exit status %s: %s)'
              % (manager.poll(), said[-1] if said else ''))
        _end_session()
        sys.exit(1)
    manager = _start_manager()
import pyatspi  # noqa: E402  (connects to the bus started above)
from gi.repository import GLib  # noqa: E402

designer = None
# The widgets the program announced as taking the keyboard focus, the newest last.
# Listened for before the program starts: it announces only what someone listens for.
_announced = collections.deque(maxlen=32)


def _took_focus(event):
    if event.detail1:
        try:
            _announced.append((event.source.getRoleName(), event.source))
        except Exception:  # gone already
            pass


pyatspi.Registry.registerEventListener(_took_focus, 'object:state-changed:focused')


def start(program, document):
    global designer
    designer = subprocess.Popen([program, document], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1'),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return designer


def stop():
    if designer is not None and designer.poll() is None:
        designer.terminate()
        designer.wait()
    _end_session()


# The program's windows that are on screen.
def windows():
    return subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(designer.pid)],
                          capture_output=True, text=True).stdout.split()


def poll(find, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.2)
    return None


# The newest announced widget of one of these roles that still has the keyboard focus.
# Not simply the newest: a view announces its current cell too while its editor has it.
def focused(*roles):
    while GLib.MainContext.default().iteration(False):
        pass
    for role, acc in reversed(_announced):
        try:
            if role in roles and acc.getState().contains(pyatspi.STATE_FOCUSED):
                return acc
        except Exception:  # gone meanwhile
            pass
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == 'Zorvek18':
            return app


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def named(root, role, name):
    return next((acc for acc in walk(root) if acc.getRoleName() == role and acc.name == name), None)


def cell(root, name):
    return poll(lambda: named(root, 'table cell', name))


# The value beside a property's label in the property bar.
def value_cell(props, label):
    row = named(props, 'table cell', label)
    return row.parent.getChildAtIndex(row.getIndexInParent() + 1)


# The value's editor as a double-click leaves it: a text with the keyboard focus, or a
# list of choices with its list open on screen, focused and showing its rows.
def value_editor(windows_before):
    acc = focused('text', 'list')
    if not acc or acc.getRoleName() == 'text':
        return acc
    rows = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    shown = rows and all(row.getState().contains(pyatspi.STATE_SHOWING) for row in rows)
    on_screen = len(windows()) > windows_before
    return acc if acc.parent.getRoleName() == 'combo box' and shown and on_screen else None


def chosen_row(choices):
    rows = (choices.getChildAtIndex(i) for i in range(choices.childCount))
    return next((row.name for row in rows if row.getState().contains(pyatspi.STATE_SELECTED)), None)


# Keys into an open list of choices, the last one choosing. With the accessibility bus
# on, the toolkit holds each key press back until the bus answers, yet acts on Return in
# an open list before that: a Return close behind a move would choose the row the move
# has not left yet. As a user watches the highlight, each move is seen before the next.
def keys_in_list(choices, names, what):
    *moves, last = names
    for move in moves:
        was = chosen_row(choices)
        keys(move)
        check('%s: %s moves in the list' % (what, move), poll(lambda: chosen_row(choices) != was, 30))
    keys(last)


def click(acc, times=1):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(e.x + e.width // 2), str(e.y + e.height // 2),
                    'click', '--repeat', str(times), '1'], check=True)


def keys(*names):
    subprocess.run(['xdotool', 'key', '--delay', '50', *names], check=True)


def type_text(text):
    subprocess.run(['xdotool', 'type', '--delay', '50', text], check=True)


def check(what, ok):
    if not ok:
        print('failed: ' + what)
        sys.exit(1)


def close_without_saving():
    """Closes the window, answers No to keeping the changes and expects exit code 0."""
    keys('alt+F4')
    answer = poll(lambda: named(application(), 'push button', 'No'), 30)
    check('closing asks whether to keep the changes', answer)
    click(answer)
    try:
        code = designer.wait(60)
    except Exception:
        code = None
    check('the program ends with exit code 0, not %s' % code, code == 0)
