#!/usr/bin/env bash
# Text as Windows holds it, measured against the build of an earlier
# revision (built here, in a worktree of its own):
# - twqueuestat's table on the 100,000-file queue, on Linux, with the
#   generated names and with every name made non-ASCII (a letter with a
#   diaeresis and two Chinese characters): columns counted in display
#   widths must cost nothing measurable (goal: 1.00x);
# - under Wine, twqueuestat.exe on the same queues against that revision's
#   exe (goal: no slower; the wide functions let the listing fetch its
#   entries in large batches).
#
# usage: bench/text.sh REVISION [RUNS]     (median of RUNS timed runs, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
revision=$1
runs="${2:-5}"
source bench/common.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)" >/dev/null

make_queue q100k-5k 100000 5000
if [ ! -f "$work/q100k-utf8/.complete" ]; then
  echo "making q100k-utf8: q100k-5k with every name non-ASCII" >&2
  rm -rf "$work/q100k-utf8"
  cp -a "$work/q100k-5k" "$work/q100k-utf8"
  find "$(queue_dir q100k-utf8)" -maxdepth 1 -iname '*.mai' -print0 |
    xargs -0 sed -i "s/^DomainName=/DomainName=$(printf 'm\xc3\xbcnchen-\xe5\x8c\x97\xe4\xba\xac-')/"
  touch "$work/q100k-utf8/.complete"
fi

baseline="$work/baseline-$revision"
if [ ! -x "$baseline/build/win32/twqueuestat.exe" ]; then
  echo "building $revision into $baseline" >&2
  rm -rf "$baseline"
  git worktree prune
  git worktree add --detach "$baseline" "$revision" >/dev/null
  (cd "$baseline" && cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" >/dev/null &&
    cmake --preset win32 >/dev/null && cmake --build --preset win32 -j"$(nproc)" >/dev/null)
fi

export WINEPREFIX="$work/wine" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# The queue as Wine names it: the root of this system is drive Z.
windows_queue() { echo "Z:$(queue_dir "$1" | tr / '\\')"; }
linux_new() { WINEPREFIX="$work/$1" exec build/release/twqueuestat; }
linux_old() { WINEPREFIX="$work/$1" exec "$baseline/build/release/twqueuestat"; }
wine_new() { exec wine build/win32/twqueuestat.exe --queue "$(windows_queue "$1")"; }
wine_old() { exec wine "$baseline/build/win32/twqueuestat.exe" --queue "$(windows_queue "$1")"; }
export work baseline
export -f queue_dir windows_queue linux_new linux_old wine_new wine_old

printf '%-12s %-7s %10s %10s %8s\n' queue build now_s before_s ratio
for q in q100k-5k q100k-utf8; do
  for side in linux wine; do
    for which in new old; do
      bash -c "${side}_$which $q" >/dev/null 2>&1  # warms the page cache
      : > "$work/$side-$which-$q.times"
    done
    for _ in $(seq "$runs"); do
      for which in new old; do time_once "$side-$which-$q" bash -c "${side}_$which $q"; done
    done
    read -r n _ < <(median "$side-new-$q")
    read -r o _ < <(median "$side-old-$q")
    awk -v q="$q" -v s="$side" -v n="$n" -v o="$o" 'BEGIN {printf "%-12s %-7s %10.2f %10.2f %8.2f\n", q, s, n, o, n/o}'
  done
done
wineserver -k 2>/dev/null || true
