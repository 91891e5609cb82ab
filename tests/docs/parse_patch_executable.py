#!/usr/bin/env python3
"""A reader of patch executables written from docs/patch-executable.md alone,
to hold the write-up against the program's own reading.

    parse_patch_executable.py FILE.exe          prints what it finds, as JSON
    parse_patch_executable.py --check WRITER DOC
        runs WRITER (tests/docs/write_samples) into a scratch folder, reads
        every sample it wrote and compares with what the program's code found
        there; then compares the write-up's example dump with the example
        sample's bytes. Exit status 0 when all agree.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

MARKER = b"\x00\x00\x00\x00PATCH"
TERMINATOR = 0x454F46
MAGIC = b"TSLKCHEK"
HEAD = 44
MAX_DESCRIPTION = 16 * 1024 * 1024


class Invalid(Exception):
    pass


def read_block(data, at):
    """The check block at `at`, or None when the bytes there are none."""
    if len(data) - at < 48:
        return None
    if data[at:at + 8] != MAGIC:
        return None
    version, flags, length = struct.unpack_from("<HHI", data, at + 8)
    o_size, o_crc, p_size, p_crc, n = struct.unpack_from("<QIQII", data, at + 16)
    if version != 1 or n > MAX_DESCRIPTION or length != 48 + n or len(data) - at < length:
        return None
    (stored,) = struct.unpack_from("<I", data, at + HEAD + n)
    if zlib.crc32(data[at:at + HEAD + n]) != stored:
        return None
    if flags & ~1:
        return None
    fingerprints = bool(flags & 1)
    if not fingerprints and (o_size, o_crc, p_size, p_crc) != (0, 0, 0, 0):
        return None
    return {
        "fingerprints": fingerprints,
        "original_size": o_size,
        "original_crc32": "%08X" % o_crc,
        "patched_size": p_size,
        "patched_crc32": "%08X" % p_crc,
        "description": data[at + HEAD:at + HEAD + n].decode("utf-8"),
    }


def parse(data):
    marker = data.find(MARKER)
    if marker < 0:
        raise Invalid("no marker")
    payload = marker + 4
    at = payload + 5
    records = []

    def take(n):
        nonlocal at
        if at + n > len(data):
            raise Invalid("the payload ends before its terminator")
        field = data[at:at + n]
        at += n
        return field

    while True:
        offset = int.from_bytes(take(3), "big")
        if offset == TERMINATOR:
            break
        length = int.from_bytes(take(2), "big")
        if length == 0:
            count = int.from_bytes(take(2), "big")
            value = take(1)[0]
            records.append({"offset": offset, "run_count": count, "run_value": value})
        else:
            records.append({"offset": offset, "data": take(length).hex().upper()})
    return {"payload": payload, "records": records, "end": at, "block": read_block(data, at)}


def example_dump(doc_path):
    """The bytes of the write-up's example dump."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"<!-- example-dump -->\s*```\n(.*?)```", text, re.S)
    if not section:
        raise Invalid("the write-up has no example dump")
    data = bytearray()
    for line in section.group(1).splitlines():
        # "0010  4F 46 ...  OF.." : the offset, then up to 16 byte columns.
        offset, rest = line[:4], line[6:6 + 16 * 3]
        if int(offset, 16) != len(data):
            raise Invalid("the dump's offset %s is out of step" % offset)
        data += bytes.fromhex(rest)
    return bytes(data)


def check(writer, doc_path):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, folder], check=True)
        with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
            expected = json.load(f)
        for name, want in expected.items():
            with open(os.path.join(folder, name + ".exe"), "rb") as f:
                data = f.read()
            got = parse(data)
            if got != want:
                failures += 1
                print("%s: the write-up reads\n  %s\nthe program reads\n  %s" % (name, got, want))
        with open(os.path.join(folder, "example.exe"), "rb") as f:
            example = f.read()
        dump = example_dump(doc_path)
        tail = example[example.find(MARKER):]
        if dump != tail:
            failures += 1
            print("the example dump differs from the example's bytes:\n  %s\n  %s"
                  % (dump.hex(" "), tail.hex(" ")))
        if len(expected) < 2 or not any(v["block"] for v in expected.values()):
            failures += 1
            print("the samples hold no block to compare")
    print("%d samples, %d disagreements" % (len(expected), failures))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--check":
        return check(argv[2], argv[3])
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        print(json.dumps(parse(f.read()), ensure_ascii=False, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
