# Parameters in the real designer as a user has them: a String parameter whose value is
# no date refuses the type "Date" with an error box and keeps its type; a parameter made
# with Ctrl+INS shows the colours its saved file gives it. Closing the window and answering
# No ends the program with exit code 0. Prints what failed; exit code 1.
# Arguments: the program, the document (the sales sample).
import sys

from drive import (application, cell, check, click, close_without_saving, keys, keys_in_list, named, poll, start, stop, value_cell,
                   value_editor, walk, windows)

program, document = sys.argv[1:3]
designer = start(program, document)
FOLDER = "Zorvek18 Param's"

try:
    explorer = poll(lambda: named(application(), 'frame', 'Object Explorer'))
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its bars', explorer and props)
    click(cell(explorer, FOLDER), 2)
    click(cell(explorer, 'Region'))
    check('the parameter shows its type', poll(lambda: value_cell(props, 'Type').name == 'String', 30))

    before = len(windows())
    click(poll(lambda: value_cell(props, 'Type')), 2)
    choices = poll(lambda: value_editor(before), 30)
    check('the double-click opens the list of types', choices and choices.getRoleName() == 'list')
    keys_in_list(choices, ['Down', 'Return'], 'the type Date')
    box = poll(lambda: next((acc for acc in walk(application()) if acc.getRoleName() == 'label'
                             and acc.name.startswith("Invalid DateTime 'North'")), None), 30)
    check('a box refuses the type', box)
    click(poll(lambda: named(application(), 'push button', 'OK'), 30))
    check('the type stays String', poll(lambda: value_cell(props, 'Type').name == 'String', 30))

    click(cell(explorer, FOLDER))
    keys('ctrl+Insert')
    check('Ctrl+INS makes a parameter', cell(explorer, 'P4'))
    click(cell(explorer, 'P4'))
    for label, shown in (('Name BG Color', '128,128,128'), ('Value BG Color', '192,192,192')):
        check('the new parameter shows its %s %s, not %s' % (label, shown, value_cell(props, label).name),
              poll(lambda: value_cell(props, label).name == shown, 30))
    font = value_cell(props, 'Font').name
    check('the new parameter shows its font in 10 points, not %r' % font, font.endswith(', 10'))

    close_without_saving()
    print('passed')
finally:
    stop()
