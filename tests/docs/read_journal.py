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
HEAD1 = 32
RANGE_HEAD1 = 16
HEAD2 = 52
SECTOR = 512
PREPARED = 1
TAIL = 4
LARGEST = (1 << 63) - 1
COPY_SUFFIX = "_tslkbk~"


class Journal:
    """What a complete journal holds."""

    def __init__(self):
        self.version = 0
        self.prepared = False
        self.old = self.grown = self.final = 0
        self.names = []
        self.ranges = []  # (position, old bytes, starts a group)
        self.checks = b""


def number(data, at, end):
    """(value, next offset) of a LEB128 number, or None."""
    value = 0
    for shift in range(0, 64, 7):
        if at >= end:
            return None
        byte = data[at]
        at += 1
        if shift == 63 and byte > 1:
            return None
        value |= (byte & 0x7F) << shift
        if byte & 0x80 == 0:
            return value, at
    return None


def pieces(journal):
    """The checked pieces, in order: for each, the (position, size) parts of
    the ranges it takes, as the write-up cuts them."""
    result = []
    key = None
    for position, data, starts in journal.ranges:
        if starts:
            key = None
        for at in range(position, position + len(data)):
            here = (at // SECTOR, at >= journal.final)
            if here != key:
                result.append([])
                key = here
            parts = result[-1]
            if parts and parts[-1][0] + parts[-1][1] == at:
                parts[-1][1] += 1
            else:
                parts.append([at, 1])
    return result


def check_of(data):
    return bytes(data) if len(data) <= 4 else struct.pack("<I", zlib.crc32(bytes(data)))


def read_journal(data):
    """The Journal of a complete journal, else None."""
    end = len(data) - TAIL
    if end < HEAD1 or data[:8] != MAGIC:
        return None
    journal = Journal()
    journal.version, flags = struct.unpack_from("<HH", data, 8)
    if journal.version == 1:
        reserved, length, count = struct.unpack_from("<IQQ", data, 12)
        if flags != 0 or reserved != 0 or length > LARGEST:
            return None
        journal.old = journal.grown = journal.final = length
        at = HEAD1
        for _ in range(count):
            if at + RANGE_HEAD1 > end:
                return None
            position, size = struct.unpack_from("<QQ", data, at)
            at += RANGE_HEAD1
            if position > length or size > length - position or at + size > end:
                return None
            journal.ranges.append((position, data[at:at + size], True))
            at += size
    elif journal.version == 2:
        if end < HEAD2 or flags & ~PREPARED:
            return None
        (sector, journal.old, journal.grown, journal.final, count,
         names) = struct.unpack_from("<IQQQQI", data, 12)
        journal.prepared = flags == PREPARED
        if sector != SECTOR or max(journal.old, journal.grown, journal.final) > LARGEST:
            return None
        if count > len(data) // 2 or names > len(data):
            return None
        at = HEAD2
        for _ in range(names):
            got = number(data, at, end)
            if got is None or got[0] > 4096 or got[1] + got[0] > end:
                return None
            size, at = got
            journal.names.append(data[at:at + size].decode("utf-8", "replace"))
            at += size
        previous_end = 0
        for index in range(count):
            step = number(data, at, end)
            if step is None:
                return None
            size = number(data, step[1], end)
            if size is None:
                return None
            (step, _), (size, at) = step, size
            zigzag = step >> 1
            if zigzag & 1:
                position = previous_end - (zigzag + 1) // 2
            else:
                position = previous_end + zigzag // 2
            if position < 0 or position > journal.old or size > journal.old - position:
                return None
            if at + size > end:
                return None
            journal.ranges.append((position, data[at:at + size], index == 0 or step & 1 == 1))
            at += size
            previous_end = position + size
        sizes = sum(min(4, sum(n for _, n in parts)) for parts in pieces(journal))
        if at + sizes > end:
            return None
        journal.checks = data[at:at + sizes]
        at += sizes
    else:
        return None
    if at != end:
        return None
    (stored,) = struct.unpack_from("<I", data, at)
    if zlib.crc32(data[:at]) != stored:
        return None
    return journal


def fits(journal, now):
    """Whether the file's bytes now are ones the journal's apply can have left."""
    if journal.version == 1:
        return True
    lengths = (journal.old, journal.grown, journal.final)
    if not min(lengths) <= len(now) <= max(lengths):
        return False
    saved = {}
    for position, data, _ in journal.ranges:
        for i, byte in enumerate(data):
            saved[position + i] = byte
    at = 0
    for parts in pieces(journal):
        size = sum(n for _, n in parts)
        stored = journal.checks[at:at + min(4, size)]
        at += min(4, size)
        positions = [p for start, n in parts for p in range(start, start + n)]
        inside = [p for p in positions if p < len(now)]
        if not inside:
            continue
        if all(now[p] == saved[p] for p in inside):
            continue
        if len(inside) == len(positions) and check_of([now[p] for p in positions]) == stored:
            continue
        return False
    return True


def is_ours(path):
    """The magic at its start (or as much of it as the file holds), or empty:
    on POSIX, where no file is hidden, any empty file."""
    with open(path, "rb") as f:
        start = f.read(len(MAGIC))
    return start == b"" or MAGIC.startswith(start)


def recover(path):
    """'none', 'foreign', 'discarded', 'changed' or 'restored', with the file
    and the journal dealt with."""
    journal_path = path + "_journal"
    if not os.path.isfile(journal_path):
        return "none"
    if not is_ours(journal_path):
        return "foreign"
    with open(journal_path, "rb") as f:
        journal = read_journal(f.read())
    if journal is None:
        os.remove(journal_path)
        return "discarded"
    copy = os.path.basename(path) + COPY_SUFFIX
    if copy in journal.names and os.path.isfile(os.path.join(os.path.dirname(path), copy)):
        os.remove(os.path.join(os.path.dirname(path), copy))
    if journal.prepared:
        os.remove(journal_path)
        return "discarded"
    with open(path, "rb") as f:
        now = f.read()
    if not fits(journal, now):
        os.remove(journal_path)
        return "changed"
    with open(path, "r+b") as f:
        for position, data, _ in journal.ranges:
            f.seek(position)
            f.write(data)
        f.truncate(journal.old)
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
# (position, size, starts a group), in order.
RANGES = {
    "two_and_three_apart": [(1, 4, True), (8, 1, False)],
    "two_pieces": [(0, 262100, True), (262105, 100, True)],
    "cut": [(10, 2, True), (3000, 2, False), (1000, 2000, True), (3002, 1094, True)],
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
                    journal = read_journal(f.read())
                    saved = [(position, len(data), starts)
                             for position, data, starts in journal.ranges] if journal else None
                if saved != RANGES[name]:
                    failures += 1
                    print("%s: the program saved the ranges %s, the write-up says %s"
                          % (name, saved, RANGES[name]))
            verdict = recover(path)
            with open(path, "rb") as f:
                result = f.read().hex().upper()
            got = {"recovery": verdict, "result": result,
                   "part": os.path.exists(path + COPY_SUFFIX)}
            if got != want or os.path.exists(path + "_journal") != (verdict == "foreign"):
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
        if not {"restored", "discarded", "changed", "foreign"} <= verdicts:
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
    if not is_ours(argv[1] + "_journal"):
        print("not a journal: it would be left alone")
        return 0
    with open(argv[1] + "_journal", "rb") as f:
        journal = read_journal(f.read())
    if journal is None:
        print("incomplete: it would be removed, the file left as it is")
    else:
        print("complete, version %d: the file's length %d (grown %d, final %d), %d ranges%s"
              % (journal.version, journal.old, journal.grown, journal.final,
                 len(journal.ranges), ", prepared" if journal.prepared else ""))
        for name in journal.names:
            print("  names %s" % name)
        for position, data, starts in journal.ranges:
            print("  %d bytes at %d%s" % (len(data), position, ", a new write" if starts else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
