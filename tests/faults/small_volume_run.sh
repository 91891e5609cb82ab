#!/bin/bash
# Runs the full-disk rows of the fault tests with TESSELK_SMALL_VOLUME on a
# small volume of their own; without one the rows are skipped (exit 77).
#
#   small_volume_run.sh FAULT_TESTS [EMULATOR]
set -u
tests=$1 emulator=${2:-}
source "$(dirname "$0")/../support/small_volume.sh"
mount_small_volume tesselk-faults-volume "full-disk rows"

if [ -n "$emulator" ]; then
  TESSELK_SMALL_VOLUME=$small_volume_wine "$emulator" "$tests" --gtest_brief=1 \
    --gtest_filter='*DiskFull*'
else
  TESSELK_SMALL_VOLUME=$small_volume "$tests" --gtest_brief=1 --gtest_filter='*DiskFull*'
fi
