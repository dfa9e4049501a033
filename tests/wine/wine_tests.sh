#!/usr/bin/env bash
# The Windows build under Wine, checked against the Linux build on the same
# prefix: same console lines, same report, byte for byte once CRLF is LF.
# Also the browser launch both ways: a recording xdg-open stand-in for the
# launch that works, and the "File Access Error" box for the one that fails.
#
# usage: wine_tests.sh WINDOWS_EXE LINUX_TOOL WORK_DIR   (needs an X display)
# twqueuestat(.exe) is taken from beside each.
set -u
exe=$(realpath "$1")
native=$(realpath "$2")
work=$3
stat_exe="$(dirname "$exe")/twqueuestat.exe"
stat_native="$(dirname "$native")/twqueuestat"
helpers=$(dirname "$exe")  # the Windows test helpers, built beside it
here=$(dirname "$(realpath "$0")")

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stub="$work/bin"
queue="$WINEPREFIX/drive_c/Tarnwick/Queues/SMTP/Outgoing"
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ $# -gt 1 ] && echo "$2" | head -40; }

reg() { wine reg "$@" >/dev/null 2>&1; }
server_key='HKLM\Software\Tarnwick\Tarnwick'
connectors='HKLM\Software\Tarnwick\Tarnwick\CONNECTORS'
set_root() {  # set_root TYPE DATA, or set_root with nothing to remove the value
  if [ $# -eq 0 ]; then
    reg delete "$connectors" /v "Connector Root Directory" /reg:32 /f
  else
    reg add "$connectors" /v "Connector Root Directory" /t "$1" /d "$2" /reg:32 /f
  fi
  wineserver -w  # the hive is on disk before the Linux build reads it
}

# --- one prefix for the whole run, its registry filled by Wine itself ------
rm -rf "$work"
mkdir -p "$work" "$stub" "$work/native-tmp"
wineboot -i >/dev/null 2>&1
reg add "$server_key" /v UseBufferAppendMode /t REG_DWORD /d 1 /reg:32 /f
reg add 'HKLM\Software\Classes\.htm' /ve /d htmlfile /f
set_root REG_SZ 'C:\Tarnwick\Queues'
windows_temp=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")
windows_temp=${windows_temp%/}
cat > "$stub/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >> "$work/browser-calls"
exit 0
STUB
chmod +x "$stub/xdg-open"
export PATH="$stub:$PATH"

# --- the queue: what the server leaves, and what a hostile sender might ----
make_queue() {
  rm -rf "$WINEPREFIX/drive_c/Tarnwick"
  mkdir -p "$queue"
  cd "$queue" || exit 1
  printf 'DomainName=x.example\r\nStatusCode=0\r\n' > 00000001.MAI
  printf 'DomainName=y.example\nStatusCode=3\n' > 00000002.MAI
  printf 'DomainName=X.EXAMPLE\r\nStatusCode=3' > 00000003.MAI
  printf 'From=a@b.example\r\n' > 00000004.MAI
  printf 'StatusCode=12' > 00000005.MAI
  printf 'DomainName=y.example\nStatusCode=10\nDomainName=z.example\n' > 00000006.mai
  printf 'XDomainName=w.example StatusCode=4\n' > 00000007.Mai
  printf 'DomainName=<b>"&'"'"'</b>\nStatusCode=-1\n' > 00000008.MAI
  printf 'DomainName=ctrl\x1a.example\nStatusCode=2\n' > 00000009.MAI
  printf 'DomainName=cr\r.example\nStatusCode=4294967297\n' > 00000010.MAI
  head -c 30000 /dev/zero | tr '\0' 'a' > 00000011.MAI
  printf 'DomainName=long.example\n' >> 00000011.MAI
  : > 00000012.MAI
  mkdir 00000013.MAI
  printf 'DomainName=notes.example\n' > notes.txt
  # Names whose order depends on how letter case is compared: NTFS compares
  # upper-case forms, so "_" comes after every letter.
  printf 'DomainName=order.example\n' > a1.mai
  printf 'DomainName=ORDER.example\n' > B1.MAI
  printf 'DomainName=under.example\n' > _1.MAI
  printf 'DomainName=UNDER.example\n' > c1.MAI
  for i in $(seq 1 120); do printf 'DomainName=bulk.example\nStatusCode=%d\n' $((i % 11)) > "Q$i.MAI"; done
  # Written an hour ago, long after they were made, as far as either build
  # can tell: Wine gives a file's last-write time as its creation time
  # (below), and a write that crossed a second would set them apart.
  touch -d "@$(( $(date +%s) - 3600 ))" ./*
  cd - >/dev/null || exit 1
}

run_windows() {  # run_windows [keep]: keep any earlier report in place
  [ "${1:-}" = keep ] || rm -f "$windows_temp/TWQUEUEDIAG.HTM"
  rm -f "$work/browser-calls"
  (cd "$work" && wine "$exe" </dev/null >"$work/win.out" 2>"$work/win.err")
  tr -d '\r' < "$work/win.out" > "$work/win.console"
  tr -d '\r' < "$windows_temp/TWQUEUEDIAG.HTM" > "$work/win.report" 2>/dev/null
}

run_linux() {
  rm -f "$work/native-tmp/TWQUEUEDIAG.HTM"
  (cd "$work" && TMPDIR="$work/native-tmp" "$native" </dev/null >"$work/linux.console" 2>"$work/linux.err")
  cp "$work/native-tmp/TWQUEUEDIAG.HTM" "$work/linux.report" 2>/dev/null
}

# twqueuestat.exe reads the settings through the wide registry functions:
# its JSON must say what the Linux build's says, whatever the value holds.
stat_documents_agree() {
  (cd "$work" && wine "$stat_exe" --format json </dev/null 2>/dev/null | tr -d '\r' >"$work/cross-win.json")
  (cd "$work" && "$stat_native" --format json </dev/null >"$work/cross-linux.json" 2>/dev/null)
  /usr/bin/python3 - "$work/cross-win.json" "$work/cross-linux.json" "$here" <<'PY'
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[3])
from steady_json import steady
windows, linux = (steady(json.load(open(path))) for path in sys.argv[1:3])
if windows != linux:
    sys.exit(json.dumps(windows)[:400] + "\n" + json.dumps(linux)[:400])
PY
}

cross_check() {  # cross_check NAME EXPECTED_COUNT_LINE
  run_windows
  run_linux
  if ! grep -qx "$2" "$work/win.console"; then
    fail "$1: Windows count line" "$(cat "$work/win.console" "$work/win.err")"
  elif ! diff_out=$(diff "$work/win.console" "$work/linux.console"); then
    fail "$1: console lines differ" "$diff_out"
  elif ! diff_out=$(diff "$work/win.report" "$work/linux.report"); then
    fail "$1: reports differ" "$diff_out"
  elif ! diff_out=$(stat_documents_agree 2>&1); then
    fail "$1: twqueuestat's documents differ" "$diff_out"
  else
    pass "$1"
  fi
}

make_queue
cross_check "queue contents" "Emails in SMTP outbound queue: 137"
set_root REG_SZ 'c:\TARNWICK\queues'
cross_check "root in another letter case" "Emails in SMTP outbound queue: 137"
set_root REG_SZ 'C:\Tarnwick\Other\..\Queues\'
cross_check "root with .. and a trailing backslash" "Emails in SMTP outbound queue: 137"
set_root REG_EXPAND_SZ 'C:\Tarnwick\Queues'
cross_check "root stored as an expandable string" "Emails in SMTP outbound queue: 137"
# "C:\Tarnwick\Queues" as bytes, without a terminator
set_root REG_BINARY 433a5c5461726e7769636b5c517565756573
cross_check "root stored without a terminator" "Emails in SMTP outbound queue: 137"
reg add "$server_key" /v UseBufferAppendMode /t REG_DWORD /d 0 /reg:32 /f
set_root REG_SZ 'C:\Tarnwick\Queues'
cross_check "append mode off" "Emails in SMTP outbound queue: 137"
set_root REG_SZ 'C:\Tarnwick\Missing'
cross_check "no queue directory" "Emails in SMTP outbound queue: 0"
set_root
cross_check "no connector root" "Emails in SMTP outbound queue: 0"
set_root REG_SZ "C:\\$(printf 'x%.0s' $(seq 600))"
cross_check "a root longer than the setting's field" "Emails in SMTP outbound queue: 0"
set_root REG_SZ 'C:\Tarnwick\Queues'

# --- twqueuestat: the same document from both builds ----------------------
# The ages differ by the seconds between the runs, and so may the time of
# the scan; everything else, the timestamps included, is the same. Its
# counts are twqueuediag's.
make_queue
set_root REG_SZ 'C:\Tarnwick\Queues'
(cd "$work" && wine "$stat_exe" --format json </dev/null 2>"$work/stat-win.err" | tr -d '\r' >"$work/stat-win.json")
(cd "$work" && "$stat_native" --format json </dev/null >"$work/stat-linux.json" 2>"$work/stat-linux.err")
run_linux
if verdict=$(/usr/bin/python3 - "$work/stat-win.json" "$work/stat-linux.json" "$work/linux.console" "$here" <<'PY' 2>&1
import json, re, sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[4])
from steady_json import steady

windows, linux = (json.load(open(path)) for path in sys.argv[1:3])
if steady(windows) != steady(linux):
    sys.exit("the documents differ:\n" + json.dumps(steady(windows))[:800] + "\n" + json.dumps(steady(linux))[:800])
console = open(sys.argv[3]).read()
counts = {m[0]: int(m[1]) for m in re.findall(r"Domain: ([^\t]*)\t\t\tCount: ([0-9]+)", console)}
shown = {re.sub(r"[\x00-\x1f\x7f]", "?", d["name"]): d["count"] for d in linux["destinations"]}
total = int(re.search(r"Emails in SMTP outbound queue: ([0-9]+)", console)[1])
if counts != shown or total != linux["totals"]["count"]:
    sys.exit(f"counts differ from twqueuediag: {counts} {shown} {total}")
PY
); then
  pass "twqueuestat: the same JSON from both builds, the counts of twqueuediag"
else
  fail "twqueuestat: the same JSON from both builds" "$verdict$(cat "$work/stat-win.err" "$work/stat-linux.err")"
fi

# The table for people, with why each destination's mail waits: the same
# bytes from both builds once CRLF is LF. Every entry is dated days back,
# so the ages read the same in both runs.
find "$queue" -mindepth 1 -exec touch -h -d '3 days ago' {} +
table_verdict=""
for args in "" "--states"; do
  (cd "$work" && wine "$stat_exe" $args </dev/null 2>/dev/null | tr -d '\r' >"$work/table-win.txt")
  (cd "$work" && "$stat_native" $args </dev/null >"$work/table-linux.txt" 2>/dev/null)
  if ! grep -q '  why ' "$work/table-linux.txt" || ! cmp -s "$work/table-win.txt" "$work/table-linux.txt"; then
    table_verdict+="twqueuestat $args:"$'\n'"$(diff "$work/table-win.txt" "$work/table-linux.txt" | head -20)"$'\n'
  fi
done
if [ -z "$table_verdict" ]; then
  pass "twqueuestat.exe's table and --states: the Linux build's bytes, the why column in both"
else
  fail "twqueuestat.exe's table" "$table_verdict"
fi

# The Prometheus text, written by MoveFileExA over a file: promtool accepts
# it, and it is the Linux build's byte for byte but for the clock (ages, the
# scan's time and length): LF line ends on Windows too.
rm -f "$work/stat.prom"
(cd "$work" && wine "$stat_exe" --format prometheus --output 'Z:'"$(echo "$work" | tr / '\\')"'\stat.prom' \
   </dev/null >/dev/null 2>"$work/stat-prom.err")
(cd "$work" && "$stat_native" --format prometheus </dev/null >"$work/stat-linux.prom" 2>/dev/null)
clockless() { grep -Ev '^twqueue_(oldest_message_age_seconds|message_age_seconds_sum|scan_duration_seconds|scan_timestamp_seconds)[{ ]' "$1"; }
if promtool check metrics < "$work/stat.prom" >"$work/promtool.out" 2>&1 && [ ! -s "$work/promtool.out" ] \
   && ! grep -q $'\r$' "$work/stat.prom" && diff <(clockless "$work/stat.prom") <(clockless "$work/stat-linux.prom") >/dev/null; then
  pass "twqueuestat.exe --format prometheus: promtool accepts it, the Linux build's bytes"
else
  fail "twqueuestat.exe --format prometheus" "$(cat "$work/promtool.out" "$work/stat-prom.err"; diff <(clockless "$work/stat.prom") <(clockless "$work/stat-linux.prom") | head)"
fi

# A check answers in time: the clock is looked at between files. Wine reads
# 20,000 command files in several seconds; the Windows listing does not say
# how many there are, so the line says how many were read.
mkdir -p "$queue"
(cd "$queue" && /usr/bin/python3 -c "
for i in range(20000):
    open(f'T{i:07d}.MAI', 'w').write('DomainName=d%d.example\\nStatusCode=1\\n' % (i % 50))
")
started=$(date +%s%N)
(cd "$work" && wine "$stat_exe" -c 100000 -t 1 </dev/null 2>/dev/null | tr -d '\r' >"$work/stat-timeout.out"; exit "${PIPESTATUS[0]}")
status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$status" -eq 3 ] && grep -Eqx 'QUEUE UNKNOWN - timed out after 1 s \([0-9]+ command files read\)' "$work/stat-timeout.out" \
   && [ "$elapsed_ms" -lt 8000 ]; then
  pass "twqueuestat.exe -t 1 answers UNKNOWN in time"
else
  fail "twqueuestat.exe -t 1" "status=$status ${elapsed_ms} ms $(cat "$work/stat-timeout.out")"
fi
rm -f "$queue"/T*.MAI

# A read that never returns (a FIFO whose writer writes nothing; on a
# server, a dead share): the backstop ends the run a second after the
# deadline and puts the failed scan's text in place of the last file, so a
# collector never reads the old numbers as new.
stall="$work/stall"
rm -rf "$stall"
mkdir -p "$stall"
printf 'DomainName=a.example\n' > "$stall/a.MAI"
mkfifo "$stall/b.MAI"
sleep 30 > "$stall/b.MAI" &
writer=$!
printf 'twqueue_scan_success 1\nearlier\n' > "$work/stall.prom"
# Six ordinary labels, some 400 bytes: the failed scan's text is kept
# whatever its length.
labels=(--label queue=outbound-smtp-primary-queue-of-the-main-mail-server
        --label server=mail-gateway-01.eu-west.corp.example.com
        --label datacenter=frankfurt-main-campus-building-c-hall-2
        --label owner=messaging-and-collaboration-platform-team
        --label env=production-customer-facing-critical-tier
        --label role=outbound-relay-for-all-internal-senders-and-lists)
(cd "$work" && timeout 20 wine "$stat_exe" --queue 'Z:'"$(echo "$stall" | tr / '\\')" --format prometheus -t 1 \
   "${labels[@]}" --output 'Z:'"$(echo "$work" | tr / '\\')"'\stall.prom' </dev/null >/dev/null 2>"$work/stall.err")
status=$?
kill "$writer" 2>/dev/null
if [ "$status" -eq 1 ] \
   && grep -qx 'twqueue_scan_success{queue="outbound-smtp-primary-queue-of-the-main-mail-server",.*,role="outbound-relay-for-all-internal-senders-and-lists"} 0' "$work/stall.prom" \
   && ! grep -q earlier "$work/stall.prom" \
   && [ "$(ls "$work" | grep -c '^stall\.prom\.')" -eq 0 ] && grep -q 'timed out after 1 s' "$work/stall.err"; then
  pass "twqueuestat.exe: a read that never returns ends in time, the failed scan put in place"
else
  fail "twqueuestat.exe: a read that never returns" "status=$status $(cat "$work/stall.prom" "$work/stall.err")"
fi
rm -rf "$stall"

# A reader that went away: said as a broken pipe, as on Linux, never as
# the runtime's "invalid argument".
make_queue
(cd "$work" && wine "$stat_exe" --format json </dev/null 2>"$work/pipe.err" | true)
if tr -d '\r' < "$work/pipe.err" | grep -qx 'twqueuestat: could not write the output: broken pipe'; then
  pass "twqueuestat.exe: a closed pipe is said as one"
else
  fail "twqueuestat.exe: a closed pipe" "$(cat "$work/pipe.err")"
fi

# --event-log: one ReportEventW call a run, its type and event ID the
# verdict's, its string the status line, as Wine's event-log channel shows
# it; a failure that is no check is an error event of its own ID. Writing
# the event changes neither the answer nor the status.
make_queue
(cd "$work" && WINEDEBUG=warn+eventlog,trace+eventlog,fixme+advapi wine "$stat_exe" -c 1 --event-log \
   </dev/null >"$work/event.out" 2>"$work/event.err")
status=$?
(cd "$work" && WINEDEBUG=warn+eventlog,trace+eventlog,fixme+advapi wine "$stat_exe" --queue 'C:\no-such-queue' \
   --format json --event-log </dev/null >/dev/null 2>"$work/event-failed.err")
failed_status=$?
if [ "$status" -eq 2 ] && grep -q '^QUEUE CRITICAL - 137 messages' "$work/event.out" \
   && grep -q 'ReportEventW (.*,0x0001,0x0000,0x000003ea,' "$work/event.err" \
   && grep -q 'eventlog:ReportEventW L"QUEUE CRITICAL - 137 messages (critical above 1)"' "$work/event.err" \
   && [ "$(grep -c 'advapi:ReportEventW' "$work/event.err")" -eq 1 ] \
   && [ "$failed_status" -eq 1 ] && grep -q 'ReportEventW (.*,0x0001,0x0000,0x000003ec,' "$work/event-failed.err" \
   && grep -q 'eventlog:ReportEventW L"twqueuestat: no queue folder at C:\\\\no-such-queue"' "$work/event-failed.err"; then
  pass "twqueuestat.exe --event-log: one ReportEventW with the verdict's type, ID and status line"
else
  fail "twqueuestat.exe --event-log" "status=$status failed=$failed_status $(tr -d '\r' < "$work/event.out") $(grep -a -i event "$work/event.err" "$work/event-failed.err")"
fi

# What Wine gives as a file's creation time: its last-write time, not the
# birth time Linux keeps. A file rewritten after it was made is queued, for
# the Windows build under Wine, when it was last written; for the Linux
# build, when it was made.
make_queue
sleep 2
printf 'StatusCode=1\n' >> "$queue/00000001.MAI"
(cd "$work" && wine "$stat_exe" --format json </dev/null 2>/dev/null | tr -d '\r' >"$work/stat-created-win.json")
(cd "$work" && "$stat_native" --format json </dev/null >"$work/stat-created-linux.json" 2>/dev/null)
if verdict=$(/usr/bin/python3 - "$work/stat-created-win.json" "$work/stat-created-linux.json" \
               "$(stat -c %W "$queue/00000001.MAI")" <<'PY' 2>&1
import json, sys
windows, linux = (json.load(open(path)) for path in sys.argv[1:3])
birth = int(sys.argv[3])
def x(doc):
    return next(d for d in doc["destinations"] if d["name"] == "x.example")
w, l = x(windows), x(linux)
# Windows under Wine: made when last written.
if windows["queued_from"] != "created" or w["newest"] != w["last_written"]:
    sys.exit(f"Windows build: {windows['queued_from']} {w}")
# Linux: from its birth time where the file system keeps one.
if birth > 0 and (linux["queued_from"] != "created" or l["newest"] >= l["last_written"]):
    sys.exit(f"Linux build: {linux['queued_from']} {l}")
PY
); then
  pass "creation times: Wine gives the last-write time, Linux the birth time"
else
  fail "creation times under Wine" "$verdict"
fi
make_queue

# --output: the same document, in a file put in place with MoveFileExA over
# an earlier one, and nothing else left beside it.
(cd "$work" && wine "$stat_exe" --format json </dev/null 2>/dev/null | tr -d '\r' >"$work/stat-stdout.json")
head -c 100000 /dev/zero | tr '\0' 'o' > "$work/stat-out.json"
(cd "$work" && wine "$stat_exe" --format json --output 'Z:'"$(echo "$work" | tr / '\\')"'\stat-out.json' \
   </dev/null >"$work/stat-out.stdout" 2>"$work/stat-out.err")
status=$?
if verdict=$(/usr/bin/python3 - "$work/stat-stdout.json" "$work/stat-out.json" "$here" <<'PY' 2>&1
import json, sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[3])
from steady_json import steady

stdout_doc = json.load(open(sys.argv[1]))
file_doc = json.loads(open(sys.argv[2], newline="").read().replace("\r\n", "\n"))
if steady(stdout_doc) != steady(file_doc):
    sys.exit("the file differs from standard output")
PY
) && [ "$status" -eq 0 ] && [ ! -s "$work/stat-out.stdout" ] \
   && [ -z "$(find "$work" -maxdepth 1 -name 'stat-out.json?*')" ]; then
  pass "twqueuestat --output: the same document, put in place whole"
else
  fail "twqueuestat --output" "status=$status $verdict $(cat "$work/stat-out.err")"
fi

# Filters and --list: the same messages from both builds. The Windows
# build names each file by its full Windows path; with a filter, the JSON
# documents agree too.
make_queue
(cd "$work" && wine "$stat_exe" --domain '*' --state 0-5 --print0 </dev/null >"$work/list-win.bin" 2>"$work/list-win.err")
(cd "$work" && "$stat_native" --domain '*' --state 0-5 --print0 </dev/null >"$work/list-linux.bin" 2>/dev/null)
(cd "$work" && wine "$stat_exe" --domain '*.example' --state 0-5 --format json </dev/null 2>/dev/null | tr -d '\r' >"$work/filter-win.json")
(cd "$work" && "$stat_native" --domain '*.example' --state 0-5 --format json </dev/null >"$work/filter-linux.json" 2>/dev/null)
if verdict=$(/usr/bin/python3 - "$work" "$here" <<'PY' 2>&1
import json, os, sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from steady_json import steady
work = sys.argv[1]
windows = open(os.path.join(work, "list-win.bin"), "rb").read().split(b"\0")
linux = open(os.path.join(work, "list-linux.bin"), "rb").read().split(b"\0")
if windows[-1] != b"" or linux[-1] != b"" or len(windows) < 3:
    sys.exit(f"not zero-ended paths: {windows[:3]} {linux[:3]}")
folder = b"C:\\Tarnwick\\Queues\\SMTP\\Outgoing\\"
if not all(path.startswith(folder) for path in windows[:-1]):
    sys.exit(f"not full Windows paths: {windows[:3]}")
if sorted(p[len(folder):] for p in windows[:-1]) != sorted(os.path.basename(p) for p in linux[:-1]):
    sys.exit(f"other files: {windows} {linux}")
a, b = (json.load(open(os.path.join(work, name))) for name in ("filter-win.json", "filter-linux.json"))
if steady(a) != steady(b) or a["filters"]["domains"] != ["*.example"]:
    sys.exit("the filtered documents differ:\n" + json.dumps(steady(a))[:600] + "\n" + json.dumps(steady(b))[:600])
PY
); then
  pass "twqueuestat filters and --list: the Linux build's messages, by their Windows paths"
else
  fail "twqueuestat filters and --list" "$verdict$(cat "$work/list-win.err")"
fi

# --watch with standard output to a file: a dated table per scan, and
# Ctrl-C (SIGINT, which Wine hands to the console's handler) ends it with
# the summary line.
(cd "$work" && timeout -s INT 4.5 wine "$stat_exe" --watch 1 </dev/null >"$work/watch-win.log" 2>"$work/watch-win.err")
if verdict=$(/usr/bin/python3 - "$work/watch-win.log" <<'PY' 2>&1
import re, sys
text = open(sys.argv[1], newline="").read()
if "\x1b" in text:
    sys.exit("terminal sequences in a file")
text = text.replace("\r\n", "\n")
scans = [int(n) for n in re.findall(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  scan (\d+) of C:\\Tarnwick\\Queues\\SMTP\\Outgoing, every 1s\ncount  change  since first  drain/min  grew  why +destination\n", text, re.M)]
if len(scans) < 2 or scans != list(range(1, len(scans) + 1)):
    sys.exit(f"scans {scans}:\n{text[:600]}")
if not re.search(r"\ntwqueuestat: %d scans from .*, draining 0\.0 messages a minute\n$" % len(scans), text):
    sys.exit("no summary line:\n" + text[-400:])
PY
); then
  pass "twqueuestat.exe --watch to a file: a dated table per scan, the summary on Ctrl-C"
else
  fail "twqueuestat.exe --watch to a file" "$verdict$(cat "$work/watch-win.err")"
fi

# --watch on a terminal: Wine's console on a Unix terminal takes the
# virtual-terminal mode but prints the sequences, so the program finds that
# out and clears the console through its own calls instead: one table on
# the screen, redrawn, no sequence shown; Ctrl-C ends it with the summary.
socket="twq-wine-watch-$$"
tmux -L "$socket" new-session -d -s watch -x 160 -y 40 \
  "cd '$work' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$stat_exe' --watch 1; echo EXIT=\$?; sleep 600"
screen_with() {  # PATTERN: the screen once it shows PATTERN, or after 30 s
  local screen=""
  for _ in $(seq 300); do
    screen=$(tmux -L "$socket" capture-pane -p -t watch 2>/dev/null)
    grep -q "$1" <<<"$screen" && break
    sleep 0.1
  done
  printf '%s\n' "$screen"
}
# The title line whole: the console may be caught half way through it.
screen=$(screen_with ' scan 3 of .*, every 1s$')
tmux -L "$socket" send-keys -t watch C-c
ended=$(screen_with 'EXIT=')
tmux -L "$socket" kill-server 2>/dev/null
if [ "$(grep -c ' scan [0-9]* of C:\\Tarnwick\\Queues\\SMTP\\Outgoing, every 1s$' <<<"$screen")" -eq 1 ] \
   && grep -q ' scan 3 of ' <<<"$screen" && ! grep -q '\[[HJK]' <<<"$screen" \
   && grep -q 'EXIT=0' <<<"$ended" && grep -q 'twqueuestat: [0-9]* scans from ' <<<"$ended"; then
  pass "twqueuestat.exe --watch on a console that prints sequences: redrawn through the console calls"
else
  fail "twqueuestat.exe --watch on a terminal" "$screen
---
$ended"
fi

# A message the server holds open without sharing is busy, not unreadable:
# a passing state of a live queue, counted apart and no failure.
make_queue
(cd "$work" && wine "$helpers/twq_hold_file.exe" 'C:\Tarnwick\Queues\SMTP\Outgoing\00000002.MAI' 20 \
   </dev/null >"$work/hold.out" 2>&1) &
holder=$!
for _ in $(seq 1 100); do grep -q held "$work/hold.out" 2>/dev/null && break; sleep 0.2; done
(cd "$work" && wine "$stat_exe" --format json </dev/null 2>"$work/stat-win.err" | tr -d '\r' >"$work/stat-busy.json")
(cd "$work" && wine "$stat_exe" --warning 1000 </dev/null 2>>"$work/stat-win.err" | tr -d '\r' >"$work/stat-busy.check")
check_status=${PIPESTATUS[0]}
kill "$holder" 2>/dev/null
wineserver -k 2>/dev/null
if verdict=$(/usr/bin/python3 - "$work/stat-busy.json" <<'PY' 2>&1
import json, sys
doc = json.load(open(sys.argv[1]))
unprocessed = doc["unprocessed"]
if unprocessed["busy"] != 1 or unprocessed["unreadable"] != 0 or doc["totals"]["count"] != 137:
    sys.exit(json.dumps(unprocessed))
PY
) && grep -q '^QUEUE OK - 137 messages' "$work/stat-busy.check"; then
  pass "a file held without sharing is busy, and a check stays OK"
else
  fail "a file held without sharing is busy" "$verdict $(cat "$work/hold.out" "$work/stat-busy.check" "$work/stat-win.err")"
fi

# The windows_exporter reads its textfiles sharing no deletion: --output
# waits it out (about two seconds) and puts the new file in place; held
# longer, the run fails and the earlier file stays whole.
prom_win='Z:'"$(echo "$work" | tr / '\\')"'\held.prom'
rename_verdict=""
for hold in 0.5 10; do
  printf 'twqueue_scan_success 1\nearlier\n' > "$work/held.prom"
  rm -f "$work/hold-prom.out"
  (cd "$work" && wine "$helpers/twq_hold_file.exe" "$prom_win" "$hold" read-write </dev/null >"$work/hold-prom.out" 2>&1) &
  prom_holder=$!
  for _ in $(seq 1 100); do grep -q held "$work/hold-prom.out" 2>/dev/null && break; sleep 0.1; done
  (cd "$work" && wine "$stat_exe" --format prometheus --output "$prom_win" </dev/null >/dev/null 2>"$work/held-prom.err")
  status=$?
  wait "$prom_holder" 2>/dev/null
  left=$(ls "$work" | grep -c '^held\.prom\.')
  if [ "$hold" = 0.5 ]; then
    { [ "$status" -eq 0 ] && grep -q '^twqueue_messages' "$work/held.prom" && [ "$left" -eq 0 ]; } ||
      rename_verdict+="let go after $hold s: status $status, $left left over, $(head -c 300 "$work/held.prom") $(cat "$work/held-prom.err")"$'\n'
  else
    { [ "$status" -eq 1 ] && grep -qx 'earlier' "$work/held.prom" && [ "$left" -eq 0 ] &&
      grep -q 'cannot put it in place' "$work/held-prom.err"; } ||
      rename_verdict+="held $hold s: status $status, $left left over, $(head -c 300 "$work/held.prom") $(cat "$work/held-prom.err")"$'\n'
  fi
done
wineserver -k 2>/dev/null
if [ -z "$rename_verdict" ]; then
  pass "--output waits out a reader that shares no deletion, or fails leaving the earlier file whole"
else
  fail "--output against a reader that shares no deletion" "$rename_verdict$(cat "$work/hold-prom.out")"
fi

# Errors Wine cannot make happen (a folder this user may not list), put to
# the Windows build's reading of them directly.
if result=$(cd "$work" && wine "$helpers/twq_system_errors_test.exe" </dev/null 2>&1) \
   && echo "$result" | tr -d '\r' | grep -qx '[0-9]* passed, 0 failed'; then
  pass "system errors read as the tool means them"
else
  fail "system errors read as the tool means them" "$result"
fi

# --- text as Windows holds it ----------------------------------------------
# Destination names as the server writes an internationalised name (UTF-8)
# and a queue folder named outside the ANSI code page (1252 here, the
# console's 437, as on a Western Windows server). In a console (Wine's, in a
# tmux pane) both programs show the characters; into a file they write the
# bytes the Linux build writes; every path --list gives opens again.
# Names pass between this script and Wine as UTF-8.
locale_before=${LC_ALL-unset}
export LC_ALL=C.UTF-8
utf8_queue() {  # utf8_queue FOLDER: two destinations, dated days back
  rm -rf "$1"
  mkdir -p "$1"
  printf 'DomainName=m\xc3\xbcnchen.example\r\nStatusCode=0\r\n' > "$1/00000001.MAI"
  printf 'DomainName=\xe5\x8c\x97\xe4\xba\xac.example\r\nStatusCode=3\r\n' > "$1/00000002.MAI"
  printf 'DomainName=\xe5\x8c\x97\xe4\xba\xac.example\r\nStatusCode=3\r\n' > "$1/$(printf '\xc3\x84')nderung.MAI"
  touch -d '3 days ago' "$1"/*
}
in_console() {  # in_console SECONDS COMMAND: the pane's text once COMMAND has run
  local socket="twq-wine-text-$$" screen=""
  tmux -L "$socket" -u new-session -d -s text -x 200 -y 30 \
    "cd '$work' && LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all $2; echo EXIT=\$?; sleep 600"
  for _ in $(seq $(($1 * 10))); do
    screen=$(tmux -L "$socket" capture-pane -p -t text 2>/dev/null)
    grep -q 'EXIT=' <<<"$screen" && break
    sleep 0.1
  done
  tmux -L "$socket" kill-server 2>/dev/null
  printf '%s\n' "$screen"
}
munich=$(printf 'm\xc3\xbcnchen.example')
beijing=$(printf '\xe5\x8c\x97\xe4\xba\xac.example')

utf8_queue "$queue"
set_root REG_SZ 'C:\Tarnwick\Queues'
codepage=$(in_console 20 "wine cmd /c chcp" | grep -o 'page: [0-9]*')
screen=$(in_console 30 "wine '$exe'")
run_windows
run_linux
if [ "$codepage" = "page: 437" ] && grep -q "^Domain: $munich  *Count: 1$" <<<"$screen" && grep -q "^Domain: $beijing  *Count: 2$" <<<"$screen" \
   && grep -q 'EXIT=0' <<<"$screen" && cmp -s "$work/win.console" "$work/linux.console"; then
  pass "twqueuediag.exe: a console (code page 437) shows the names; a file gets the Linux build's bytes"
else
  fail "twqueuediag.exe: names in a console and in a file" "$codepage
$screen$(diff "$work/win.console" "$work/linux.console")"
fi

# A path in the ANSI code page (twqueuediag keeps its bytes, C:\Donn\xe9es):
# the console shows the letter through the code page, a file gets the byte.
donnees=$(printf 'C:\\Donn\xc3\xa9es')
set_root REG_SZ "$donnees"
screen=$(in_console 30 "wine '$exe'")
run_windows
set_root REG_SZ 'C:\Tarnwick\Queues'
if grep -qxF "File Access Error: Could not find the outbound queue folder $donnees\\SMTP\\Outgoing" <<<"$screen" \
   && LC_ALL=C grep -qF "$(printf 'folder C:\\Donn\xe9es\\SMTP')" "$work/win.err"; then
  pass "twqueuediag.exe: a path in the ANSI code page shows its letters in a console, its bytes in a file"
else
  fail "twqueuediag.exe: a path in the ANSI code page" "$screen$(od -c "$work/win.err" | head -5)"
fi

# A folder named in Cyrillic and Chinese: outside code page 1252.
far_queue="$WINEPREFIX/drive_c/$(printf '\xd0\x9e\xd1\x87\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb4\xd1\x8c')/$(printf '\xe6\x95\xb0\xe6\x8d\xae')"
far_windows="C:\\$(printf '\xd0\x9e\xd1\x87\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb4\xd1\x8c')\\$(printf '\xe6\x95\xb0\xe6\x8d\xae')"
utf8_queue "$far_queue"
screen=$(in_console 30 "wine '$stat_exe' --queue '$far_windows'")
(cd "$work" && wine "$stat_exe" --queue "$far_windows" </dev/null 2>"$work/far-win.err" | tr -d '\r' >"$work/far-win.txt")
(cd "$work" && "$stat_native" --queue "$far_queue" </dev/null >"$work/far-linux.txt" 2>&1)
if grep -q "waiting  *$munich$" <<<"$screen" && grep -q "host unreachable  *$beijing$" <<<"$screen" \
   && grep -q 'EXIT=0' <<<"$screen" && [ -s "$work/far-win.txt" ] && cmp -s "$work/far-win.txt" "$work/far-linux.txt"; then
  pass "twqueuestat.exe: a folder outside the ANSI code page is read; the console shows the names; a file gets the Linux build's text"
else
  fail "twqueuestat.exe: a folder outside the ANSI code page" "$screen$(cat "$work/far-win.err"; diff "$work/far-win.txt" "$work/far-linux.txt")"
fi

# Every path each form of --list gives opens with CreateFileW, and names the
# folder as it is.
list_verdict=""
for form in "" "--print0" "--format csv" "--format json"; do
  (cd "$work" && wine "$stat_exe" --queue "$far_windows" --list $form </dev/null >"$work/far-list" 2>>"$work/far-win.err")
  /usr/bin/python3 - "$work/far-list" "$form" >"$work/far-paths" <<'PY' || list_verdict+="$form: cannot read the list; "
import csv, io, json, sys
data = open(sys.argv[1], "rb").read().decode("utf-8")
form = sys.argv[2]
if form == "--print0":
    paths = [p for p in data.split("\0") if p]
elif form == "--format csv":
    paths = [row["path"] for row in csv.DictReader(io.StringIO(data, newline=""))]
elif form == "--format json":
    paths = [json.loads(line)["path"] for line in data.splitlines() if line.strip()]
else:
    paths = [line.split("\t")[0] for line in data.replace("\r", "").splitlines()[1:]]
sys.stdout.write("".join(p + "\n" for p in paths))
PY
  opened=$(cd "$work" && wine "$helpers/twq_open_listed.exe" "$work/far-paths" </dev/null 2>&1 | tr -d '\r')
  grep -q "^opened 3 of 3$" <<<"$opened" && grep -qF "$far_windows\\$(printf '\xc3\x84')nderung.MAI" "$work/far-paths" \
    || list_verdict+="$form: $opened; "
done
if [ -z "$list_verdict" ]; then
  pass "twqueuestat.exe --list (text, --print0, CSV, JSON Lines): every path opens with CreateFileW"
else
  fail "twqueuestat.exe --list paths open again" "$list_verdict$(cat "$work/far-win.err")"
fi
if [ "$locale_before" = unset ]; then unset LC_ALL; else export LC_ALL=$locale_before; fi
make_queue

# --- the report file ------------------------------------------------------
# An earlier report is replaced by the whole new one, and the new file it
# was written into is not left beside it.
head -c 200000 /dev/zero | tr '\0' 'o' > "$windows_temp/TWQUEUEDIAG.HTM"
run_windows keep
run_linux
leftovers=$(find "$windows_temp" -maxdepth 1 -name 'TWQUEUEDIAG.HTM?*')
if cmp -s "$work/win.report" "$work/linux.report" && [ -z "$leftovers" ] && [ ! -s "$work/win.err" ]; then
  pass "an earlier report is replaced whole"
else
  fail "an earlier report is replaced whole" "$(head -c 300 "$work/win.report"; echo; echo "$leftovers"; cat "$work/win.err")"
fi

# A temporary folder where nothing can be created (/proc, even for root):
# the same line on standard error from both builds, no browser, status 0.
wineserver -w  # the last run's browser launch, which Wine makes on its own, is over
rm -f "$work/browser-calls"
# Wine takes TEMP from its registry, so the folder is set inside the prefix.
(cd "$work" && wine cmd /c "set TEMP=Z:\\proc&& set TMP=Z:\\proc&& $(winepath -w "$exe")" </dev/null \
   >"$work/win.out" 2>"$work/win.err")
status=$?
(cd "$work" && TMPDIR=/proc "$native" </dev/null >"$work/linux.console" 2>"$work/linux.err")
expected_err='File Access Error: Could not create report file Z:\proc\TWQUEUEDIAG.HTM'
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' < "$work/win.err")" = "$expected_err" ] \
   && [ "$(cat "$work/linux.err")" = "File Access Error: Could not create report file /proc/TWQUEUEDIAG.HTM" ] \
   && diff <(tr -d '\r' < "$work/win.out") "$work/linux.console" >/dev/null && [ ! -s "$work/browser-calls" ]; then
  pass "a temporary folder that cannot be written is said, and nothing is shown"
else
  fail "a temporary folder that cannot be written" "status=$status; $(cat "$work/win.err" "$work/linux.err" "$work/browser-calls" 2>&1)"
fi

# --- the browser launch --------------------------------------------------
run_windows
for _ in $(seq 1 50); do [ -s "$work/browser-calls" ] && break; sleep 0.2; done
if grep -q 'TWQUEUEDIAG.HTM$' "$work/browser-calls" 2>/dev/null && [ ! -s "$work/win.err" ]; then
  pass "the report is handed to the host's browser"
else
  fail "the report is handed to the host's browser" "$(cat "$work/browser-calls" "$work/win.err" 2>&1)"
fi

# Without a program for ".htm" the shell fails and the warning box appears.
reg delete 'HKLM\Software\Classes\.htm' /f
rm -f "$work/browser-calls"
(cd "$work" && wine "$exe" </dev/null >"$work/win.out" 2>"$work/win.err") &
tool=$!
box=$(timeout 60 xdotool search --sync --name '^File Access Error$' 2>/dev/null | head -n 1)
if [ -n "$box" ]; then
  sleep 0.5
  xdotool windowactivate --sync "$box" >/dev/null 2>&1
  xdotool key --window "$box" Return >/dev/null 2>&1
fi
( sleep 30; kill "$tool" 2>/dev/null ) &
watchdog=$!
wait "$tool"
status=$?
kill "$watchdog" 2>/dev/null
if [ -n "$box" ] && [ "$status" -eq 0 ] && grep -q 'Emails in SMTP outbound queue: 137' "$work/win.out" \
   && [ ! -s "$work/browser-calls" ]; then
  pass "a failed launch shows the File Access Error box, and the run still ends with 0"
else
  fail "a failed launch shows the File Access Error box" "box='$box' status=$status"
fi
reg add 'HKLM\Software\Classes\.htm' /ve /d htmlfile /f

wineserver -k 2>/dev/null
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
