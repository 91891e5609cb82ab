#!/bin/bash
# Runs the full-disk check of the e2e tests with the original file on a
# 64 KiB tmpfs that anyone may write to, the Wine user among them. Mounting
# needs root; without it the check is skipped (exit 77).
#
#   full_disk_test.sh WINE_RUN E2E_EXE STUB WINDOW_PROBE
set -u
wine_run=$1 e2e_exe=$2 stub=$3 window_probe=$4

if [ "$(id -u)" -ne 0 ]; then
  echo "full-disk check skipped: mounting the small volume needs root"
  exit 77
fi

mount_point=$(mktemp -d /tmp/tesselk-full-disk.XXXXXX)
cleanup() {
  umount "$mount_point" 2>/dev/null
  rmdir "$mount_point"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k,mode=1777 tesselk-full-disk "$mount_point"; then
  echo "full-disk check skipped: cannot mount a tmpfs here"
  exit 77
fi

# Wine sees the Unix root as drive Z:.
"$wine_run" "$e2e_exe" --gtest_brief=1 --gtest_filter='*FullDisk*' "$stub" "$window_probe" \
  "Z:${mount_point//\//\\}"
