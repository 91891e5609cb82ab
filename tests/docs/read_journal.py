#!/usr/bin/env python3
"""A recovery tool for rollback journals written from docs/rollback-journal.md
alone, to hold the write-up against the program's own recovery.

    read_journal.py FILE            prints what FILE_journal beside FILE holds
    read_journal.py --recover FILE  puts FILE back as the journal says (or
                                    removes an incomplete journal)
    read_journal.py --check WRITER DOC
        runs WRITER (tests/docs/write_journals) into a scratch folder,
        recovers every sample it wrote and compares the verdict and the file
        with what the program's recovery made of it; then compares the
        write-up's example dump with the example's journal. Exit status 0
        when all agree.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

MAGIC = b"TSLKJRNL"
HEAD = 32
RANGE_HEAD = 16
TAIL = 4


def read_journal(data):
    """(length, [(position, bytes), ...]) of a complete journal, else None."""
    if len(data) < HEAD + TAIL or data[:8] != MAGIC:
        return None
    version, flags, reserved, length, count = struct.unpack_from("<HHIQQ", data, 8)
    if version != 1 or flags != 0 or reserved != 0:
        return None
    at = HEAD
    ranges = []
    for _ in range(count):
        if at + RANGE_HEAD > len(data) - TAIL:
            return None
        position, size = struct.unpack_from("<QQ", data, at)
        at += RANGE_HEAD
        if position > length or size > length - position or at + size > len(data) - TAIL:
            return None
        ranges.append((position, data[at:at + size]))
        at += size
    if at + TAIL != len(data):
        return None
    (stored,) = struct.unpack_from("<I", data, at)
    if zlib.crc32(data[:at]) != stored:
        return None
    return length, ranges


def recover(path):
    """'none', 'discarded' or 'restored', with the file and journal dealt with."""
    leftover = path + "_backup~"
    if os.path.exists(leftover):
        os.remove(leftover)
    journal_path = path + "_journal"
    if not os.path.exists(journal_path):
        return "none"
    with open(journal_path, "rb") as f:
        journal = read_journal(f.read())
    if journal is None:
        os.remove(journal_path)
        return "discarded"
    length, ranges = journal
    with open(path, "r+b") as f:
        for position, data in ranges:
            f.seek(position)
            f.write(data)
        f.truncate(length)
        f.flush()
        os.fsync(f.fileno())
    os.remove(journal_path)
    return "restored"


def example_dump(doc_path):
    """The bytes of the write-up's example dump."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"<!-- example-dump -->\s*```\n(.*?)```", text, re.S)
    if not section:
        raise ValueError("the write-up has no example dump")
    data = bytearray()
    for line in section.group(1).splitlines():
        offset, rest = line[:4], line[6:6 + 16 * 3]
        if int(offset, 16) != len(data):
            raise ValueError("the dump's offset %s is out of step" % offset)
        data += bytes.fromhex(rest)
    return bytes(data)


# The ranges the write-up says the program saves for some samples:
# (position, size), in order.
RANGES = {
    "sixteen_and_seventeen_apart": [(1, 18), (36, 1)],
    "two_pieces": [(0, 262100), (262105, 100)],
}


def check(writer, doc_path):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, folder], check=True)
        with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
            expected = json.load(f)
        with open(os.path.join(folder, "example.dat_journal"), "rb") as f:
            example = f.read()
        for name, want in expected.items():
            path = os.path.join(folder, name + ".dat")
            if name in RANGES:
                with open(path + "_journal", "rb") as f:
                    saved = [(position, len(data)) for position, data in read_journal(f.read())[1]]
                if saved != RANGES[name]:
                    failures += 1
                    print("%s: the program saved the ranges %s, the write-up says %s"
                          % (name, saved, RANGES[name]))
            verdict = recover(path)
            with open(path, "rb") as f:
                result = f.read().hex().upper()
            got = {"recovery": verdict, "result": result}
            if got != want or os.path.exists(path + "_journal"):
                failures += 1
                print("%s: the write-up makes %s of it\n  %s\nthe program %s\n  %s"
                      % (name, got["recovery"], got["result"][:120], want["recovery"],
                         want["result"][:120]))
        dump = example_dump(doc_path)
        if dump != example:
            failures += 1
            print("the example dump differs from the example's journal:\n  %s\n  %s"
                  % (dump.hex(" "), example.hex(" ")))
        verdicts = {v["recovery"] for v in expected.values()}
        if verdicts != {"restored", "discarded"}:
            failures += 1
            print("the samples do not hold both kinds of journal: %s" % sorted(verdicts))
    print("%d samples, %d disagreements" % (len(expected), failures))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--check":
        return check(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "--recover":
        print(recover(argv[2]))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1] + "_journal", "rb") as f:
        journal = read_journal(f.read())
    if journal is None:
        print("incomplete: it would be removed, the file left as it is")
    else:
        length, ranges = journal
        print("complete: the file's length %d, %d ranges" % (length, len(ranges)))
        for position, data in ranges:
            print("  %d bytes at %d" % (len(data), position))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
