#!/bin/bash
# An interrupted "mkpatch create" on a 16 MiB pair leaves no temporary file,
# neither beside the patch nor in the temporary folder, and exits as a shell
# reports the signal: 130 for SIGINT, 143 for SIGTERM.
#
#   interrupt_test.sh MKPATCH
set -u
# With job control a background job keeps SIGINT, as when started from a terminal.
set -m
mkpatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out" "$work/tmp"
head -c 16777216 /dev/urandom >"$work/a"
head -c 16777216 /dev/urandom >"$work/b"

failed=0
for signal in INT TERM; do
  rm -f "$work/out/"* "$work/tmp/"*
  TMPDIR=$work/tmp "$mkpatch" create "$work/a" "$work/b" -o "$work/out/p.ips" 2>"$work/err" &
  pid=$!
  # Part-way: once the first temporary file is there.
  for _ in $(seq 600); do
    compgen -G "$work/out/*.tmp" >/dev/null || compgen -G "$work/tmp/*" >/dev/null && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$([ "$signal" = INT ] && echo 130 || echo 143)
  if [ "$status" -ne "$expected" ]; then
    echo "SIG$signal: exit status $status, not $expected"; failed=1
  fi
  if [ -n "$(ls -A "$work/out")$(ls -A "$work/tmp")" ]; then
    echo "SIG$signal: left behind:"; ls -lA "$work/out" "$work/tmp"; failed=1
  fi
  if ! grep -qx "mkpatch: interrupted; its temporary files are removed" "$work/err"; then
    echo "SIG$signal: standard error:"; cat "$work/err"; failed=1
  fi
done
exit $failed
