# Edits parameter values in the property bar of the real designer as a user would: a
# double-click on the value, real keys, then the key that commits. After each edit the
# program still runs and the row shows the new value; closing the window and answering
# No to keeping the changes ends it with exit code 0. Prints what failed; exit code 1.
# Arguments: the program, the document, then one edit per argument,
# "label|typed|keys|shown" (typed empty: no text; keys space-separated xdotool names).
import sys

from drive import (application, cell, check, click, close_without_saving, keys, keys_in_list, named, poll, start, stop, type_text,
                   value_cell, value_editor, windows)

program, document = sys.argv[1:3]
designer = start(program, document)


try:
    props = poll(lambda: named(application(), 'frame', 'Property'))
    check('the window shows its property bar', props)
    for edit in sys.argv[3:]:
        label, typed, commit, shown = edit.split('|')
        check('the bar shows the row ' + label, cell(props, label))
        before = len(windows())
        click(poll(lambda: value_cell(props, label)), 2)
        opened = poll(lambda: value_editor(before), 30)
        check(edit + ': the double-click opens the editor', opened)
        if typed:
            keys('ctrl+a')
            type_text(typed)
        if opened.getRoleName() == 'list':
            keys_in_list(opened, commit.split(), edit)
        else:
            keys(*commit.split())
        # Until the row shows the value, or the program ended instead.
        poll(lambda: designer.poll() is not None or value_cell(props, label).name == shown, 30)
        check(edit + ': the program still runs, not ended by %s' % designer.returncode, designer.poll() is None)
        value = value_cell(props, label).name
        check(edit + ': the row shows the new value, not ' + value, value == shown)
    close_without_saving()
    print('passed')
finally:
    stop()
