#!/usr/bin/python3
# Writes grid values into the matching rows of a workbook through LibreOffice Calc,
# for the "XLScng" distribution step. Run by the program as
#     /usr/bin/python3 zvkxlschange.py JOB.json PROFILE
# with the suite's throw-away profile (a file URL). The job names the workbook, where the
# suite's own copy of it goes and where to save the changed copy (both in the program's
# work folder: the suite writes nothing beside the workbook), the key and entry columns
# and the grid rows (see xlschange.cpp). Reports one JSON object a line on stdout: {"status": text}
# while it works, {"error": name, "description": text} when it fails.
# Exit status: 0 the copy is saved, 2 the change failed, 3 the suite cannot be started.

import decimal
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time

EMPTY_ROWS_STOP = 1000
# Cells with notes, formula cells (com.sun.star.sheet.CellFlags).
ANNOTATION = 8
FORMULA = 16
# A sum as the step writes it.
SUM = re.compile(r"-?[0-9]+\.[0-9]{4}")
START_SECONDS = 120
STATUS_SECONDS = 0.1
LONGEST_TYPED_SUM = 300
# Columns of more number formats than this have what typing makes of a text read back
# from each cell written.
LEARNED_FORMATS = 16


class SuiteMissing(Exception):
    pass


class ChangeError(Exception):
    pass


class NeedTyping(Exception):
    """A cell typed into is read before what typing made of its text is known."""


def say(**message):
    print(json.dumps(message), flush=True)


ATOI = re.compile(r"[ \t\n\v\f\r]*([+-]?)([0-9]+)")
ATOF = re.compile(r"[ \t\n\v\f\r]*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)")


def c_atoi(text):
    if text.isdigit() and text.isascii() and len(text) <= 18:
        return int(text)
    match = ATOI.match(text)
    if not match:
        return 0
    # Past a long's digits the C library stops at its limit; int() of thousands of
    # digits is refused.
    digits = match.group(2).lstrip("0")
    value = int(digits) if 0 < len(digits) <= 18 else (2 ** 63 - 1 if digits else 0)
    return -value if match.group(1) == "-" else value


def c_atof(text):
    match = ATOF.match(text)
    return float(match.group(1)) if match else 0.0


# Room for every digit of a double before its point (309) and the four after it.
FIXED4_CONTEXT = decimal.Context(prec=320)


def fixed4(number):
    # Exact halves away from zero, as the program writes fixed-point numbers. "%.4f"
    # rounds the double's exact value too, and differs only on an exact half (to even).
    numerator, denominator = number.as_integer_ratio()
    scaled, rest = divmod(numerator * 20000, denominator)
    if rest or scaled % 2 == 0:
        return "%.4f" % number
    return str(decimal.Decimal(number).quantize(decimal.Decimal("0.0001"), rounding=decimal.ROUND_HALF_UP,
                                                context=FIXED4_CONTEXT))


def sum_text(cell, cur, text, number):
    """The cell's number plus the grid's, as the step writes a sum; a sum past the
    largest number (a cell holding "1e999") fails the change, naming the cell."""
    total = c_atof(cur) + number if isinstance(number, (int, float)) else math.nan
    if not math.isfinite(total):
        raise ChangeError("Cell %s: the sum of <%s> and <%s> is no number that can be written"
                          % (cell, shown(cur), shown(text)))
    return fixed4(total)


def shown(text, limit=100):
    # A value as a message names it: a number of thousands of digits is cut.
    return text if len(text) <= limit else "%s... (%d characters)" % (text[:limit], len(text))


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
        self.no_connection = NoConnectException
        self.pipe = "zvkexpo%d" % os.getpid()
        self.process = subprocess.Popen(
            [soffice, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + profile,
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def connect(self):
        """Waits until the suite started answers, and takes its desktop."""
        uno = self.uno
        pipe = self.pipe
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            deadline = time.monotonic() + START_SECONDS
            while True:
                try:
                    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                    break
                except self.no_connection:
                    if self.process.poll() is not None or time.monotonic() > deadline:
                        raise SuiteMissing("soffice did not start")
                    time.sleep(0.05)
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


def typed(text, number):
    """Whether the text goes into its cell as typed (see Sheet.write)."""
    return number is None and text != "" and not text.startswith("=") and not SUM.fullmatch(text)


class Sheet:
    """The first sheet read a column at a time and changed in memory, so that a change
    of thousands of rows costs a few calls to the suite rather than several a cell.
    Cells that a change wrote are read back as the suite would show them: what typing
    makes of a text is learned beforehand for all texts at once (learn_typing), or else
    read back from the cell written."""

    def __init__(self, sheet):
        self.sheet = sheet
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.getRangeAddress()
        # Rows and columns past the used area hold nothing.
        self.rows = end.EndRow + 1
        self.columns = end.EndColumn + 1
        self.column_count = sheet.getColumns().getCount()
        # Per column read: its values, and the rows of its formulas.
        self.read = {}
        self.notes = {}
        # (row, column): ("empty",) | ("number", n) | ("sum", text, n) | ("typed", text)
        # | ("typed", text, value) | ("text", text) | ("written",), the last for a cell
        # already written; a typed text with its value is one whose value was learned.
        self.changes = {}
        # Per column, the number format of each row; (format, text): value as typed.
        self.formats = {}
        self.learned = {}
        # Set: reading a cell typed into, whose value is not learned, raises NeedTyping
        # rather than typing the text into it.
        self.defer_typing = False

    def _number_formats(self, column):
        """The number format of each used row of the column, found by a few calls."""
        formats = [None] * self.rows
        cells = self.sheet.getCellRangeByPosition(column, 0, column, self.rows - 1)
        groups = cells.getUniqueCellFormatRanges()
        for index in range(groups.getCount()):
            group = groups.getByIndex(index)
            key = group.getPropertyValue("NumberFormat")
            for address in group.getRangeAddresses():
                formats[address.StartRow:address.EndRow + 1] = [key] * (address.EndRow - address.StartRow + 1)
        return formats

    def learn_typing(self, document, texts):
        """Learns what the suite makes of each of `texts` ({column: texts}) typed into
        the column's cells, by typing them all at once into a sheet of the workbook's own
        that is removed again: the same text may become a number or a date, depending on
        the cell's number format."""
        wanted = {}
        for column, column_texts in texts.items():
            if not column_texts or self.rows == 0 or column >= self.column_count:
                continue
            formats = self._number_formats(column)
            keys = set(formats) - {None}
            if len(keys) > LEARNED_FORMATS:
                continue
            self.formats[column] = formats
            for key in keys:
                wanted.setdefault(key, set()).update(column_texts)
        if not wanted:
            return
        sheets = document.Sheets
        name = "zvkxlschange"
        while sheets.hasByName(name):
            name += "_"
        try:
            sheets.insertNewByName(name, sheets.getCount())
        except Exception:
            # A workbook whose sheets are protected: each written cell is read back.
            self.formats = {}
            return
        try:
            scratch = sheets.getByName(name)
            rows = scratch.getRows().getCount()
            for key, key_texts in wanted.items():
                key_texts = sorted(key_texts)
                for start in range(0, len(key_texts), rows):
                    part = key_texts[start:start + rows]
                    cells = scratch.getCellRangeByPosition(0, 0, 0, len(part) - 1)
                    cells.setPropertyValue("NumberFormat", key)
                    cells.setFormulaArray(tuple((text,) for text in part))
                    values = cells.getDataArray()
                    formulas = set()
                    for address in cells.queryContentCells(FORMULA).getRangeAddresses():
                        formulas.update(range(address.StartRow, address.EndRow + 1))
                    for index, text in enumerate(part):
                        if index not in formulas:
                            self.learned[(key, text)] = values[index][0]
        finally:
            sheets.removeByName(name)

    def _column(self, column):
        known = self.read.get(column)
        if known is None:
            if column >= self.column_count:
                # Past the last column: the suite's own error.
                self.sheet.getCellByPosition(column, 0)
            values = []
            formulas = set()
            if column < self.columns and self.rows > 0:
                cells = self.sheet.getCellRangeByPosition(column, 0, column, self.rows - 1)
                values = [row[0] for row in cells.getDataArray()]
                for address in cells.queryContentCells(FORMULA).getRangeAddresses():
                    formulas.update(range(address.StartRow, address.EndRow + 1))
            known = self.read[column] = (values, formulas)
        return known

    def _cell(self, column, row):
        return self.sheet.getCellByPosition(column, row - 1)

    def _change(self, column, row):
        change = self.changes.get((row, column))
        if change is not None and change[0] == "typed" and len(change) == 2:
            if self.defer_typing:
                raise NeedTyping()
            # What the suite makes of a text as typed (a number, a date, a text) is known
            # once it is in the cell.
            self._cell(column, row).setFormula(change[1])
            change = self.changes[(row, column)] = ("written",)
        return change

    def value_text(self, column, row):
        """The cell's value as text: numbers in their shortest form, texts as they are."""
        change = self.changes.get((row, column))
        return self._text(None if change is None else self._change(column, row), column, row)

    def _text(self, change, column, row):
        if change is None:
            values, _ = self._column(column)
            value = values[row - 1] if row <= len(values) else ""
            if value is None:
                # An error value: the suite's text of it.
                return self._cell(column, row).getString()
            return number_text(value) if isinstance(value, float) else value
        if change[0] == "empty":
            return ""
        if change[0] in ("number", "sum"):
            return number_text(change[-1])
        if change[0] == "text":
            return change[1]
        if change[0] == "typed":
            value = change[2]
            return number_text(value) if isinstance(value, float) else value
        cell = self._cell(column, row)
        kind = cell.getType().value
        if kind == "VALUE" or (kind == "FORMULA" and cell.getPropertyValue("FormulaResultType2") == 1):
            return number_text(cell.getValue())
        return "" if kind == "EMPTY" else cell.getString()

    def is_formula(self, column, row):
        change = self.changes.get((row, column))
        if change is not None:
            change = self._change(column, row)
        if change is None:
            return row - 1 in self._column(column)[1]
        return change[0] == "written" and self._cell(column, row).getType().value == "FORMULA"

    def formula_text(self, column, row):
        change = self.changes.get((row, column))
        if change is not None:
            change = self._change(column, row)
        if (row - 1 in self._column(column)[1] if change is None else
                change[0] == "written" and self._cell(column, row).getType().value == "FORMULA"):
            return self._cell(column, row).getFormula()
        return self._text(change, column, row)

    def clear(self, column, row):
        self.changes[(row, column)] = ("empty",)

    def write(self, column, row, text, number=None):
        """A number as it is; a text as typed into the cell, except that a text from
        the grid never becomes a formula."""
        if number is not None:
            self.changes[(row, column)] = ("number", number)
        elif text == "":
            self.clear(column, row)
        elif text.startswith("="):
            self.changes[(row, column)] = ("text", text)
        elif SUM.fullmatch(text):
            # The suite reads such a sum as the number it is, but keeps one of more than
            # 308 characters (1e303 and up) as a text: that goes in as the number.
            if len(text) > LONGEST_TYPED_SUM:
                self.changes[(row, column)] = ("number", float(text))
            else:
                self.changes[(row, column)] = ("sum", text, float(text))
        else:
            formats = self.formats.get(column)
            key = formats[row - 1] if formats is not None and row <= len(formats) else None
            learned = self.learned.get((key, text))
            self.changes[(row, column)] = ("typed", text) if learned is None else ("typed", text, learned)

    def save(self):
        """Writes every changed cell, a block of rows of a column at a time, in at most
        three calls a block whatever mix of numbers, texts and sums it holds."""
        by_column = {}
        for (row, column), change in self.changes.items():
            if change[0] != "written":
                by_column.setdefault(column, []).append((row, change))
        for column, cells in by_column.items():
            cells.sort()
            block = [cells[0]]
            for row, change in cells[1:]:
                if not self._bridges(column, block[-1][0], row):
                    self._write_block(column, block)
                    block = []
                block.append((row, change))
            self._write_block(column, block)

    def _noted(self, column):
        if column not in self.notes:
            rows = set()
            if column < self.columns and self.rows > 0:
                cells = self.sheet.getCellRangeByPosition(column, 0, column, self.rows - 1)
                for address in cells.queryContentCells(ANNOTATION).getRangeAddresses():
                    rows.update(range(address.StartRow, address.EndRow + 1))
            self.notes[column] = rows
        return self.notes[column]

    def _kept(self, column, row):
        """What an unchanged cell holds when writing it back as data keeps it as it is
        (a number, or nothing, without a note, which a write removes), else None."""
        if (row, column) in self.changes:
            return None
        values, formulas = self._column(column)
        if row - 1 in formulas or row - 1 in self._noted(column):
            return None
        value = values[row - 1] if row <= len(values) else ""
        return value if value == "" or isinstance(value, float) else None

    def _bridges(self, column, last, row):
        # Rows between two changed ones join their blocks when they are written back
        # unchanged: numbers and empty cells, never texts (which may carry formatting of
        # their own), formulas or cells with notes.
        return all(self._kept(column, between) is not None for between in range(last + 1, row))

    def _write_block(self, column, block):
        first, last = block[0][0], block[-1][0]
        changes = dict(block)
        cells = self.sheet.getCellRangeByPosition(column, first - 1, column, last - 1)
        # Numbers and emptied cells go in as data; sums and texts as typed, which only a
        # formula array does.
        typed = {row for row, change in block if change[0] not in ("empty", "number")}
        data = []
        for row in range(first, last + 1):
            change = changes.get(row)
            if change is None:
                data.append(self._kept(column, row))
            else:
                data.append("" if change[0] == "empty" else change[1])
        if typed:
            # A leading apostrophe keeps a text a text.
            cells.setFormulaArray(tuple(
                (("'" + changes[row][1] if changes[row][0] == "text" else changes[row][1]) if row in typed else "",)
                for row in range(first, last + 1)))
            if len(typed) == len(data):
                return
            # The suite's reading of what was typed, written back beside the data: the same
            # cell contents in one call.
            read = cells.getDataArray()
            for index, row in enumerate(range(first, last + 1)):
                if row in typed:
                    data[index] = read[index][0]
            if any(value is None for value in data) or cells.queryContentCells(FORMULA).getCount() > 0:
                # What was typed did not give plain values: every cell in runs of its kind,
                # the rows between as they were.
                self._write_runs(column, [(row, changes.get(row) or
                                           (("empty",) if data[row - first] == "" else ("number", data[row - first])))
                                          for row in range(first, last + 1)])
                return
        cells.setDataArray(tuple((value,) for value in data))

    def _write_runs(self, column, block):
        # Each run of adjacent cells of one kind in a call of its own.
        run = []
        for row, change in block:
            method = "data" if change[0] in ("empty", "number") else "formula"
            if run and (run[-1][0] + 1 != row or run[-1][2] != method):
                self._write_run(column, run)
                run = []
            run.append((row, change, method))
        self._write_run(column, run)

    def _write_run(self, column, run):
        first, last = run[0][0], run[-1][0]
        cells = self.sheet.getCellRangeByPosition(column, first - 1, column, last - 1)
        if run[0][2] == "data":
            cells.setDataArray(tuple(("" if change[0] == "empty" else change[1],) for _, change, _ in run))
        else:
            # A leading apostrophe keeps a text a text.
            cells.setFormulaArray(tuple(("'" + change[1] if change[0] == "text" else change[1],)
                                        for _, change, _ in run))


def blankless(text):
    # The grid's cleaning of blanks, for keys compared as they were before texts kept theirs.
    return text.lstrip().replace("\u00a0", "").replace(" ", "")


class Keys:
    """The grid rows whose key matches a workbook key: by the key as shown, or by the
    key without blanks as it always matched, in the order of the grid."""

    def __init__(self, rows, mode):
        self.mode = mode
        # Keys without blanks: one look-up finds what both would.
        self.same = all(row[0][0] == row[0][1] for row in rows)
        self.trimmed = {}
        for index, row in enumerate(rows):
            self.trimmed.setdefault(row[0][0], []).append(index)
        if self.same:
            self.cleaned = self.trimmed
        else:
            self.cleaned = {}
            for index, row in enumerate(rows):
                self.cleaned.setdefault(row[0][1], []).append(index)
        self.lengths = sorted({len(k) for k in self.trimmed} | {len(k) for k in self.cleaned})

    def _part_of(self, keys, text):
        # Every key that occurs in the text, found by looking up the text's pieces of
        # the keys' lengths, or by trying every key where that is less work.
        found = []
        if len(self.lengths) == 1:
            pieces = max(0, len(text) - self.lengths[0] + 1)
        else:
            pieces = sum(len(text) - length + 1 for length in self.lengths if length <= len(text))
        if pieces < len(keys):
            seen = set()
            for length in self.lengths:
                for at in range(len(text) - length + 1):
                    piece = text[at:at + length]
                    if piece not in seen:
                        seen.add(piece)
                        found.extend(keys.get(piece, ()))
        else:
            for key, indexes in keys.items():
                if key in text:
                    found.extend(indexes)
        return found

    def matches(self, v):
        trimmed = v.strip()
        cleaned = blankless(v)
        if self.same and trimmed == cleaned:
            found = self.trimmed.get(trimmed, []) if self.mode == 0 else self._part_of(self.trimmed, trimmed)
            return sorted(set(found))
        if self.mode == 0:
            found = self.trimmed.get(trimmed, []) + self.cleaned.get(cleaned, [])
        else:
            found = self._part_of(self.trimmed, trimmed) + self._part_of(self.cleaned, cleaned)
        return sorted(set(found))


class Status:
    """The status text, at most every STATUS_SECONDS: a person reads none of thousands a
    second, and each costs the program a line to read. The latest text is shown when
    the walk ends or fails."""

    def __init__(self):
        self.shown = 0.0
        self.pending = None

    def show(self, cell, value):
        """"Changing <cell> = value"."""
        now = time.monotonic()
        if now - self.shown >= STATUS_SECONDS:
            say(status="Changing <%s> = %s" % (cell, value))
            self.shown = now
            self.pending = None
        else:
            self.pending = (cell, value)

    def flush(self):
        if self.pending is not None:
            say(status="Changing <%s> = %s" % self.pending)
            self.pending = None


STATUS = Status()


def walk(book, keys, job, key_column, entries):
    letters = job["columns"]
    mode = job["mode"]
    rows = job["rows"]
    row_limit = book.sheet.getRows().getCount()
    counter = 0
    r = 1
    while counter < EMPTY_ROWS_STOP and r < row_limit:
        v = book.value_text(key_column, r)
        if v == "":
            counter += 1
            r += 1
            continue
        counter = 0
        for column in entries:
            if book.is_formula(column, r):
                book.clear(column, r)
        STATUS.show("%s%d" % (letters[-1], r), v)
        while v != "":
            for g in keys.matches(v):
                for letter, column, (text, number, is_number, overflows) in zip(letters, entries, rows[g][1:]):
                    if overflows:
                        # Neither added nor written: the suite would store its largest
                        # number, without the sign.
                        raise ChangeError("Cell %s%d: the value <%s> is no finite number" % (letter, r, shown(text)))
                    cur = book.formula_text(column, r).replace(",", ".")
                    if c_atoi(cur) != 0:
                        book.write(column, r, sum_text("%s%d" % (letter, r), cur, text, number))
                    else:
                        book.write(column, r, text, number if is_number else None)
            if mode == 0:
                counter += 1
                v = book.value_text(key_column + counter, r)
            else:
                v = ""
        r += 1


def change(document, sheet, job):
    key_column = column_index(job["key"])
    entries = [column_index(letters) for letters in job["columns"]]
    keys = Keys(job["rows"], job["mode"])
    book = Sheet(sheet)
    # What typing makes of the texts is learned only when the walk reads a cell it
    # typed into; the walk changed nothing in the sheet when it stops for that.
    book.defer_typing = True
    try:
        walk(book, keys, job, key_column, entries)
    except NeedTyping:
        texts = {}
        for row in job["rows"]:
            for column, (text, number, is_number, _) in zip(entries, row[1:]):
                if typed(text, number if is_number else None):
                    texts.setdefault(column, set()).add(text)
        book.changes = {}
        book.defer_typing = False
        book.learn_typing(document, texts)
        walk(book, keys, job, key_column, entries)
    STATUS.flush()
    book.save()


def run(job, suite):
    suite.connect()
    uno = suite.uno
    # The suite works on a copy of its own, never on the workbook.
    shutil.copyfile(job["workbook"], job["copy"])
    document = suite.desktop.loadComponentFromURL(
        uno.systemPathToFileUrl(job["copy"]), "_blank", 0,
        (suite.prop("Hidden", True), suite.prop("MacroExecutionMode", 0)))
    if document is None or not hasattr(document, "Sheets"):
        raise ChangeError("Cannot open <%s> as a workbook" % job["workbook"])
    try:
        filter_name = next((a.Value for a in document.getArgs() if a.Name == "FilterName"), "")
        change(document, document.Sheets.getByIndex(0), job)
        document.storeToURL(uno.systemPathToFileUrl(job["output"]),
                            (suite.prop("FilterName", filter_name), suite.prop("Overwrite", True)))
    finally:
        document.close(True)


def main():
    try:
        # Started first, the suite comes up while the job is read.
        suite = Suite(sys.argv[2])
    except SuiteMissing:
        return 3
    try:
        with open(sys.argv[1], encoding="utf-8") as file:
            job = json.load(file)
        run(job, suite)
    except SuiteMissing:
        return 3
    except Exception as error:
        STATUS.flush()
        say(error=type(error).__name__, description=str(getattr(error, "Message", "") or error))
        return 2
    finally:
        suite.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
