# Drives the real designer as a user would, under a virtual X server with a window
# manager: finds widgets through the accessibility bus and acts with real pointer input.
# Opens the member picker of the "MDXC" row of the "Cube" data source, clicks an
# explorer node, then a tab, each while the picker is open, and expects the picker gone
# and that click to have reached its node or tab. Prints what failed; exit code 1.
# Arguments: the program, the document.
import sys

from drive import application, cell, check, click, focused, named, poll, start, stop, windows

program, document = sys.argv[1:3]
designer = start(program, document)


def picker():
    # The member list has the keyboard focus and shows the years.
    tree = focused('tree')
    return tree if tree and named(tree, 'table cell', '2024') else None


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
    check('the picker takes the focus and shows the members', poll(picker, 30))

    click(cell(explorer, 'HTML'))
    check('a click on a node closes the picker', poll(lambda: len(windows()) == shown, 30))
    check('that click selects the node', cell(props, 'Param Properties'))

    click(cell(explorer, 'Cube'))
    click(cell(props, '[Time].[Calendar].[Year]'))
    check('the picker opens again', poll(lambda: len(windows()) > shown, 30))
    check('the picker takes the focus again', poll(picker, 30))
    tab = poll(lambda: named(application(), 'page tab', 'By category'))
    check('the sheet has its tab', tab)
    click(tab)
    check('a click on a tab closes the picker', poll(lambda: len(windows()) == shown, 30))
    # The tab's sheet becomes the current object: its rows in the property bar.
    check('that click makes the tab current', cell(props, 'List Properties'))
    print('passed')
finally:
    stop()
