#!/usr/bin/env python3
"""Checks the built program as a file, the way a patch author receives it:

- it imports nothing but the system's own DLLs, and none of the functions
  newer than Windows XP that the toolchain is known to reach for;
- it is a GUI program that asks for no system newer than Windows XP;
- it may be loaded at any address (dynamic base, with its relocations) and
  its data is never executed (NX compatible);
- it holds no unwind tables (.eh_frame): nothing in it unwinds, and its
  start-up is its own;
- its last four bytes are zero, so that an appended payload follows four
  zero bytes;
- the payload marker (00 00 00 00 "PATCH") occurs nowhere in it;
- its version strings avoid the words that make Windows guess that a
  program wants elevation;
- its code runs on every processor Windows XP runs on: no instruction that
  the Pentium lacks (CMOV, FCOMI: the Pentium and the K6 have neither);
  the SSE code of the CRC-32 runs only where CPUID says it may;
- it carries the RCDATA resource "TESSELK_STUB" ("tesselk stub VERSION
  blocks 1 2"), by which mkpatch knows it from other programs and the check
  block versions it reads.

    check_stub.py PROGRAM.exe
Exits 1 and names every failed check.
"""
import re
import shutil
import struct
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "shell32.dll", "msvcrt.dll",
}

# Vista and later; each has been seen in MinGW or libstdc++ code paths.
NEWER_THAN_XP = {
    "AcquireSRWLockExclusive", "AcquireSRWLockShared", "AddDllDirectory", "CancelIoEx",
    "CompareStringEx", "CreateEventExW", "CreateFile2", "CreateSymbolicLinkW",
    "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue", "GetCurrentProcessorNumber",
    "GetErrorMode", "GetFileInformationByHandleEx", "GetFinalPathNameByHandleW",
    "GetLocaleInfoEx", "GetSystemTimePreciseAsFileTime", "GetTickCount64",
    "InitializeConditionVariable", "InitializeCriticalSectionEx", "InitializeSRWLock",
    "InitOnceBeginInitialize", "InitOnceComplete", "InitOnceExecuteOnce", "LCMapStringEx",
    "QueryFullProcessImageNameW", "RaiseFailFastException", "ReleaseSRWLockExclusive",
    "ReleaseSRWLockShared", "RemoveDllDirectory", "SetDefaultDllDirectories",
    "SetFileInformationByHandle", "SetThreadStackGuarantee", "SleepConditionVariableCS",
    "SleepConditionVariableSRW", "TryAcquireSRWLockExclusive", "WakeAllConditionVariable",
    "WakeConditionVariable", "ChangeWindowMessageFilter", "ChangeWindowMessageFilterEx",
    "GetDpiForWindow", "IsProcessDPIAware", "SetProcessDPIAware",
    "SetProcessDpiAwarenessContext",
}

MARKER = b"\0\0\0\0PATCH"
DYNAMIC_BASE = 0x40
NX_COMPAT = 0x100
ELEVATION_WORDS = ("install", "setup", "update", "patch")


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        self.optional = pe + 24
        if struct.unpack_from("<H", data, self.optional)[0] != 0x10B:
            raise ValueError("not a 32-bit image")
        self.sections = []
        self.section_names = []
        table = self.optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, roffset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), roffset))
            self.section_names.append(name.rstrip(b"\0").decode("ascii", "replace"))

    def field(self, fmt, offset):
        return struct.unpack_from(fmt, self.data, self.optional + offset)[0]

    def offset_of(self, rva):
        for vaddr, size, roffset in self.sections:
            if vaddr <= rva < vaddr + size:
                return roffset + rva - vaddr
        raise ValueError("address %#x lies in no section" % rva)

    def text_at(self, rva):
        start = self.offset_of(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """{dll name: [function names]} from the import directory."""
        rva = self.field("<I", 96 + 8)
        result = {}
        if rva == 0:
            return result
        at = self.offset_of(rva)
        while True:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                return result
            functions = []
            thunk = self.offset_of(lookup or first)
            while True:
                entry = struct.unpack_from("<I", self.data, thunk)[0]
                if entry == 0:
                    break
                if not entry & 0x80000000:
                    functions.append(self.text_at(entry + 2))
                thunk += 4
            result[self.text_at(name)] = functions
            at += 20


    def stub_resource(self):
        """The data of RCDATA "TESSELK_STUB" (first language), or None."""
        rva = self.field("<I", 96 + 2 * 8)
        if rva == 0:
            return None
        root = self.offset_of(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                yield struct.unpack_from("<II", self.data, directory + 16 + 8 * i)

        def name_of(entry_name):
            if not entry_name & 0x80000000:
                return entry_name
            at = root + (entry_name & 0x7FFFFFFF)
            length = struct.unpack_from("<H", self.data, at)[0]
            return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

        for type_name, types in entries(root):
            if type_name != 10:
                continue
            for name, names in entries(root + (types & 0x7FFFFFFF)):
                if name_of(name) != "TESSELK_STUB":
                    continue
                for _, entry in entries(root + (names & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, root + entry)
                    start = self.offset_of(data_rva)
                    return self.data[start:start + size]
        return None


def version_strings(data):
    key = "VS_VERSION_INFO".encode("utf-16-le")
    at = data.find(key)
    if at < 6:
        return None
    length = struct.unpack_from("<H", data, at - 6)[0]
    return data[at - 6:at - 6 + length].decode("utf-16-le", "replace")


# Mnemonics of the Pentium Pro and later that the Pentium lacks.
NEWER_THAN_PENTIUM = re.compile(r"\t(cmov\w+|fcomip?|fucomip?|fcmov\w+|sysenter|sysexit)\b")


def newer_than_pentium(path):
    """The first instruction the Pentium lacks, with its address; None when
    there is none; a text saying why when the code cannot be read."""
    objdump = shutil.which("i686-w64-mingw32-objdump")
    if objdump is None:
        return "i686-w64-mingw32-objdump is not installed"
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], capture_output=True,
                             text=True)
    if listing.returncode != 0:
        return "objdump failed: " + listing.stderr.strip()
    for line in listing.stdout.splitlines():
        found = NEWER_THAN_PENTIUM.search(line)
        if found:
            return "%s at %s" % (found.group(1), line.split(":")[0].strip())
    return None


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    pe = PeFile(data)
    failures = []

    for dll, functions in pe.imports().items():
        if dll.lower() not in SYSTEM_DLLS:
            failures.append("imports %s, which is no system DLL of ours" % dll)
        newer = sorted(set(functions) & NEWER_THAN_XP)
        if newer:
            failures.append("imports from %s what Windows XP lacks: %s" % (dll, ", ".join(newer)))

    if pe.field("<H", 68) != 2:
        failures.append("is not a GUI program")
    for name, offset in (("operating system", 40), ("subsystem", 48)):
        major, minor = pe.field("<H", offset), pe.field("<H", offset + 2)
        if (major, minor) > (5, 1):
            failures.append("asks for %s version %d.%d, newer than Windows XP" % (name, major, minor))

    characteristics = pe.field("<H", 70)
    for name, bit in (("dynamic base", DYNAMIC_BASE), ("NX compatible", NX_COMPAT)):
        if not characteristics & bit:
            failures.append("is not marked %s" % name)
    relocations_rva, relocations_size = pe.field("<I", 96 + 5 * 8), pe.field("<I", 96 + 5 * 8 + 4)
    if relocations_rva == 0 or relocations_size == 0:
        failures.append("has no base relocations, so it cannot be loaded at another address")
    # A stripped image keeps the first eight bytes of a section's name.
    unwind = [n for n in pe.section_names if n.startswith(".eh_fram")]
    if unwind:
        failures.append("holds unwind tables (%s)" % ", ".join(unwind))

    newer = newer_than_pentium(path)
    if newer:
        failures.append("has code the Pentium cannot run: %s" % newer)

    # mkpatch puts its block mark into the MS-DOS header's reserved words.
    if data[0x28:0x3C] != bytes(20):
        failures.append("has bytes other than zero at 0x28 to 0x3B (e_res2), where mkpatch "
                        "marks a block: %s" % data[0x28:0x3C].hex())
    if data[-4:] != b"\0\0\0\0":
        failures.append("ends in %s, not in four zero bytes" % data[-4:].hex())
    at = data.find(MARKER)
    if at >= 0:
        failures.append("holds the payload marker at offset %#x" % at)

    strings = version_strings(data)
    if strings is None:
        failures.append("has no version resource")
    else:
        for word in ELEVATION_WORDS:
            if word in strings.lower():
                failures.append("has the word '%s' in its version strings" % word)
    identity = pe.stub_resource()
    if identity is None or not identity.startswith(b"tesselk stub "):
        failures.append("carries no RCDATA \"TESSELK_STUB\" starting \"tesselk stub \" (%r)" % identity)
    else:
        # The check block versions it reads: the numbers after "blocks".
        words = identity.split(b"\0", 1)[0].split()
        versions = set()
        if b"blocks" in words:
            for word in words[words.index(b"blocks") + 1:]:
                if not word.isdigit():
                    break
                versions.add(int(word))
        if not {1, 2} <= versions:
            failures.append("names the check block versions %s in its identity %r, not 1 and 2"
                            % (sorted(versions), identity))
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_stub.py PROGRAM.exe")
    failures = check(sys.argv[1])
    for failure in failures:
        print("%s %s" % (sys.argv[1], failure))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
