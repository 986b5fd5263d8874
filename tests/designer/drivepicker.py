# Drives the real designer as a user would, under a virtual X server with a window
# manager: finds widgets through the accessibility bus and acts with real pointer input.
# Opens the member picker of the "MDXC" row of the "Cube" data source, clicks an
# explorer node, then a tab, each while the picker is open, and expects the picker gone
# and that click to have reached its node or tab. Prints what failed; exit code 1.
# Arguments: the program, the document.
import os
import subprocess
import sys
import time

program, document = sys.argv[1:3]
bus = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                     capture_output=True, text=True, check=True).stdout.split()
os.environ['DBUS_SESSION_BUS_ADDRESS'] = bus[0]
launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
manager = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
import pyatspi  # noqa: E402  (connects to the bus started above)

designer = subprocess.Popen([program, document], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1'),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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


def click(acc, times=1):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(e.x + e.width // 2), str(e.y + e.height // 2),
                    'click', '--repeat', str(times), '1'], check=True)


def windows():
    return subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(designer.pid)],
                          capture_output=True, text=True).stdout.split()


def check(what, ok):
    if not ok:
        print('failed: ' + what)
        sys.exit(1)


try:
    explorer = poll(lambda: named(application(), 'frame', 'Object Explorer'))
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its bars', explorer and props)
    click(cell(explorer, 'Data Sources'), 2)
    click(cell(explorer, 'Cube'))
    members = cell(props, '[Time].[Calendar].[Year]')
    check('the data source shows its member list', members)
    shown = len(windows())
    click(members)
    check('the picker opens', poll(lambda: len(windows()) > shown, 30))
    time.sleep(0.5)

    click(cell(explorer, 'HTML'))
    check('a click on a node closes the picker', poll(lambda: len(windows()) == shown, 30))
    check('that click selects the node', cell(props, 'Param Properties'))

    click(cell(explorer, 'Cube'))
    click(cell(props, '[Time].[Calendar].[Year]'))
    check('the picker opens again', poll(lambda: len(windows()) > shown, 30))
    time.sleep(0.5)
    tab = poll(lambda: named(application(), 'page tab', 'By category'))
    check('the sheet has its tab', tab)
    click(tab)
    check('a click on a tab closes the picker', poll(lambda: len(windows()) == shown, 30))
    # The tab's sheet becomes the current object: its rows in the property bar.
    check('that click makes the tab current', cell(props, 'List Properties'))
    print('passed')
finally:
    designer.terminate()
    designer.wait()
    manager.terminate()
    launcher.terminate()
    subprocess.run(['kill', bus[1]])
