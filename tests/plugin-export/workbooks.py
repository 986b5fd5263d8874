#!/usr/bin/python3
# Makes and reads the tests' workbooks through LibreOffice Calc, one suite start a call.
#   workbooks.py PROFILE make SPEC.json   SPEC: {path: {"A1": 10 | "text" | "=formula", ...}}
#   workbooks.py PROFILE read PATH...     prints {path: {"A1": ["VALUE", 10.0] | ["TEXT", "t"]
#                                                  | ["FORMULA", "=B1*2"]}} of the first sheet
#   workbooks.py PROFILE hold PATH        opens the workbook for editing, as a person would,
#                                          prints "held" and keeps it open until a line
#                                          comes on stdin
import json
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

FILTERS = {".xlsx": "Calc MS Excel 2007 XML", ".xls": "MS Excel 97", ".ods": "calc8"}


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def make(desktop, spec):
    for path, cells in spec.items():
        document = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        sheet = document.Sheets.getByIndex(0)
        for address, value in cells.items():
            cell = sheet.getCellRangeByName(address)
            if isinstance(value, str) and value.startswith("="):
                cell.setFormula(value)
            elif isinstance(value, str):
                cell.setString(value)
            else:
                cell.setValue(value)
        document.storeToURL(uno.systemPathToFileUrl(path),
                            (prop("FilterName", FILTERS[os.path.splitext(path)[1]]),))
        document.close(True)


def read(desktop, paths):
    result = {}
    for path in paths:
        document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))
        sheet = document.Sheets.getByIndex(0)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.getRangeAddress()
        cells = {}
        for row in range(end.EndRow + 1):
            for column in range(end.EndColumn + 1):
                cell = sheet.getCellByPosition(column, row)
                kind = cell.getType().value
                address = "%s%d" % (column_name(column), row + 1)
                if kind == "VALUE":
                    cells[address] = [kind, cell.getValue()]
                elif kind == "TEXT":
                    cells[address] = [kind, cell.getString()]
                elif kind == "FORMULA":
                    cells[address] = [kind, cell.getFormula()]
        result[path] = cells
        document.close(True)
    print(json.dumps(result))


def main():
    profile, command = sys.argv[1], sys.argv[2]
    pipe = "zvktests%d" % os.getpid()
    process = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nolockcheck", "--nodefault",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 120
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        try:
            if command == "make":
                with open(sys.argv[3], encoding="utf-8") as file:
                    make(desktop, json.load(file))
            elif command == "hold":
                document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(sys.argv[3]), "_blank", 0,
                                                        (prop("Hidden", True),))
                print("held", flush=True)
                sys.stdin.readline()
                document.close(True)
            else:
                read(desktop, sys.argv[3:])
        finally:
            desktop.terminate()
    finally:
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()


if __name__ == "__main__":
    main()
