#!/usr/bin/env python3
"""Reads an export text file with python's csv module (an independent reader)
and writes its rows back, one line per row, fields joined by a unit separator
(0x1f), so the test can compare them with its own splitting.

usage: export_readback.py FILE DELIMITER   (DELIMITER: tab, comma, semicolon)
"""
import csv
import sys

DELIMITERS = {"tab": "\t", "comma": ",", "semicolon": ";"}

with open(sys.argv[1], newline="") as f:
    for row in csv.reader(f, delimiter=DELIMITERS[sys.argv[2]]):
        sys.stdout.write("\x1f".join(row) + "\n")
