#!/bin/bash
# Runs the full-disk rows of the fault tests with TESSELK_SMALL_VOLUME on a
# 64 KiB tmpfs that anyone may write to (the Wine user among them). Mounting
# needs root; without it the rows are skipped (exit 77).
#
#   small_volume_run.sh FAULT_TESTS [EMULATOR]
set -u
tests=$1 emulator=${2:-}

if [ "$(id -u)" -ne 0 ]; then
  echo "full-disk rows skipped: mounting the small volume needs root"
  exit 77
fi
mount_point=$(mktemp -d /tmp/tesselk-faults-volume.XXXXXX)
cleanup() {
  umount "$mount_point" 2>/dev/null
  rmdir "$mount_point"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k,mode=1777 tesselk-faults-volume "$mount_point"; then
  echo "full-disk rows skipped: cannot mount a tmpfs here"
  exit 77
fi

if [ -n "$emulator" ]; then
  # Wine sees the Unix root as drive Z:.
  TESSELK_SMALL_VOLUME="Z:${mount_point//\//\\}" "$emulator" "$tests" --gtest_brief=1 \
    --gtest_filter='*DiskFull*'
else
  TESSELK_SMALL_VOLUME=$mount_point "$tests" --gtest_brief=1 --gtest_filter='*DiskFull*'
fi
