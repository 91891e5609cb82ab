# What scripts/wine-run, scripts/screenshot and scripts/demo share: Wine never
# as root (as root it ignores the read-only attribute), a prefix of the
# caller's choosing made once, and the fonts Debian's Wine looks for there.
# Sourced, not run.

# wine_user_setup: as root, the unprivileged user $TESSELK_WINE_USER (default
# tesselk-wine), created on first use, runs Wine; fills wine_user, as_user
# (the command prefix that runs as that user, empty for any other caller) and
# user_home. Returns non-zero when the user cannot be made.
wine_user_setup() {
  wine_user=${TESSELK_WINE_USER:-tesselk-wine}
  as_user=()
  user_home=$HOME
  [ "$(id -u)" -eq 0 ] || return 0
  if ! id "$wine_user" >/dev/null 2>&1; then
    useradd --create-home --home-dir "/var/lib/$wine_user" --shell /usr/sbin/nologin "$wine_user" \
      2>/dev/null || id "$wine_user" >/dev/null 2>&1 || return 1
  fi
  as_user=(runuser -u "$wine_user" --)
  user_home=$(getent passwd "$wine_user" | cut -d: -f6)
}

# wine_loader_for PROGRAM: fills wine_loader with the Wine that starts
# PROGRAM: Debian's wine, which starts 32-bit Wine whenever it is installed,
# for a 32-bit program; 64-bit Wine itself for a 64-bit (x86-64) one, as the
# windows64 preset builds them for machines that cannot run 32-bit programs.
wine_loader_for() {
  wine_loader=wine
  local at machine
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$at" ] || return 0
  machine=$(od -An -tx2 -j$((at + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 8664 ]; then
    wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
  fi
}

# wine_prefix_ready PREFIX RUN: makes the prefix once with RUN (a function
# that runs a command in the caller's Wine environment), with the Wine that
# wine_loader names (wine when unset). Returns non-zero when the prefix could
# not be made.
wine_prefix_ready() {
  local prefix=$1 run=$2
  "${as_user[@]}" mkdir -p "$(dirname "$prefix")"
  [ -f "$prefix/system.reg" ] && return 0
  "$run" timeout -k 10 300 "${wine_loader:-wine}" wineboot -i >/dev/null 2>&1
  "$run" timeout -k 10 60 wineserver -w >/dev/null 2>&1
  [ -f "$prefix/system.reg" ]
}

# wine_fonts PREFIX: Wine's own Marlett and Tahoma into the prefix's Fonts
# folder, for pictures that look like the window on Windows: Debian's Wine
# never looks in /usr/share/wine/fonts, and without them caption buttons read
# "0 1 r". The test prefix goes without, as the tests were measured.
wine_fonts() {
  local font target
  for font in /usr/share/wine/fonts/*.ttf; do
    [ -f "$font" ] || continue
    target=$1/drive_c/windows/Fonts/$(basename "$font")
    [ -f "$target" ] || "${as_user[@]}" cp "$font" "$target"
  done
}
