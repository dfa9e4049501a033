#!/usr/bin/env bash
# The Windows zip as an administrator receives it: unpacked into C:\Tools of
# a fresh Wine prefix, its checksums checked, each program's Properties
# (version resource) and manifest read back, and each program run from
# there against a queue.
#
# usage: zip_test.sh ZIP VERSION WORK_DIR   (needs an X display)
set -u
zip=$(realpath "$1")
version=$2
work=$3

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tools="$WINEPREFIX/drive_c/Tools"
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ $# -gt 1 ] && echo "$2" | head -40; }

rm -rf "$work"
mkdir -p "$work/bin" "$tools"
wineboot -i >/dev/null 2>&1
/usr/bin/python3 -m zipfile -e "$zip" "$tools"

# --- the checksums: every file but SHA256SUMS itself, each one right ------
if sums=$(cd "$tools" && sha256sum --check --strict SHA256SUMS 2>&1) \
   && [ "$(cd "$tools" && ls | grep -vx SHA256SUMS | sort)" = "$(awk '{print $2}' "$tools/SHA256SUMS" | sort)" ]; then
  pass "SHA256SUMS names every file of the zip, and each checks"
else
  fail "SHA256SUMS" "$sums"$'\n'"$(ls "$tools")"
fi
programs=$(awk '$2 ~ /\.exe$/ {print $2}' "$tools/SHA256SUMS")
[ -n "$programs" ] || fail "the zip holds no program"
# Both programs, and a README that Notepad shows as lines: CRLF on each.
if [ "$(echo $programs | tr ' ' '\n' | sort | tr '\n' ' ')" = "twqueuediag.exe twqueuestat.exe " ] \
   && [ "$(grep -c $'\r$' "$tools/README.txt")" -eq "$(wc -l < "$tools/README.txt")" ]; then
  pass "the zip holds both programs and a README.txt with Windows line ends"
else
  fail "the zip's programs and README.txt" "$programs $(file "$tools/README.txt")"
fi

# --- Properties > Details and the manifest, as Windows reads them ---------
for program in $programs; do
  # Debian's python3, which python3-pefile belongs to, whatever else is on PATH.
  if report=$(/usr/bin/python3 - "$tools/$program" "$version" <<'PY' 2>&1
import sys
import pefile

path, version = sys.argv[1], sys.argv[2]
name = path.rsplit("/", 1)[-1]
pe = pefile.PE(path)
strings = {}
for info in getattr(pe, "FileInfo", [[]])[0]:
    for table in getattr(info, "StringTable", []):
        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
for key in sorted(strings):
    print(f"  {key}: {strings[key]}")
fixed = pe.VS_FIXEDFILEINFO[0]
numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
print("  (fixed) FileVersion: " + ".".join(map(str, numbers)))
problems = []
for key, want in [("FileVersion", version), ("ProductVersion", version), ("OriginalFilename", name),
                  ("InternalName", name[:-4])]:
    if strings.get(key) != want:
        problems.append(f"{key} is {strings.get(key)!r}, not {want!r}")
for key in ("FileDescription", "ProductName", "LegalCopyright"):
    if not strings.get(key):
        problems.append(f"{key} is empty")
if numbers != [int(n) for n in version.split(".")] + [0]:
    problems.append(f"the fixed file version is {numbers}")

manifest = None
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if kind.id == 24:  # RT_MANIFEST
        for entry in kind.directory.entries:
            data = entry.directory.entries[0].data.struct
            manifest = pe.get_data(data.OffsetToData, data.Size).decode()
if manifest is None:
    problems.append("no manifest")
else:
    for needed in ('level="asInvoker"', "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                   "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
        if needed not in manifest:
            problems.append(f"the manifest lacks {needed}")
    if "activeCodePage" in manifest:
        problems.append("the manifest switches the code page")
    print("  manifest: asInvoker, Windows 7 to 11")
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY
  ); then
    pass "$program: Properties > Details and the manifest"
    echo "$report"
  else
    fail "$program: Properties > Details and the manifest" "$report"
  fi
done

# --- each program run from C:\Tools against a queue -----------------------
wine reg add 'HKLM\Software\Tarnwick\Tarnwick\CONNECTORS' /v "Connector Root Directory" /t REG_SZ \
  /d 'C:\Tarnwick\Queues' /reg:32 /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Classes\.htm' /ve /d htmlfile /f >/dev/null 2>&1
queue="$WINEPREFIX/drive_c/Tarnwick/Queues/SMTP/Outgoing"
mkdir -p "$queue"
printf 'DomainName=a.example\r\nStatusCode=0\r\n' > "$queue/1.MAI"
printf 'DomainName=a.example\r\nStatusCode=3\r\n' > "$queue/2.MAI"
printf 'DomainName=b.example\r\nStatusCode=4\r\n' > "$queue/3.MAI"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"  # the host's browser, answered at once
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
wineserver -w

for program in $programs; do
  (cd "$work" && wine "C:\\Tools\\$program" </dev/null >"$work/out" 2>"$work/err")
  status=$?
  case "$program" in
    twqueuediag.exe) expected='Emails in SMTP outbound queue: 3' ;;
    twqueuestat.exe) expected=' +3 +[0-9]+m .* \(total\)' ;;
    *) expected='' ;;
  esac
  if [ "$status" -eq 0 ] && { [ -z "$expected" ] || tr -d '\r' < "$work/out" | grep -Eqx "$expected"; }; then
    pass "$program runs from C:\\Tools"
  else
    fail "$program runs from C:\\Tools" "status $status; $(cat "$work/out" "$work/err")"
  fi
done

wineserver -k 2>/dev/null
echo "zip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
