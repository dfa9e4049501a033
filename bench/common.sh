# Shared by the benchmark scripts (sourced): builds the release preset, the
# stand-in browser, the queue generator and the timing helpers.
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null

work="$PWD/build/bench"
mkdir -p "$work/bin" "$work/tmp"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"   # the browser, answered at once
chmod +x "$work/bin/xdg-open"

make_queue() {  # NAME FILES DESTINATIONS
  if [ ! -f "$work/$1/.complete" ]; then
    echo "generating $1: $2 files over $3 destinations" >&2
    rm -rf "${work:?}/$1"
    build/release/bench/make_queue "$work/$1" "$2" "$3" 1
    touch "$work/$1/.complete"
  fi
}
queue_dir() { echo "$work/$1/drive_c/Tarnwick/Queues/SMTP/Outgoing"; }

# time_once NAME COMMAND...: appends "seconds peak_KB" of one run to NAME.times.
time_once() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/$name.one" "$@" >/dev/null 2>&1
  cat "$work/$name.one" >> "$work/$name.times"
}
# median NAME: the median seconds and the largest peak memory (KB) of NAME.
median() {
  sort -n "$work/$1.times" | awk '{t[NR]=$1; if ($2>m) m=$2} END {print t[int((NR+1)/2)], m}'
}
