# What scripts/fuzz-short and scripts/fuzz-long share: building the libFuzzer
# targets, a sandbox with their seeds, and all targets started at once, one
# process each (about 450 MB of memory each). Sourced, not run.

# fuzz_prepare BUILD NAME: builds the preset "fuzz" in BUILD and makes the
# sandbox $fuzz_work (on a RAM disk where there is one: an input may grow a
# file to 16 MiB), removed on exit, with the seeds in $fuzz_work/seeds (those
# of the block's targets written by the mkpatch of the same build).
fuzz_prepare() {
  cmake --preset fuzz -B "$1" >/dev/null
  cmake --build "$1" -j "$(nproc)"
  local base=/tmp
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
  fuzz_work=$(mktemp -d "$base/tesselk-$2.XXXXXX")
  trap 'chmod -R u+w "$fuzz_work" 2>/dev/null; rm -rf "$fuzz_work"' EXIT
  fuzz/make-seeds "$fuzz_work/seeds" "$1/bin/mkpatch"
}

# fuzz_launch BUILD CORPORA LOGS FINDINGS [LIBFUZZER_ARG ...]: starts every
# target in the background with its corpus CORPORA/<target>, its log
# LOGS/<target>.log and its findings under FINDINGS; fills fuzz_pids and
# fuzz_targets. An input that runs longer than $TESSELK_FUZZ_TIMEOUT seconds
# (default 30: a 16 MiB pair under both sanitizers takes over ten on a
# machine busy with eight targets and more) is a hang.
fuzz_launch() {
  local build=$1 corpora=$2 logs=$3 findings=$4
  shift 4
  fuzz_pids=()
  fuzz_targets=()
  mkdir -p "$findings" "$logs"
  local seeds target
  for seeds in "$fuzz_work"/seeds/*/; do
    target=$(basename "$seeds")
    mkdir -p "$corpora/$target"
    TESSELK_FUZZ_SANDBOX="$fuzz_work" "$build/fuzz/fuzz_$target" \
      -rss_limit_mb=2048 -timeout="${TESSELK_FUZZ_TIMEOUT:-30}" -artifact_prefix="$findings/$target-" \
      -print_final_stats=1 "$@" "$corpora/$target" "$seeds" >"$logs/$target.log" 2>&1 &
    fuzz_pids+=($!)
    fuzz_targets+=("$target")
  done
}

# fuzz_wait LOGS FINDINGS STATS_PATTERN: waits for every target, prints the
# stats lines matching the pattern or, for a target that failed, the end of
# its log. Returns non-zero when any target found something.
fuzz_wait() {
  local logs=$1 findings=$2 pattern=$3 status=0 i target
  for i in "${!fuzz_pids[@]}"; do
    target=${fuzz_targets[$i]}
    if wait "${fuzz_pids[$i]}"; then
      echo "== fuzz_$target:"
      grep -E "$pattern" "$logs/$target.log" || true
    else
      status=1
      tail -n 60 "$logs/$target.log"
      echo "== fuzz_$target FAILED; the input is in $findings"
    fi
  done
  return $status
}
