#!/usr/bin/env bash
# Files that vanish while the tool reads, as they do on a server that keeps
# delivering: the tool on a 100,000-file queue as it is, and with a share of
# its command files deleted right after the tool has listed the queue (by
# the fault shim the end-to-end tests use). A vanished file costs one failed
# open, so the run may take no longer than an undisturbed one.
#
# usage: bench/vanished.sh [RUNS]     (median of RUNS timed runs, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
source bench/common.sh

make_queue q100k-5k 100000 5000
shim="$PWD/build/release/libtwq_fault_shim.so"

# Every run gets its own copy of the queue made of hard links, since the
# shim deletes names: the files themselves, and so the page cache, are shared.
fresh_copy() {
  rm -rf "${work:?}/vanish"
  cp -al "$work/q100k-5k" "$work/vanish"
}
# run_tool EVERY: the tool on the copy; every EVERYth command file vanishes
# (0: none, and no shim).
run_tool() {
  if [ "$1" = 0 ]; then
    WINEPREFIX="$work/vanish" TMPDIR="$work/tmp" PATH="$work/bin" exec build/release/twqueuediag
  fi
  WINEPREFIX="$work/vanish" TMPDIR="$work/tmp" PATH="$work/bin" LD_PRELOAD="$shim" \
    TWQ_SHIM_REMOVE_EVERY="$1" exec build/release/twqueuediag
}
export work shim
export -f run_tool

cases=(0 100 10)
for every in "${cases[@]}"; do
  fresh_copy
  bash -c "run_tool $every" >/dev/null 2>&1  # warms the page cache
  : > "$work/vanish-$every.times"
done
for _ in $(seq "$runs"); do
  for every in "${cases[@]}"; do
    fresh_copy
    time_once "vanish-$every" bash -c "run_tool $every"
  done
done
rm -rf "${work:?}/vanish"

read -r normal _ < <(median vanish-0)
printf '%-40s %8s %14s\n' case tool_s "/ undisturbed"
for every in "${cases[@]}"; do
  read -r t _ < <(median "vanish-$every")
  if [ "$every" = 0 ]; then label="undisturbed"; else label="every ${every}th file vanishes ($((100000 / every)))"; fi
  awk -v l="$label" -v t="$t" -v n="$normal" 'BEGIN {printf "%-40s %8.2f %14.2f  (goal <= 1.20)  %s\n", l, t, t/n, (t/n <= 1.2 ? "met" : "MISSED")}'
done
