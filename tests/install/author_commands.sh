#!/bin/bash
# The README's author section, run as written: its first block builds the
# release preset and installs it (into a home folder of our own here), its
# second makes a patch executable with the installed mkpatch, which finds
# the installed program by itself. Then the installed mkpatch must refuse a
# Windows GUI program that is not ours.
#
#   tests/install/author_commands.sh        (from anywhere; CI runs it from scripts/test)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced blocks of the section, one file each.
python3 - "$work" <<'PY'
import re, sys
text = open("README.md", encoding="utf-8").read()
section = text.split("## Making a patch executable", 1)[1].split("\n## ", 1)[0]
blocks = re.findall(r"^```sh\n(.*?)^```", section, re.S | re.M)
if len(blocks) != 2:
    sys.exit("the author section has %d shell blocks, not 2" % len(blocks))
for i, block in enumerate(blocks, 1):
    open("%s/block%d.sh" % (sys.argv[1], i), "w").write(block)
PY

export HOME=$work/home
mkdir -p "$HOME" "$work/patch"
echo "== README: install"
cat "$work/block1.sh"
bash -euo pipefail "$work/block1.sh" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
export PATH=$HOME/.local/bin:$PATH
[ "$(command -v mkpatch)" = "$HOME/.local/bin/mkpatch" ] || { echo "mkpatch is not the installed one"; exit 1; }
# A release build, linked statically: no loader's work at each start.
linkage=$(ldd "$HOME/.local/bin/mkpatch" 2>&1 || true)
if grep -q -e libasan -e libubsan <<<"$linkage"; then
  echo "the installed mkpatch is a sanitizer build"; exit 1
fi
if ! grep -q "not a dynamic executable" <<<"$linkage"; then
  echo "the installed mkpatch is linked dynamically:"; echo "$linkage"; exit 1
fi

cd "$work/patch"
python3 - <<'PY'
original = bytes(range(256)) * 64
modified = bytearray(original)
modified[100:110] = b"fixed here"
modified[5000:9000] = b"\xff" * 4000
open("game.dat", "wb").write(original)
open("game-fixed.dat", "wb").write(bytes(modified) + b"more")
open("fix-notes.txt", "w", encoding="utf-8").write("Исправление.\n")
PY
echo "== README: make a patch executable"
cat "$work/block2.sh"
bash -euo pipefail "$work/block2.sh"
cmp -s fix-notes.txt fix.txt || { echo "fix.txt is not the description"; exit 1; }
cmp -s try.dat game-fixed.dat || { echo "apply did not make game-fixed.dat of try.dat"; exit 1; }
cmp -s fix.ips fix-again.ips || { echo "extract did not give back the patch create made"; exit 1; }
[ -s fix2.exe ] || { echo "build wrote no fix2.exe"; exit 1; }
stub=$HOME/.local/share/tesselk/tesselk.exe
stub_size=$(stat -c %s "$stub")
# The installed program, but for the mark at byte 40 that says a check block follows.
python3 - "$stub" fix.exe <<'PY' || { echo "fix.exe does not start with the installed program"; exit 1; }
import sys
stub = open(sys.argv[1], "rb").read()
made = open(sys.argv[2], "rb").read()[:len(stub)]
mark = b"TSLKBLCK" + (1).to_bytes(4, "little") + bytes(8)
expected = stub[:0x28] + mark + stub[0x28 + len(mark):]
sys.exit(0 if stub[0x28:0x28 + len(mark)] == bytes(len(mark)) and made == expected else 1)
PY

# Another 32-bit GUI program is no stub.
if command -v i686-w64-mingw32-gcc >/dev/null; then
  printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { return 0; }\n' >other.c
  i686-w64-mingw32-gcc -mwindows -Os -s -o other.exe other.c
  if mkpatch build other.exe fix.ips -o other-patch.exe 2>err.txt; then
    echo "another GUI program passed as the stub"; exit 1
  fi
  grep -q "other.exe: a Windows GUI program, but not Morvane tesselk" err.txt || { cat err.txt; exit 1; }
  [ ! -e other-patch.exe ] || { echo "other-patch.exe was written"; exit 1; }
fi
echo "the README's author commands work with the installed mkpatch"
