#!/bin/bash
# Runs the full-disk check of the e2e tests with the original file on a small
# volume of its own; without one the check is skipped (exit 77).
#
#   full_disk_test.sh WINE_RUN E2E_EXE STUB WINDOW_PROBE
set -u
wine_run=$1 e2e_exe=$2 stub=$3 window_probe=$4
source "$(dirname "$0")/../support/small_volume.sh"
mount_small_volume tesselk-full-disk "full-disk check"

"$wine_run" "$e2e_exe" --gtest_brief=1 --gtest_filter='*FullDisk*' "$stub" "$window_probe" \
  "$small_volume_wine"
