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
MAX_BLOCK = 512 * 1024 * 1024
# The mark in the MS-DOS header: a block of ours follows the payload.
MARK_AT = 0x28
MARK = b"TSLKBLCK"
HEADER = 512
# What no name of an original may hold besides the control characters.
NAME_FORBIDDEN = set(b'<>:"/\\|?*')

# Section kinds of version 2.
FINGERPRINTS, NAME, DESCRIPTION, UNDO, CUT, HEADERLESS, PAIR, PATCH = range(1, 9)


class Invalid(Exception):
    pass


class Damaged(Exception):
    """A block of ours that is no valid block: why, in a word."""

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


def has_mark(data):
    return (len(data) >= MARK_AT + 20 and data[MARK_AT:MARK_AT + 8] == MARK
            and data[MARK_AT + 8] & 1 == 1)


def carriable(name):
    """A bare file name a Windows folder can hold."""
    return (len(name) > 0 and name[-1:] not in (b".", b" ")
            and all(c >= 0x20 and c != 0x7F and c not in NAME_FORBIDDEN for c in name))


def pair_fields():
    """What a pair holds when its sections say nothing."""
    return {
        "fingerprints": False,
        "original_size": 0,
        "original_crc32": "00000000",
        "patched_size": 0,
        "patched_crc32": "00000000",
        "name": "",
        "cut": None,
        "undo": None,
        "headerless": None,
    }


def fingerprints(body, at=0):
    o_size, o_crc, p_size, p_crc = struct.unpack_from("<QIQI", body, at)
    return {
        "original_size": o_size,
        "original_crc32": "%08X" % o_crc,
        "patched_size": p_size,
        "patched_crc32": "%08X" % p_crc,
    }


def read_v1(data, at, marked):
    if len(data) - at < HEAD:
        raise Damaged("cut short") if marked else Invalid("a head cut short")
    version, flags, length = struct.unpack_from("<HHI", data, at + 8)
    n = struct.unpack_from("<I", data, at + 40)[0]
    if n > MAX_DESCRIPTION or length != 48 + n:
        raise Damaged("rules") if marked else Invalid("a head of no block")
    if len(data) - at < length:
        raise Damaged("cut short") if marked else Invalid("a block cut short")
    (stored,) = struct.unpack_from("<I", data, at + HEAD + n)
    if zlib.crc32(data[at:at + HEAD + n]) != stored:
        raise Damaged("checksum") if marked else Invalid("a checksum that fails")
    # The checksum holds: the block is ours, mark or none.
    if flags & ~1:
        raise Damaged("rules")
    block = {"version": 1}
    block.update(pair_fields())
    block.update(fingerprints(data, at + 16))
    block["fingerprints"] = bool(flags & 1)
    if not block["fingerprints"] and (block["original_size"], block["original_crc32"],
                                      block["patched_size"], block["patched_crc32"]) != (
                                          0, "00000000", 0, "00000000"):
        raise Damaged("rules")
    block["description"] = data[at + HEAD:at + HEAD + n].decode("utf-8")
    block["pairs"] = []
    return block


def read_undo(body):
    """The undo data: the original's length and its saved ranges."""
    if len(body) < 16:
        raise Invalid("undo data shorter than its head")
    length, count = struct.unpack_from("<QQ", body, 0)
    at = 16
    ranges = []
    for _ in range(count):
        if len(body) - at < 16:
            raise Invalid("an undo range past the section's end")
        position, size = struct.unpack_from("<QQ", body, at)
        at += 16
        if position > length or size > length - position or size > len(body) - at:
            raise Invalid("an undo range past the original's length or the section's end")
        ranges.append({"position": position, "bytes": body[at:at + size].hex().upper()})
        at += size
    if at != len(body):
        raise Invalid("bytes after the last undo range")
    return {"length": length, "ranges": ranges}


def is_whole_patch(patch):
    """"PATCH", whole records, and "EOF" as the last three bytes."""
    if patch[:5] != b"PATCH":
        return False
    at = 5
    while True:
        if len(patch) - at < 3:
            return False
        offset = int.from_bytes(patch[at:at + 3], "big")
        at += 3
        if offset == TERMINATOR:
            return at == len(patch)
        if len(patch) - at < 2:
            return False
        length = int.from_bytes(patch[at:at + 2], "big")
        at += 2 + (3 if length == 0 else length)
        if at > len(patch):
            return False


def read_sections(body, top):
    """The sections of one level: the block's own (top) or a pair's."""
    fields = pair_fields()
    description = ""
    pairs = []
    patch = None
    seen = set()
    at = 0
    while at < len(body):
        if len(body) - at < 8:
            raise Invalid("a section head past the end")
        kind, flags, size = struct.unpack_from("<HHI", body, at)
        at += 8
        if flags != 0 or size > len(body) - at:
            raise Invalid("section flags, or a section past the end")
        section = body[at:at + size]
        at += size
        if FINGERPRINTS <= kind <= PATCH and kind != PAIR:
            if kind in seen:
                raise Invalid("kind %d twice" % kind)
            seen.add(kind)
        if kind == FINGERPRINTS:
            if size != 24:
                raise Invalid("fingerprints of %d bytes" % size)
            fields["fingerprints"] = True
            fields.update(fingerprints(section))
        elif kind == NAME:
            if not carriable(section):
                raise Damaged("name")
            fields["name"] = section.decode("utf-8")
        elif kind == DESCRIPTION:
            if not top or size > MAX_DESCRIPTION:
                raise Invalid("a description in a pair, or too long")
            description = section.decode("utf-8")
        elif kind == UNDO:
            fields["undo"] = read_undo(section)
        elif kind == CUT:
            if size != 8:
                raise Invalid("a cut of %d bytes" % size)
            fields["cut"] = struct.unpack_from("<Q", section)[0]
        elif kind == HEADERLESS:
            if size != 28:
                raise Invalid("headerless fingerprints of %d bytes" % size)
            headerless = {"header_size": struct.unpack_from("<I", section)[0]}
            if headerless["header_size"] != 512:
                raise Invalid("a header of %d bytes" % headerless["header_size"])
            headerless.update(fingerprints(section, 4))
            fields["headerless"] = headerless
        elif kind == PAIR:
            if not top:
                raise Invalid("a pair in a pair")
            pair = read_sections(section, False)
            pairs.append(pair)
        elif kind == PATCH:
            if top:
                raise Invalid("a patch outside a pair")
            if not is_whole_patch(section):
                raise Invalid("a pair's patch that is no whole IPS patch")
            patch = section
    if not top and patch is None:
        raise Invalid("a pair without its patch")
    contradicting(fields)
    if not top:
        fields["patch"] = patch.hex().upper()
        return fields
    fields["description"] = description
    fields["pairs"] = pairs
    return fields


def contradicting(fields):
    """Raises when a level's sections contradict each other."""
    undo, cut, headerless = fields["undo"], fields["cut"], fields["headerless"]
    if fields["fingerprints"]:
        if undo is not None and undo["length"] != fields["original_size"]:
            raise Invalid("undo data of another length than the original")
        if cut is not None and cut != fields["patched_size"]:
            raise Invalid("a cut where the patched file does not end")
    if headerless is not None:
        if undo is not None and (undo["length"] < HEADER or
                                 any(r["position"] < HEADER for r in undo["ranges"])):
            raise Invalid("undo data that reaches into the header")
        if cut is not None and cut < HEADER:
            raise Invalid("a cut into the header")


def read_v2(data, at, marked):
    version, flags, length = struct.unpack_from("<HHI", data, at + 8)
    if length < 20 or length > MAX_BLOCK:
        raise Damaged("rules") if marked else Invalid("a head of no block")
    if len(data) - at < length:
        raise Damaged("cut short") if marked else Invalid("a block cut short")
    (stored,) = struct.unpack_from("<I", data, at + length - 4)
    if zlib.crc32(data[at:at + length - 4]) != stored:
        raise Damaged("checksum") if marked else Invalid("a checksum that fails")
    # The checksum holds: the block is ours, mark or none.
    try:
        if flags != 0:
            raise Invalid("block flags")
        fields = read_sections(data[at + 16:at + length - 4], True)
    except Invalid:
        raise Damaged("rules")
    block = {"version": 2}
    block.update(fields)
    return block


def read_block(data, at, marked):
    """The check block at `at`, and why it is damaged: (block, None) for a
    valid one, (None, None) when the bytes there are none of ours, (None,
    reason) for a damaged one."""
    try:
        if len(data) - at < 16 or data[at:at + 8] != MAGIC:
            raise Damaged("missing") if marked else Invalid("no magic")
        (version,) = struct.unpack_from("<H", data, at + 8)
        if version == 1:
            return read_v1(data, at, marked), None
        if version == 2:
            return read_v2(data, at, marked), None
        raise Damaged("rules") if marked else Invalid("a version of no block")
    except Invalid:
        return None, None
    except Damaged as damaged:
        return None, damaged.reason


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
    block, damaged = read_block(data, at, has_mark(data))
    return {"payload": payload, "records": records, "end": at, "block": block,
            "damaged": damaged}


def example_dump(doc_path, name):
    """The bytes of the write-up's example dump of that name."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"<!-- %s -->\s*```\n(.*?)```" % re.escape(name), text, re.S)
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


# The order in which the write-up says mkpatch writes a level's sections.
WRITER_ORDER = [FINGERPRINTS, NAME, UNDO, CUT, HEADERLESS, DESCRIPTION, PATCH, PAIR]


def misordered(body):
    """The known kinds of a level (or of a pair in it) when they stand out of
    the writer's order, else None."""
    kinds = []
    at = 0
    while at < len(body):
        kind, _, size = struct.unpack_from("<HHI", body, at)
        section = body[at + 8:at + 8 + size]
        at += 8 + size
        if kind in WRITER_ORDER:
            kinds.append(kind)
        if kind == PAIR and misordered(section):
            return misordered(section)
    if kinds != sorted(kinds, key=WRITER_ORDER.index):
        return kinds
    return None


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
            if got["block"] and got["block"]["version"] == 2:
                at = got["end"]
                (length,) = struct.unpack_from("<I", data, at + 12)
                kinds = misordered(data[at + 16:at + length - 4])
                if kinds:
                    failures += 1
                    print("%s: sections written in the order %s" % (name, kinds))
        for sample, dump_name in (("example", "example-dump"), ("example2", "example-dump-2")):
            with open(os.path.join(folder, sample + ".exe"), "rb") as f:
                example = f.read()
            dump = example_dump(doc_path, dump_name)
            tail = example[example.find(MARKER):]
            if dump != tail:
                failures += 1
                print("the dump %s differs from the bytes of %s:\n  %s\n  %s"
                      % (dump_name, sample, dump.hex(" "), tail.hex(" ")))
        versions = {v["block"]["version"] for v in expected.values() if v["block"]}
        if len(expected) < 2 or versions != {1, 2}:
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
