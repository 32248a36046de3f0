#!/usr/bin/python3
"""Workbooks of the spreadsheet benchmark, written with python3-openpyxl.

  make_sheets.py DIR ROWS SPARSE...

DIR/rows.xlsx  ROWS rows of 8 columns (site, group, year, rate, standard
               error, count, population, note), no header; DIR/rows.txt the
               same values as comma-delimited text
DIR/sparse_N.xlsx for each N of SPARSE: a header A1:H1 and N numbers spread
               over the whole sheet, the last at XFD1048576 (used range
               A1:XFD1048576, 1.7e10 cells)
"""
import os
import sys

import openpyxl

LAST_ROW = 1048576
LAST_COLUMN = 16384


def table_row(i):
    site, rest = divmod(i, 1000)
    group, year = divmod(rest, 200)
    rate = round(10 + (i * 7919 % 9000) / 100.0, 2)
    se = round(rate / 50.0, 4)
    return [site + 1, group + 1, 1800 + year, rate, se, i % 97 + 1, 1000 + i % 500, "n%d" % (i % 7)]


def text(value):
    if isinstance(value, float):
        return repr(value)
    return str(value)


def main():
    folder, rows = sys.argv[1], int(sys.argv[2])
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    with open(os.path.join(folder, "rows.txt"), "w") as out:
        for i in range(rows):
            row = table_row(i)
            sheet.append(row)
            out.write(",".join(text(v) for v in row) + "\n")
    book.save(os.path.join(folder, "rows.xlsx"))

    for n in (int(a) for a in sys.argv[3:]):
        book = openpyxl.Workbook()
        sheet = book.active
        for c in range(8):
            sheet.cell(row=1, column=c + 1, value="h%d" % (c + 1))
        for k in range(1, n + 1):
            r = 1 + (k * (LAST_ROW - 1)) // n
            c = 1 + (k * 7919) % LAST_COLUMN if k < n else LAST_COLUMN
            sheet.cell(row=r, column=c, value=k)
        book.save(os.path.join(folder, "sparse_%d.xlsx" % n))


if __name__ == "__main__":
    main()
