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

temporary_there() {
  compgen -G "$work/out/*.tmp" >/dev/null || compgen -G "$work/tmp/*" >/dev/null
}

failed=0
for signal in INT TERM; do
  # Part-way: while a temporary file is there. The tool is watched without
  # a pause and stopped as soon as one shows; when it has moved past it by
  # then (a loaded machine), the run is made again.
  caught=0
  for _ in $(seq 20); do
    rm -f "$work/out/"* "$work/tmp/"*
    TMPDIR=$work/tmp "$mkpatch" create "$work/a" "$work/b" -o "$work/out/p.ips" 2>"$work/err" &
    pid=$!
    start=$SECONDS
    until temporary_there || ! kill -0 "$pid" 2>/dev/null || ((SECONDS - start > 60)); do :; done
    kill -s STOP "$pid" 2>/dev/null
    if temporary_there; then
      caught=1
      kill -s "$signal" "$pid"
      kill -s CONT "$pid"
      break
    fi
    kill -s CONT "$pid" 2>/dev/null
    wait "$pid"
  done
  if [ "$caught" -eq 0 ]; then
    echo "SIG$signal: the tool never stood with a temporary file when looked at"; failed=1
    continue
  fi
  wait "$pid"
  status=$?
  # Job control may report the stop first (128 + SIGSTOP's 19); the exit follows.
  while [ "$status" -eq 147 ] && kill -0 "$pid" 2>/dev/null; do
    wait "$pid"
    status=$?
  done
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
