# The status bar of the real designer as a user reads it: a connection typed into a data
# source that cannot connect replaces "ADO Connecting" by the failure once the error box
# is answered, F6 names the data sources that failed, and a connection that works, then
# an F6 that reads everything, leave "Ready". Closing the window and answering No ends the
# program with exit code 0. Prints what failed; exit code 1.
# Arguments: the program, the document (the sales sample).
import sys

from drive import (application, cell, check, click, close_without_saving, keys, named, poll, start, stop, type_text, value_cell,
                   value_editor, walk, windows)

program, document = sys.argv[1:3]
designer = start(program, document)


def status():
    bar = next((acc for acc in walk(application()) if acc.getRoleName() == 'status bar'), None)
    return bar.name if bar is not None else None


def connect_to(props, connection):
    before = len(windows())
    click(poll(lambda: value_cell(props, 'DS Connection')), 2)
    editor = poll(lambda: value_editor(before), 30)
    check('the double-click opens the connection editor', editor and editor.getRoleName() == 'text')
    keys('ctrl+a')
    type_text(connection)
    check('the editor shows ' + connection, poll(lambda: editor.queryText().getText(0, -1) == connection, 30))
    keys('Return')


def expect_status(what, test):
    check('%s, not %r' % (what, status()), poll(lambda: test(status() or ''), 30))


try:
    explorer = poll(lambda: named(application(), 'frame', 'Object Explorer'))
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its bars', explorer and props)
    good = 'Provider=SQLite;Data Source=sales.db'
    click(cell(explorer, 'Data Sources'), 2)
    click(cell(explorer, 'Regions'))
    check('the data source shows its connection', poll(lambda: value_cell(props, 'DS Connection').name == good, 30))

    connect_to(props, 'Driver=No Such Driver;Database=none.db')
    box = poll(lambda: next((acc for acc in walk(application()) if acc.getRoleName() == 'label'
                             and acc.name.startswith('COM Error')), None), 60)
    check('a box reports the failed connection', box)
    click(poll(lambda: named(application(), 'push button', 'OK'), 30))
    expect_status('the status bar names the failed connection',
                  lambda text: text.startswith('Data source <Regions> failed: '))

    keys('F6')
    expect_status('F6 names the data source that failed', lambda text: text == 'Data sources failed: Regions')

    click(cell(explorer, 'Regions'))
    connect_to(props, good)
    expect_status('a connection that works leaves Ready', lambda text: text == 'Ready')
    keys('F6')
    expect_status('an F6 that reads everything leaves Ready', lambda text: text == 'Ready')

    close_without_saving()
    print('passed')
finally:
    stop()
