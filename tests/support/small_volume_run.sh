#!/bin/bash
# Runs the full-disk tests (those named *DiskFull*) of a GoogleTest program
# with TESSELK_SMALL_VOLUME naming a small volume of their own; without one
# they are skipped (exit 77).
#
#   small_volume_run.sh TESTS [EMULATOR]
set -u
tests=$1 emulator=${2:-}
source "$(dirname "$0")/small_volume.sh"
mount_small_volume "tesselk-$(basename "$tests" .exe)-volume" "full-disk tests of $(basename "$tests")"

if [ -n "$emulator" ]; then
  TESSELK_SMALL_VOLUME=$small_volume_wine "$emulator" "$tests" --gtest_brief=1 \
    --gtest_filter='*DiskFull*'
else
  TESSELK_SMALL_VOLUME=$small_volume "$tests" --gtest_brief=1 --gtest_filter='*DiskFull*'
fi
