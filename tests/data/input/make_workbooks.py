#!/usr/bin/python3
"""Writes the workbook fixtures of the spreadsheet tests with independent
writers (Debian's python3-xlwt for .xls, python3-openpyxl for .xlsx):

  table.xls          numbers, texts (a comma, quotes), an empty cell and a
                     short row; table.txt is its expected text (comma-delimited,
                     one-call conversion)
  password.xls       table.xls with a FILEPASS record (an obfuscated workbook)
  crash.xls          table.xls with one byte (offset 1914) cleared, found by
                     mutating it: Debian's freexl 1.0.6 crashes inside
                     freexl_open on it (segmentation fault)
  far_cell.xlsx      a header cell in A1 and one number at XFD1048576
  huge_size.xlsx     a small workbook whose zip directory gives its sheet part
                     an uncompressed size of 2^31 - 1
  sample.xlsx, sample.xls
                     the bundled sample data (samples/sample.txt) as a workbook

Run from this folder: /usr/bin/python3 make_workbooks.py
"""
import io
import os
import struct
import zipfile

import openpyxl
import xlwt
from xlwt.CompoundDoc import XlsDoc

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "..", "samples", "sample.txt")

# Rows of table.xls; None is an empty cell.
TABLE = [
    ["Year", "Rate", "Label", "Note"],
    [1990, 64.0749, "north", "a,b"],
    [1991, 0.1, "say \"hi\"", None],
    [1992, 100000, "x, \"y\"", "plain"],
    [1993, -2.5e-9, None, 7],
    [1994, 1.0 / 3.0],
]
# How the one-call conversion writes them (header A1..D1: four columns).
TABLE_TEXT = (
    "Year,Rate,Label,Note\n"
    "1990,64.0749,north,\"a,b\"\n"
    "1991,0.1,say \"hi\",\n"
    "1992,100000,\"x, \"\"y\"\"\",plain\n"
    "1993,-2.5e-09,,7\n"
    "1994,0.3333333333333333,,\n"
)


def number(text):
    try:
        return int(text)
    except ValueError:
        try:
            return float(text)
        except ValueError:
            return text


def xls_bytes(rows):
    book = xlwt.Workbook()
    sheet = book.add_sheet("data")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is not None:
                sheet.write(r, c, value)
    out = io.BytesIO()
    book.save(out)
    return book, out.getvalue()


def with_filepass(book):
    """The workbook stream with a FILEPASS record (XOR obfuscation) after the
    first BOF, the sheet offsets of the BOUNDSHEET records moved along."""
    stream = book.get_biff_data()
    record = struct.pack("<HHHHH", 0x002F, 6, 0, 0x1234, 0x5678)
    out = bytearray()
    pos = 0
    first = True
    while pos < len(stream):
        kind, size = struct.unpack_from("<HH", stream, pos)
        body = bytearray(stream[pos + 4:pos + 4 + size])
        if kind == 0x0085:  # BOUNDSHEET: absolute offset of the sheet's BOF
            offset = struct.unpack_from("<I", body, 0)[0]
            struct.pack_into("<I", body, 0, offset + len(record))
        out += struct.pack("<HH", kind, size) + body
        if first and kind == 0x0809:
            out += record
            first = False
        pos += 4 + size
    doc = io.BytesIO()
    XlsDoc().save(doc, bytes(out))
    return doc.getvalue()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    book, data = xls_bytes(TABLE)
    write("table.xls", data)
    write("table.txt", TABLE_TEXT.encode())
    write("password.xls", with_filepass(book))
    damaged = bytearray(data)
    damaged[1914] = 0
    write("crash.xls", bytes(damaged))

    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = "x"
    ws["XFD1048576"] = 5
    wb.save(os.path.join(HERE, "far_cell.xlsx"))

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Year", "Rate"])
    ws.append([2000, 1.5])
    plain = io.BytesIO()
    wb.save(plain)
    write("huge_size.xlsx", patch_size(plain.getvalue(), "xl/worksheets/sheet1.xml", 0x7FFFFFFF))

    with open(SAMPLE) as f:
        rows = [[number(v) for v in line.rstrip("\n").split("\t")] for line in f if line.strip()]
    wb = openpyxl.Workbook()
    ws = wb.active
    for row in rows:
        ws.append(row)
    wb.save(os.path.join(HERE, "sample.xlsx"))
    write("sample.xls", xls_bytes(rows)[1])


def patch_size(archive, part, size):
    """The archive with the uncompressed size of one part replaced in its
    local header and its central directory entry."""
    data = bytearray(archive)
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        info = z.getinfo(part)
    # Local header: uncompressed size at offset 22.
    struct.pack_into("<I", data, info.header_offset + 22, size)
    # Central directory: find the entry by its signature and name.
    name = part.encode()
    pos = data.find(b"PK\x01\x02")
    while pos >= 0:
        length = struct.unpack_from("<H", data, pos + 28)[0]
        if data[pos + 46:pos + 46 + length] == name:
            struct.pack_into("<I", data, pos + 24, size)  # uncompressed size
            break
        pos = data.find(b"PK\x01\x02", pos + 4)
    return bytes(data)


if __name__ == "__main__":
    main()
