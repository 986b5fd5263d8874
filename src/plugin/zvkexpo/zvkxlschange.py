#!/usr/bin/python3
# Writes grid values into the matching rows of a workbook through LibreOffice Calc,
# for the "XLScng" distribution step. Run by the program as
#     /usr/bin/python3 zvkxlschange.py JOB.json
# The job names the workbook, where the suite's own copy goes, where to save the
# changed workbook, the suite's throw-away profile, the key and entry columns and the grid rows (see xlschange.cpp). The workbook
# itself is only read. Reports one JSON object a line on stdout: {"status": text}
# while it works, {"error": name, "description": text} when it fails.
# Exit status: 0 the copy is saved, 2 the change failed, 3 the suite cannot be started.

import decimal
import json
import os
import re
import shutil
import subprocess
import sys
import time

EMPTY_ROWS_STOP = 1000
# Values, dates, texts and formulas (com.sun.star.sheet.CellFlags), not formats or notes.
CONTENTS = 1 | 2 | 4 | 16
START_SECONDS = 120


class SuiteMissing(Exception):
    pass


class ChangeError(Exception):
    pass


def say(**message):
    print(json.dumps(message), flush=True)


def c_atoi(text):
    match = re.match(r"[ \t\n\v\f\r]*([+-]?[0-9]+)", text)
    return int(match.group(1)) if match else 0


def c_atof(text):
    match = re.match(r"[ \t\n\v\f\r]*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)", text)
    return float(match.group(1)) if match else 0.0


def fixed4(number):
    # Exact halves away from zero, as the program writes fixed-point numbers.
    return str(decimal.Decimal(number).quantize(decimal.Decimal("0.0001"), rounding=decimal.ROUND_HALF_UP))


def number_text(number):
    return "%.15g" % number


def column_index(letters):
    if not re.fullmatch(r"[A-Za-z]{1,2}", letters):
        raise ChangeError("Invalid column <%s>" % letters)
    index = 0
    for letter in letters.upper():
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


class Suite:
    """The office suite started headless with its own profile, and its desktop."""

    def __init__(self, profile):
        self.process = None
        self.desktop = None
        soffice = shutil.which("soffice")
        if not soffice:
            raise SuiteMissing("soffice")
        try:
            import uno
            from com.sun.star.connection import NoConnectException
        except ImportError as error:
            raise SuiteMissing(str(error))
        self.uno = uno
        pipe = "zvkexpo%d" % os.getpid()
        self.process = subprocess.Popen(
            [soffice, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            deadline = time.monotonic() + START_SECONDS
            while True:
                try:
                    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                    break
                except NoConnectException:
                    if self.process.poll() is not None or time.monotonic() > deadline:
                        raise SuiteMissing("soffice did not start")
                    time.sleep(0.2)
            self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        except BaseException:
            self.close()
            raise

    def prop(self, name, value):
        from com.sun.star.beans import PropertyValue
        prop = PropertyValue()
        prop.Name = name
        prop.Value = value
        return prop

    def close(self):
        try:
            if self.desktop is not None:
                self.desktop.terminate()
        except Exception:
            pass
        if self.process is not None:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Cell:
    """A workbook cell read and written as the step wants it."""

    def __init__(self, sheet, column, row):
        self.cell = sheet.getCellByPosition(column, row - 1)

    def kind(self):
        return self.cell.getType().value

    def value_text(self):
        # The cell's value as text: numbers in their shortest form, texts as they are.
        kind = self.kind()
        if kind == "EMPTY":
            return ""
        if kind == "VALUE":
            return number_text(self.cell.getValue())
        if kind == "FORMULA" and self.cell.getPropertyValue("FormulaResultType2") == 1:
            return number_text(self.cell.getValue())
        return self.cell.getString()

    def formula_text(self):
        kind = self.kind()
        if kind == "FORMULA":
            return self.cell.getFormula()
        return self.value_text()

    def is_formula(self):
        return self.kind() == "FORMULA"

    def clear(self):
        self.cell.clearContents(CONTENTS)

    def write(self, text):
        # As typed into the cell, except that a text from the grid never becomes a formula.
        if text == "":
            self.clear()
        elif text.startswith("="):
            self.cell.setString(text)
        else:
            self.cell.setFormula(text)


def change(sheet, job):
    key_column = column_index(job["key"])
    entries = [column_index(letters) for letters in job["columns"]]
    letters = job["columns"]
    mode = job["mode"]
    rows = job["rows"]
    row_limit = sheet.getRows().getCount()
    counter = 0
    r = 1
    while counter < EMPTY_ROWS_STOP and r < row_limit:
        v = Cell(sheet, key_column, r).value_text()
        if v == "":
            counter += 1
            r += 1
            continue
        counter = 0
        last = ""
        for letter, column in zip(letters, entries):
            last = "%s%d" % (letter, r)
            cell = Cell(sheet, column, r)
            if cell.is_formula():
                cell.clear()
        say(status="Changing <%s> = %s" % (last, v))
        while v != "":
            for row in rows:
                k = row[0]
                if not (v == k if mode == 0 else k in v):
                    continue
                for column, (text, number) in zip(entries, row[1:]):
                    cell = Cell(sheet, column, r)
                    cur = cell.formula_text().replace(",", ".")
                    value = text
                    if c_atoi(cur) != 0:
                        value = fixed4(c_atof(cur) + number)
                    cell.write(value)
            if mode == 0:
                counter += 1
                v = Cell(sheet, key_column + counter, r).value_text()
            else:
                v = ""
        r += 1


def run(job):
    suite = Suite(job["profile"])
    try:
        uno = suite.uno
        # The suite works on a copy of its own (with its lock file beside it), never on
        # the workbook.
        shutil.copyfile(job["workbook"], job["copy"])
        document = suite.desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(job["copy"]), "_blank", 0,
            (suite.prop("Hidden", True), suite.prop("MacroExecutionMode", 0)))
        if document is None or not hasattr(document, "Sheets"):
            raise ChangeError("Cannot open <%s> as a workbook" % job["workbook"])
        try:
            filter_name = next((a.Value for a in document.getArgs() if a.Name == "FilterName"), "")
            change(document.Sheets.getByIndex(0), job)
            document.storeToURL(uno.systemPathToFileUrl(job["output"]),
                                (suite.prop("FilterName", filter_name), suite.prop("Overwrite", True)))
        finally:
            document.close(True)
    finally:
        suite.close()


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        job = json.load(file)
    try:
        run(job)
    except SuiteMissing:
        return 3
    except Exception as error:
        say(error=type(error).__name__, description=str(getattr(error, "Message", "") or error))
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
