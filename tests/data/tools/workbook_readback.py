#!/usr/bin/env python3
"""Reads a workbook with openpyxl (an independent reader) and prints, per
sheet, "## <name>" and then one line per cell that has a value:
<reference> TAB <type: n number, s string> TAB <number format> TAB <value>.

usage: workbook_readback.py FILE.xlsx
"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("## " + sheet.title)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            kind = "s" if isinstance(cell.value, str) else "n"
            value = cell.value
            if kind == "n" and float(value) == int(value):
                value = int(value)
            print("%s\t%s\t%s\t%s" % (cell.coordinate, kind, cell.number_format, value))
