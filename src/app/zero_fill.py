#!/usr/bin/env python3
"""Appends four zero bytes to a file whose last four bytes are not all zero,
so that the payload appended later follows a zero fill.

    zero_fill.py PROGRAM.exe
"""
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: zero_fill.py PROGRAM.exe")
    with open(sys.argv[1], "r+b") as program:
        program.seek(0, 2)
        size = program.tell()
        program.seek(max(size - 4, 0))
        if size < 4 or program.read(4) != b"\0\0\0\0":
            program.seek(0, 2)
            program.write(b"\0\0\0\0")


if __name__ == "__main__":
    main()
