#!/usr/bin/env bash
# The Windows exe must be one file to copy onto a server: a 32-bit console
# program that imports Windows system DLLs only, no MinGW runtime.
set -u
exe=$1
headers=$(i686-w64-mingw32-objdump -p "$exe") || exit 1
status=0
grep -q 'Magic.*(PE32)$' <<<"$headers" || { echo "not a 32-bit PE32 image"; status=1; }
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || { echo "not a console program"; status=1; }
allowed='^(KERNEL32|USER32|ADVAPI32|SHELL32|msvcrt)\.dll$'
while read -r dll; do
  if grep -Eiq "$allowed" <<<"$dll"; then echo "imports $dll"; else echo "unexpected import: $dll"; status=1; fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
exit $status
