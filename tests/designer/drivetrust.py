# Opens documents from outside the trusted folders in the real designer, one after the
# other, and presses nothing: each must show its message bar (found through the
# accessibility bus) and, five seconds on, must have made or changed no file under the
# user's home and temporary folders, nor left a driver's log in /tmp. Then the sample,
# also untrusted, shows no rows until its bar's "Enable Data" is clicked.
# Arguments: the program, the user's home, the temporary folder, the sample, then the
# documents. Prints what failed; exit code 1.
import getpass
import os
import subprocess
import sys
import time

import drive
from drive import application, check, click, named, poll, stop, walk

program, home, temporary, sample = sys.argv[1:5]
documents = sys.argv[5:]
folder = os.getcwd()


def start(document):
    env = dict(os.environ, HOME=home, TMPDIR=temporary, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1',
               XDG_DATA_HOME=os.path.join(folder, 'data'), XDG_CACHE_HOME=os.path.join(folder, 'cache'))
    drive.designer = subprocess.Popen([program, document], env=env, cwd=os.path.dirname(document),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end():
    drive.designer.terminate()
    drive.designer.wait()


# Every file and folder with its size and time of change; the program's own runtime
# folder, which it makes in the temporary folder when the session has none, is its own.
def listing():
    found = {}
    for top in (home, temporary):
        for root, folders, files in os.walk(top):
            folders[:] = [f for f in folders if not (root == temporary and f.startswith('runtime-'))]
            for name in folders + files:
                path = os.path.join(root, name)
                try:
                    info = os.lstat(path)
                except FileNotFoundError:
                    continue
                found[path] = (info.st_size, info.st_mtime_ns)
    return found


def driver_logs():
    found = {}
    for name in os.listdir('/tmp'):
        if name.startswith(('mylog_', 'psqlodbc_')):
            try:
                info = os.stat(os.path.join('/tmp', name))
            except FileNotFoundError:
                continue
            found[name] = (info.st_size, info.st_mtime_ns)
    return found


def named_anywhere(name):
    return next((acc for acc in walk(application()) if acc.name == name), None)


try:
    for document in documents:
        before = listing()
        logs_before = driver_logs()
        start(document)
        what = os.path.basename(document)
        check('%s: the message bar shows' % what, poll(lambda: named_anywhere('Message Bar')))
        check('%s: its button has its name' % what, poll(lambda: named(application(), 'push button', 'Enable Data')))
        time.sleep(5)
        check('%s: the program still runs' % what, drive.designer.poll() is None)
        after = listing()
        changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path))
        check('%s: no file made or changed: %s' % (what, changed), not changed)
        # The PostgreSQL driver's logs name the program, the user and the process, in
        # /tmp whatever TMPDIR says; a name merely holding our number is another's, and
        # so is one an earlier process with our number left unchanged.
        ending = '%s%d.log' % (getpass.getuser(), drive.designer.pid)
        logs = [name for name, seen in driver_logs().items() if name.endswith(ending) and
                logs_before.get(name) != seen]
        check('%s: no driver log in /tmp: %s' % (what, logs), not logs)
        end()

    start(sample)
    bar = poll(lambda: named(application(), 'push button', 'Enable Data'))
    check('the sample shows its bar', bar)
    tab = poll(lambda: named(application(), 'page tab', 'Revenue by region'))
    check('the sample has its sheet', tab)
    click(tab)
    time.sleep(1)
    check('the inert sample shows no rows', named(application(), 'table cell', 'North') is None)
    click(bar)
    check('after Enable Data the sample shows its rows', poll(lambda: named(application(), 'table cell', 'North')))
    check('the bar is gone', poll(lambda: named_anywhere('Message Bar') is None or
                                  not named_anywhere('Message Bar').getState().contains(drive.pyatspi.STATE_SHOWING)))
    end()
    print('passed')
finally:
    stop()
