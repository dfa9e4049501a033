#!/usr/bin/env bash
# The Windows exe must be one file to copy onto a server: a 32-bit console
# program that imports Windows system DLLs only, no MinGW runtime. With
# "ansi" or "wide", also which form of the calls that take a name it was
# linked with (twqueuediag the ANSI ones, twqueuestat the wide ones), and
# none of the other.
#
# usage: check_imports.sh EXE [ansi|wide]
set -u
exe=$1
form=${2:-}
headers=$(i686-w64-mingw32-objdump -p "$exe") || exit 1
status=0
grep -q 'Magic.*(PE32)$' <<<"$headers" || { echo "not a 32-bit PE32 image"; status=1; }
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || { echo "not a console program"; status=1; }
allowed='^(KERNEL32|USER32|ADVAPI32|SHELL32|msvcrt)\.dll$'
while read -r dll; do
  if grep -Eiq "$allowed" <<<"$dll"; then echo "imports $dll"; else echo "unexpected import: $dll"; status=1; fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
named='(CreateFile|DeleteFile|MoveFileEx|GetFileAttributes|GetFullPathName|GetTempPath|RegOpenKeyEx|RegQueryValueEx)'
imported=$(grep -Eo "\b${named}[AW]\b" <<<"$headers" | sort -u)
case "$form" in
  ansi) wanted=A other=W ;;
  wide) wanted=W other=A ;;
  *) exit $status ;;
esac
if grep -q "$other\$" <<<"$imported"; then echo "names through the other form:" $(grep "$other\$" <<<"$imported"); status=1; fi
if ! grep -q "$wanted\$" <<<"$imported"; then echo "no calls that take a name in the $form form"; status=1; fi
if [ "$form" = wide ] && grep -Eq '\b(_findfirst|_findfirst64|_findfirst64i32)\b' <<<"$headers"; then echo "lists folders through _findfirst"; status=1; fi
[ $status -eq 0 ] && echo "names through the $form functions:" $imported
exit $status
