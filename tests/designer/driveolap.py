# Drives the real designer on the cube sample as a user would, under a virtual X server
# with a window manager: widgets found through the accessibility bus, real pointer and
# key input. One scenario per run; prints what it saw and what failed (exit code 1),
# then "passed". Arguments: the program, the document, the scenario, its own arguments.
#   roundtrip                the "Cube" source: built query, Geography on rows, Amount on
#                            data, type "SQL Query" and back, F6, Ctrl+S
#   levelbox                 the "(All)", then the "Region" level box of the rows' member list
#   explorerkeys             INS, Ctrl+INS and DEL on selected explorer nodes
#   errorbox                 the box of a data source that cannot connect
#   print <page> <grid>      Ctrl+P into PDF files: the report page, then the grid tab
import os
import subprocess
import sys

import pyatspi

from drive import (application, cell, check, click, keys, keys_in_list, named, poll, start, stop, type_text,
                   value_cell, value_editor, walk, windows)

program, document, scenario = sys.argv[1:4]
designer = start(program, document)


def value_of(props, label):
    found = value_cell(props, label)
    return found.name if found is not None else None


def answer(button):
    found = poll(lambda: named(application(), 'push button', button), 30)
    check('a box offers ' + button, found)
    click(found)


def state(acc, which):
    return acc.getState().contains(which)


def right_click(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(e.x + 20), str(e.y + e.height // 2), 'click', '3'], check=True)


def opens(act, what):
    # Menus and popups are windows of their own (the bus does not list them).
    shown = len(windows())
    act()
    check(what + ' opens', poll(lambda: len(windows()) > shown, 30))


def place(tree, item, position):
    # The menu's entries in their order: the arrow keys reach them.
    opens(lambda: right_click(cell(tree, item)), 'the menu of ' + item)
    keys(*(['Down'] * position), 'Return')


def choose_type(props, keys_to_press, shown):
    before = len(windows())
    click(poll(lambda: value_cell(props, 'Type')), 2)
    choices = poll(lambda: value_editor(before), 30)
    check('the double-click opens the list of types', choices and choices.getRoleName() == 'list')
    keys_in_list(choices, keys_to_press, 'the type ' + shown)
    check('the type shows ' + shown, poll(lambda: value_of(props, 'Type') == shown, 30))


def bars():
    explorer = poll(lambda: named(application(), 'frame', 'Object Explorer'))
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its bars', explorer and props)
    return explorer, props


def show_cube(explorer):
    click(cell(explorer, 'Data Sources'), 2)
    click(cell(explorer, 'Cube'))


def roundtrip():
    explorer, props = bars()
    show_cube(explorer)
    click(poll(lambda: value_cell(props, 'Use MDX Query ?')))
    keys('space')
    answer('OK')
    check('the query is built', poll(lambda: value_of(props, 'Query') == '', 30))
    tree = poll(lambda: named(application(), 'frame', 'Data Tree'))
    check('the data tree shows', tree)
    click(cell(tree, 'Region'), 2)
    place(tree, 'Geography', 1)
    click(cell(tree, 'Measures'), 2)
    place(tree, 'Amount', 1)
    check('the query has the placements',
          poll(lambda: '[Region].[Geography].members' in (value_of(props, 'Query') or ''), 30))

    choose_type(props, ['Up', 'Up', 'Return'], 'SQL Query')
    check('no data tree for SQL', poll(lambda: named(application(), 'frame', 'Data Tree') is None, 30))
    choose_type(props, ['Down', 'Down', 'Return'], 'OLAP Report')
    answer('OK')
    print('query after the round trip: %r' % value_of(props, 'Query'))
    check('the query row is empty', poll(lambda: value_of(props, 'Query') == '', 30))
    check('the cube is chosen again', poll(lambda: value_of(props, 'Cube, Perspective') == 'Sales', 30))
    tree = poll(lambda: named(application(), 'frame', 'Data Tree'))
    check('the data tree is back', tree and state(tree, pyatspi.STATE_SHOWING))
    check('it lists the cube', cell(tree, 'Region'))

    # F6 draws what the query gives: nothing.
    keys('F6')
    check('F6 shows no rows', poll(lambda: named(application(), 'table cell', 'Accessories') is None, 60))
    before = os.path.getmtime(document)
    keys('ctrl+s')
    check('Ctrl+S writes the document', poll(lambda: os.path.getmtime(document) != before, 30))


def levelbox():
    # The open list takes the keys: Down moves from the hierarchy to its levels, space
    # clears the current level's box, Enter takes the choice. (The popup is not on the
    # accessibility bus: the query row shows what it did.)
    explorer, props = bars()
    show_cube(explorer)
    for level, downs, gone, kept in (('(All)', 1, '[Region].[Geography].[All]', '[Region].[Geography].[Region].&['),
                                     ('Region', 3, '[Region].[Geography].[Region].&[', '[Norway]')):
        opens(lambda: click(cell(props, '[Region].[Geography]')), 'the member list')
        keys(*(['Down'] * downs), 'space', 'Return')
        query = poll(lambda: (lambda q: q if q and 'HIERARCHIZE' in q and gone not in q else None)(
            value_of(props, 'Query')), 30)
        print('query without %s: %r' % (level, value_of(props, 'Query')))
        check('the query drops what the %s box held' % level, query)
        check('the query keeps ' + kept, kept in query)


def explorerkeys():
    explorer, props = bars()
    click(cell(explorer, 'Data Sources'), 2)
    click(cell(explorer, 'KPIs'))
    keys('Insert')
    check('INS makes a data source beside the node', cell(explorer, 'Data Source 3'))
    click(cell(explorer, 'View Sheets'))
    keys('ctrl+Insert')
    tab = poll(lambda: named(application(), 'page tab', 'Sheet 3'), 30)
    check('Ctrl+INS makes a sheet below the node', tab)
    # The new sheet filled the tree anew, its branches closed.
    click(cell(explorer, 'Data Sources'), 2)
    click(cell(explorer, 'Data Source 3'))
    keys('Delete')
    answer('Yes')
    check('DEL deletes the node', poll(lambda: named(explorer, 'table cell', 'Data Source 3') is None, 30))
    # Where the menu offers nothing, the keys do nothing: the keys after them find the
    # tree as it was, and no box in the way.
    page = cell(explorer, 'HTML')
    click(page)
    # The program reads keys in their order, but a click may overtake keys it still
    # holds back for the accessibility bus: Down, seen to leave the page node, shows
    # the two keys before it were read.
    keys('Delete', 'Insert', 'Down')
    check('the tree still takes keys', poll(lambda: not state(page, pyatspi.STATE_SELECTED), 30))
    click(cell(explorer, 'KPIs'))
    keys('Insert')
    check('INS works again', cell(explorer, 'Data Source 3'))
    check('no box for DEL on the page node', named(application(), 'push button', 'Yes') is None)
    check('nothing else came', named(explorer, 'table cell', 'Data Source 4') is None)


def errorbox():
    box = poll(lambda: next((acc for acc in walk(application()) if acc.getRoleName() == 'label'
                             and acc.name.startswith('COM Error')), None), 60)
    check('a box reports the failure', box)
    print('box text: %r' % box.name)
    check('the source file is named in the project',
          'in file=src/model/objects/binfodsopen.cpp;' in box.name)
    check('no escapes in the box', '\\n' not in box.name and '\\t' not in box.name)
    check('its lines are lines', box.name.count('\n') >= 3)
    answer('OK')


def print_to(path):
    keys('ctrl+p')
    dialog = poll(lambda: named(application(), 'dialog', 'Print'), 30)
    check('Ctrl+P opens the print dialog', dialog)
    field = poll(lambda: next((acc for acc in walk(dialog) if acc.getRoleName() == 'text'
                               and state(acc, pyatspi.STATE_EDITABLE) and state(acc, pyatspi.STATE_SHOWING)), None))
    check('the dialog asks for a file', field)
    click(field, 3)
    keys('ctrl+a')
    type_text(path)
    # Typed keys are held back for the accessibility bus; a click is not.
    check('the dialog shows the path', poll(lambda: field.queryText().getText(0, -1) == path, 30))
    click(poll(lambda: named(dialog, 'push button', 'Print')))
    check('the file is written: ' + path, poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 60))
    check('the dialog is gone', poll(lambda: named(application(), 'dialog', 'Print') is None, 60))


def printing():
    page, grid = sys.argv[4:6]
    bars()
    check('the page shows', poll(lambda: named(application(), 'table cell', 'Accessories'), 60))
    print_to(page)
    click(poll(lambda: named(application(), 'page tab', 'By category')))
    print_to(grid)


try:
    {'roundtrip': roundtrip, 'levelbox': levelbox, 'explorerkeys': explorerkeys,
     'errorbox': errorbox, 'print': printing}[scenario]()
    print('passed')
finally:
    stop()
