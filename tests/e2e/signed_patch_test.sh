#!/bin/bash
# Builds a signed patch executable with the host's mkpatch and a throw-away
# certificate, checks the signature, then patches with it under Wine.
#
#   signed_patch_test.sh WINE_RUN E2E_SIGNED MKPATCH STUB WINDOW_PROBE
set -eu
wine_run=$1 e2e_exe=$2 mkpatch=$3 stub=$4 window_probe=$5
work=$(mktemp -d /tmp/tesselk-signed.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Test patch author" 2>/dev/null
printf 'a pass phrase\n' > pass.txt
openssl pkcs12 -export -inkey key.pem -in cert.pem -out author.p12 -passout file:pass.txt

# A modified file that differs in scattered places and grows.
python3 - <<'PY'
original = bytes((i * 31 + 7) % 251 for i in range(70000))
modified = bytearray(original)
modified[10:13] = b"abc"
modified[40000:40300] = b"z" * 300
modified += b"\0" * 20 + b"tail"
open("game.dat", "wb").write(original)
open("game-fixed.dat", "wb").write(bytes(modified))
PY

"$mkpatch" create game.dat game-fixed.dat -o fix.ips
printf 'Перевод игры.\nВерсия 2.\n' > notes.txt
"$mkpatch" build "$stub" fix.ips -o fix.exe --original game.dat --description notes.txt \
  --sign-pkcs12 author.p12 --sign-pass-file pass.txt
osslsigncode verify -CAfile cert.pem -in fix.exe | grep -q 'Signature verification: ok'
"$mkpatch" info fix.exe | grep -q '^Signed: a certificate table of'

"$wine_run" "$e2e_exe" --gtest_brief=1 "$window_probe" fix.exe game.dat game-fixed.dat
