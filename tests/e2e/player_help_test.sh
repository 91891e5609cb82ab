#!/bin/bash
# Runs the player-help checks of the e2e tests under Wine. As root it first
# makes a file that the Wine user may read but not write and that is not
# read-only: game.dat owned by root, mode 644, in a folder of root's that
# anybody may enter; TESSELK_E2E_FOREIGN_FILE names it as Wine sees it (the
# Unix root is drive Z:). Without root that check is skipped.
#
#   player_help_test.sh WINE_RUN E2E_EXE STUB WINDOW_PROBE
set -u
wine_run=$1 e2e_exe=$2 stub=$3 window_probe=$4
if [ "$(id -u)" -eq 0 ]; then
  foreign=$(mktemp -d /tmp/tesselk-foreign.XXXXXX)
  trap 'rm -rf "$foreign"' EXIT
  chmod 755 "$foreign"
  printf 'The original of a file that only its owner may write.' >"$foreign/game.dat"
  chmod 644 "$foreign/game.dat"
  export TESSELK_E2E_FOREIGN_FILE="Z:${foreign//\//\\}\\game.dat"
fi
"$wine_run" "$e2e_exe" --gtest_brief=1 --gtest_filter='PlayerHelpTest.*' "$stub" "$window_probe"
