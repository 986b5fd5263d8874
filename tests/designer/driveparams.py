# Edits parameter values in the property bar of the real designer as a user would: a
# double-click on the value, real keys, then the key that commits. After each edit the
# program still runs and the row shows the new value; closing the window and answering
# No to keeping the changes ends it with exit code 0. Prints what failed; exit code 1.
# Arguments: the program, the document, then one edit per argument,
# "label|typed|keys|shown" (typed empty: no text; keys space-separated xdotool names).
import sys

import pyatspi

from drive import application, cell, check, click, focused, keys, named, poll, start, stop, type_text, windows

program, document = sys.argv[1:3]
designer = start(program, document)


def value_cell(props, label):
    row = named(props, 'table cell', label)
    parent = row.parent
    return parent.getChildAtIndex(row.getIndexInParent() + 1)


# The value's editor as a double-click leaves it: a text with the keyboard focus, or a
# list of choices with its list open on screen, focused and showing its rows.
def editor(windows_before):
    acc = focused('text', 'list')
    if not acc or acc.getRoleName() == 'text':
        return acc
    rows = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    shown = rows and all(row.getState().contains(pyatspi.STATE_SHOWING) for row in rows)
    on_screen = len(windows()) > windows_before
    return acc if acc.parent.getRoleName() == 'combo box' and shown and on_screen else None


try:
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its property bar', props)
    for edit in sys.argv[3:]:
        label, typed, commit, shown = edit.split('|')
        check('the bar shows the row ' + label, cell(props, label))
        before = len(windows())
        click(poll(lambda: value_cell(props, label)), 2)
        check(edit + ': the double-click opens the editor', poll(lambda: editor(before), 30))
        if typed:
            keys('ctrl+a')
            type_text(typed)
        keys(*commit.split())
        # Until the row shows the value, or the program ended instead.
        poll(lambda: designer.poll() is not None or value_cell(props, label).name == shown, 30)
        check(edit + ': the program still runs, not ended by %s' % designer.returncode, designer.poll() is None)
        value = value_cell(props, label).name
        check(edit + ': the row shows the new value, not ' + value, value == shown)
    keys('alt+F4')
    answer = poll(lambda: named(application(), 'push button', 'No'), 30)
    check('closing asks whether to keep the changes', answer)
    click(answer)
    try:
        code = designer.wait(60)
    except Exception:
        code = None
    check('the program ends with exit code 0, not %s' % code, code == 0)
    print('passed')
finally:
    stop()
