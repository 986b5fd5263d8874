#!/usr/bin/python3
# The workbook side of bench_xlschange, through LibreOffice Calc started with a fresh
# profile as the program's helper starts it:
#     xlsbench.py PROFILE make PATH ROWS [plain|cycle|zero]
#                                          keys "K00001"... in A (as many digits as
#                                          ROWS has, at least 5; "K1"... when plain),
#                                          numbers in B (row numbers; when cycle the row
#                                          number modulo 7, so that sums and plain values
#                                          alternate; when zero 0), "old" in C
#     xlsbench.py PROFILE opensave PATH    opens and saves the workbook unchanged, and
#                                          prints its last used row as JSON
import json
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def start(profile):
    pipe = "zvkbench%d" % os.getpid()
    process = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    while True:
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            if process.poll() is not None:
                raise
            time.sleep(0.2)
    return process, context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def make(desktop, path, rows, shape):
    key = "K%d" if shape == "plain" else "K%%0%dd" % max(5, len(str(rows)))
    number = {"cycle": lambda r: float(r % 7), "zero": lambda r: 0.0}.get(shape, float)
    document = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheet = document.Sheets.getByIndex(0)
    cells = sheet.getCellRangeByPosition(0, 0, 2, rows - 1)
    cells.setDataArray(tuple((key % (r + 1), number(r + 1), "old") for r in range(rows)))
    document.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", "Calc MS Excel 2007 XML"),))
    document.close(True)


def open_save(desktop, path):
    document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))
    filter_name = next((a.Value for a in document.getArgs() if a.Name == "FilterName"), "")
    sheet = document.Sheets.getByIndex(0)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    last = sheet.getCellRangeByPosition(0, end.EndRow, 2, end.EndRow).getDataArray()[0]
    document.storeToURL(uno.systemPathToFileUrl(path + ".saved"), (prop("FilterName", filter_name),))
    document.close(True)
    os.remove(path + ".saved")
    print(json.dumps(list(last)))


def main():
    process, desktop = start(sys.argv[1])
    try:
        if sys.argv[2] == "make":
            make(desktop, sys.argv[3], int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "")
        else:
            open_save(desktop, sys.argv[3])
    finally:
        desktop.terminate()
        process.wait()


if __name__ == "__main__":
    main()
