#!/usr/bin/env bash
# The queue benchmark: the tool against the floor (list the directory, read
# every command file one at a time) and against the shell pipeline an
# administrator would type instead, on generated queues with the page cache
# warm; then, on the 100,000-file queue, the tool, the floor and two io_uring
# readers each on a page cache it filled itself, and tool and floor with the
# page cache dropped before every run, and an unprivileged user limited to
# one process (all as root; "skipped" otherwise).
#
# usage: bench/run.sh [RUNS]     (median of RUNS timed runs, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
source bench/common.sh

# The three contenders, as commands of their own so that time can run them.
tool() { WINEPREFIX="$work/$1" TMPDIR="$work/tmp" PATH="$work/bin" exec build/release/twqueuediag; }
stat() { WINEPREFIX="$work/$1" exec build/release/twqueuestat; }
floor() { exec build/release/bench/read_floor "$(queue_dir "$1")"; }
uring_tool_order() { exec build/release/bench/read_uring_floor "$(queue_dir "$1")"; }
uring_directory_order() { exec build/release/bench/read_uring_floor "$(queue_dir "$1")" --directory-order; }
pipeline() { find "$(queue_dir "$1")" -maxdepth 1 -iname '*.mai' -type f -exec grep -h DomainName= {} + | sort | uniq -c; }
export work
export -f queue_dir tool stat floor pipeline uring_tool_order uring_directory_order

make_queue q100k-5k 100000 5000
make_queue q100k-100k 100000 100000
make_queue q1m-5k 1000000 5000
make_queue q1m-100k 1000000 100000

printf '%-12s %10s %10s %12s %11s %14s %12s %10s %12s\n' queue tool_s floor_s pipeline_s tool/floor tool/pipeline \
  tool_peak_MB stat_s stat_peak_MB
declare -A seconds peak stat_seconds stat_peak
for q in q100k-5k q100k-100k q1m-5k q1m-100k; do
  for contender in tool stat floor pipeline; do
    bash -c "$contender $q" >/dev/null 2>&1  # warms the page cache
    : > "$work/$contender-$q.times"
  done
  # Taken in turns, so that whatever else the machine does weighs on all alike.
  for _ in $(seq "$runs"); do
    for contender in tool stat floor pipeline; do time_once "$contender-$q" bash -c "$contender $q"; done
  done
  read -r t m < <(median "tool-$q")
  read -r s sm < <(median "stat-$q")
  read -r f _ < <(median "floor-$q")
  read -r p _ < <(median "pipeline-$q")
  seconds[$q]=$t
  peak[$q]=$m
  stat_seconds[$q]=$s
  stat_peak[$q]=$sm
  awk -v q="$q" -v t="$t" -v f="$f" -v p="$p" -v m="$m" -v s="$s" -v sm="$sm" \
    'BEGIN {printf "%-12s %10.2f %10.2f %12.2f %11.2f %14.2f %12.1f %10.2f %12.1f\n", q, t, f, p, t/f, t/p, m/1024, s, sm/1024}'
done

# twqueuestat's outputs for monitoring against its plain table, warm, taken
# in turns on the 100,000-file queue: the Prometheus text and a check with
# every threshold and performance data for 100 destinations.
stat_table() { WINEPREFIX="$work/$1" exec build/release/twqueuestat; }
stat_prometheus() { WINEPREFIX="$work/$1" exec build/release/twqueuestat --format prometheus; }
stat_check() {
  WINEPREFIX="$work/$1" exec build/release/twqueuestat -w 1000000 -c 2000000 -W 100000 -C 200000 \
    --age-warning 100000 --age-critical 200000 --perfdata-destinations 100
}
# A filter of every kind, each looked at for every message: most match, so
# the table's work is all still done.
stat_filtered() {
  WINEPREFIX="$work/$1" exec build/release/twqueuestat --domain '*.example*' --domain 'zz?.invalid' \
    --newer-than 3650d --state 0-10,unprocessed
}
export -f stat_table stat_prometheus stat_check stat_filtered
stat_contenders=(stat_table stat_prometheus stat_check stat_filtered)
for contender in "${stat_contenders[@]}"; do
  bash -c "$contender q100k-5k" >/dev/null 2>&1
  : > "$work/$contender.times"
done
for _ in $(seq "$runs"); do
  for contender in "${stat_contenders[@]}"; do time_once "$contender" bash -c "$contender q100k-5k"; done
done
read -r st _ < <(median stat_table)
read -r sp _ < <(median stat_prometheus)
read -r sc _ < <(median stat_check)
read -r sf _ < <(median stat_filtered)

# twqueuestat --watch on the 100,000-file queue, a scan a second: its
# resident memory once the first scan is shown and once the fiftieth is.
# Each scan starts from nothing, so the fiftieth holds what the first did.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
wait_for_scan() {  # LOG N: until scan N is written
  until grep -q "  scan $2 of " "$1" 2>/dev/null; do sleep 0.05; done
}
WINEPREFIX="$work/q100k-5k" build/release/twqueuestat --watch 1 > "$work/watch.log" 2>&1 &
watcher=$!
wait_for_scan "$work/watch.log" 2
watch_first=$(rss_kb "$watcher")
wait_for_scan "$work/watch.log" 51
watch_fiftieth=$(rss_kb "$watcher")
kill -INT "$watcher"
wait "$watcher"

# Warm, but each contender on a page cache it filled itself. Where the kernel
# keeps a file's entries depends on the order in which the files were first
# read, and a reader that takes another order than the one that filled the
# cache pays for it: the floor takes about 0.27 s on a cache the tool filled
# and 0.22 s on its own. So each timed run here follows a drop of the page
# cache and an untimed run of the same contender. The two io_uring readers
# only read (bench/uring_floor.cc): what reading alone costs in the tool's
# order and in the directory's.
own_line="skipped (dropping the page cache needs root)"
if [ "$(id -u)" = 0 ]; then
  own=(tool floor uring_tool_order uring_directory_order)
  for contender in "${own[@]}"; do : > "$work/$contender-own.times"; done
  for _ in $(seq "$runs"); do
    for contender in "${own[@]}"; do
      sync
      echo 3 > /proc/sys/vm/drop_caches
      bash -c "$contender q100k-5k" >/dev/null 2>&1
      time_once "$contender-own" bash -c "$contender q100k-5k"
    done
  done
  read -r to _ < <(median tool-own)
  read -r fo _ < <(median floor-own)
  read -r uo _ < <(median uring_tool_order-own)
  read -r ud _ < <(median uring_directory_order-own)
  echo
  echo "q100k-5k, each on a page cache it filled itself (seconds, and against the floor):"
  awk -v t="$to" -v f="$fo" -v u="$uo" -v d="$ud" 'BEGIN {
    printf "  tool %.2f (%.2f)   floor %.2f   io_uring, reading only, tool order %.2f (%.2f), directory order %.2f (%.2f)\n", t, t/f, f, u, u/f, d, d/f
  }'
  own_line=$(awk -v t="$to" -v f="$fo" 'BEGIN {printf "%6.2f  (goal <= 1.00)  %s", t/f, (t/f <= 1.0 ? "met" : "MISSED")}')
fi

# Cold: a queue that has grown for days is mostly not in the page cache.
cold_line="skipped (dropping the page cache needs root)"
if [ "$(id -u)" = 0 ]; then
  : > "$work/tool-cold.times"
  : > "$work/floor-cold.times"
  for _ in $(seq "$runs"); do
    for contender in tool floor; do
      sync
      echo 3 > /proc/sys/vm/drop_caches
      time_once "$contender-cold" bash -c "$contender q100k-5k"
    done
  done
  read -r tc _ < <(median tool-cold)
  read -r fc _ < <(median floor-cold)
  cold_line=$(awk -v t="$tc" -v f="$fc" 'BEGIN {printf "%6.2f  (goal <= 0.50)  %s   tool %.2f s, floor %.2f s", t/f, (t/f <= 0.5 ? "met" : "MISSED"), t, f}')
fi

# An unprivileged user whose processes are limited to one (ulimit -u 1): the
# io_uring read-ahead cannot start a single kernel worker there, and must
# give up at once rather than wait on it. Against the same run where io_uring
# cannot be set up at all, page cache dropped before each run.
nproc_line="skipped (needs root, to drop the page cache and to be another user)"
if [ "$(id -u)" = 0 ]; then
  chmod -R a+rX "$work/q100k-5k"
  : > "$work/one-process.times"
  : > "$work/one-process-plain.times"
  for _ in $(seq "$runs"); do
    for wrapper in "" build/release/twq_no_io_uring; do
      sync
      echo 3 > /proc/sys/vm/drop_caches
      time_once "one-process${wrapper:+-plain}" setpriv --reuid=65534 --regid=65534 --clear-groups \
        bash -c "ulimit -u 1; WINEPREFIX='$work/q100k-5k' exec $wrapper build/release/twqueuestat"
    done
  done
  read -r np _ < <(median one-process)
  read -r npp _ < <(median one-process-plain)
  nproc_line=$(awk -v t="$np" -v p="$npp" 'BEGIN {printf "%6.2f  (goal <= 1.50)  %s   %.2f s, without io_uring %.2f s", t/p, (t/p <= 1.5 ? "met" : "MISSED"), t, p}')
fi

# Command files this user may not open, first in the listing, on a cold
# queue: a failure of the file's own never turns the read-ahead off, so a
# dozen of them cost what a dozen files cost. Against the same queue with
# none locked, an unprivileged user, page cache dropped before each run.
locked_line="skipped (needs root, to drop the page cache and to be another user)"
if [ "$(id -u)" = 0 ]; then
  locked_queue="$work/q100k-locked"
  rm -rf "$locked_queue"
  cp -a "$work/q100k-5k" "$locked_queue"
  chmod -R a+rX "$locked_queue"
  locked_dir=$(queue_dir q100k-locked)
  : > "$work/locked.times"
  : > "$work/unlocked.times"
  for _ in $(seq "$runs"); do
    for kind in unlocked locked; do
      # The first 12 files in the listing's order, mode 000 or back to 0644.
      find "$locked_dir" -maxdepth 1 -iname '*.mai' | LC_ALL=C sort | head -12 |
        xargs chmod "$([ $kind = locked ] && echo 000 || echo 644)"
      sync
      echo 3 > /proc/sys/vm/drop_caches
      time_once "$kind" setpriv --reuid=65534 --regid=65534 --clear-groups \
        bash -c "WINEPREFIX='$locked_queue' exec build/release/twqueuestat"
    done
  done
  read -r lk _ < <(median locked)
  read -r ul _ < <(median unlocked)
  locked_line=$(awk -v l="$lk" -v u="$ul" 'BEGIN {printf "%6.2f  (goal <= 1.20)  %s   %.2f s, none locked %.2f s", l/u, (l/u <= 1.2 ? "met" : "MISSED"), l, u}')
fi

read -r f _ < <(median floor-q100k-5k)
echo
awk -v t="${seconds[q100k-5k]}" -v f="$f" -v t1m="${seconds[q1m-5k]}" -v own="${seconds[q100k-100k]}" \
    -v mem="${peak[q1m-100k]}" 'BEGIN {
  printf "%-58s %6.2f  (goal <= 1.00)  %s\n", "100,000 files over 5,000 destinations: tool / floor", t/f, (t/f <= 1.00 ? "met" : "MISSED")
  printf "%-58s %6.2f  (goal <= 10)    %s\n", "1,000,000 files / 100,000 files (5,000 destinations)", t1m/t, (t1m/t <= 10 ? "met" : "MISSED")
  printf "%-58s %6.2f  (goal <= 1.25)  %s\n", "100,000 destinations / 5,000 destinations (100,000 files)", own/t, (own/t <= 1.25 ? "met" : "MISSED")
  printf "%-58s %6.1f  (goal <= 64)    %s\n", "peak memory, 1,000,000 files over 100,000 destinations, MB", mem/1024, (mem/1024 <= 64 ? "met" : "MISSED")
}'
printf '%-58s %s\n' "the same, each on a page cache of its own: tool / floor" "$own_line"
printf '%-58s %s\n' "the same, page cache dropped before each run: tool / floor" "$cold_line"
printf '%-58s %s\n' "ulimit -u 1, unprivileged, cold: with / without io_uring" "$nproc_line"
printf '%-58s %s\n' "12 locked files first, unprivileged, cold: / none locked" "$locked_line"
awk -v t="$st" -v p="$sp" -v c="$sc" 'BEGIN {
  printf "%-58s %6.2f  (goal <= 1.10)  %s\n", "twqueuestat --format prometheus / its table, 100,000 files", p/t, (p/t <= 1.10 ? "met" : "MISSED")
  printf "%-58s %6.2f  (goal <= 1.10)  %s\n", "twqueuestat check, every threshold / its table", c/t, (c/t <= 1.10 ? "met" : "MISSED")
}'
awk -v t="$st" -v f="$sf" -v a="$watch_first" -v b="$watch_fiftieth" 'BEGIN {
  printf "%-58s %6.2f  (goal <= 1.10)  %s\n", "twqueuestat, a filter of each kind / unfiltered", f/t, (f/t <= 1.10 ? "met" : "MISSED")
  printf "%-58s %6.2f  (goal <= 1.05)  %s   %.1f MB, %.1f MB\n", "twqueuestat --watch, memory after 50 scans / after 1", b/a, (b/a <= 1.05 ? "met" : "MISSED"), b/1024, a/1024
}'
awk -v s="${stat_seconds[q100k-5k]}" -v t="${seconds[q100k-5k]}" -v sm="${stat_peak[q100k-5k]}" -v m="${peak[q100k-5k]}" 'BEGIN {
  printf "%-58s %6.2f  (goal <= 1.10)  %s\n", "twqueuestat / twqueuediag, 100,000 files: time", s/t, (s/t <= 1.10 ? "met" : "MISSED")
  printf "%-58s %6.2f  (goal <= 1.20)  %s\n", "twqueuestat / twqueuediag, 100,000 files: peak memory", sm/m, (sm/m <= 1.20 ? "met" : "MISSED")
}'
