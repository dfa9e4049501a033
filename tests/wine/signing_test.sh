#!/usr/bin/env bash
# A signed release: the Windows build configured with a certificate (PEM,
# then PKCS#12 with its password in the environment), its zip made by
# cpack. Both programs in each zip verify with osslsigncode against the
# throwaway CA that issued the certificate, and fail on a copy with one
# byte changed and against another CA; SHA256SUMS beside the zip is the
# zip's own, of the signed files; and the signed zip passes the zip test
# under Wine (its checksums, version resources, manifests and runs).
#
# usage: signing_test.sh SOURCE_DIR VERSION WORK_DIR   (needs an X display)
set -u
src=$(realpath "$1")
version=$2
work=$3
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ $# -gt 1 ] && echo "$2" | head -40; }

rm -rf "$work"
mkdir -p "$work/keys"
keys="$work/keys"
quiet() { "$@" >/dev/null 2>&1; }
# A CA of the test's own, a code-signing certificate it issues, and a CA
# that has nothing to do with it.
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
  -subj "/CN=twqueuediag test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey rsa:2048 -nodes -keyout "$keys/signer.key" -out "$keys/signer.csr" \
  -subj "/CN=twqueuediag test signer"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  > "$keys/signer.ext"
quiet openssl x509 -req -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -out "$keys/signer.pem" -days 2 -extfile "$keys/signer.ext"
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/other.key" -out "$keys/other.pem" -days 2 \
  -subj "/CN=another CA" -addext "basicConstraints=critical,CA:TRUE"
quiet openssl pkcs12 -export -in "$keys/signer.pem" -inkey "$keys/signer.key" -out "$keys/signer.pfx" \
  -passout pass:not-on-any-command-line
[ -s "$keys/signer.pem" ] && [ -s "$keys/signer.pfx" ] || { echo "FAIL openssl made no certificate"; exit 1; }

build="$work/build"
if ! cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
       -DCMAKE_BUILD_TYPE=Release -DTWQ_TESTS=OFF \
       -DTWQ_SIGN_CERT="$keys/signer.pem" -DTWQ_SIGN_KEY="$keys/signer.key" >"$work/configure.log" 2>&1 \
   || ! cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1; then
  fail "the Windows build with a certificate" "$(tail -20 "$work/configure.log" "$work/build.log")"
  echo "signing: $passed passed, $failed failed"
  exit 1
fi
zip="$build/twqueuediag-$version-win32.zip"

# Checks the zip just made: $1 says how it was signed.
check_zip() {
  local how=$1 unpacked="$work/unpacked-$1"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  /usr/bin/python3 -m zipfile -e "$zip" "$unpacked"
  local verdicts=""
  for program in twqueuediag.exe twqueuestat.exe; do
    osslsigncode verify -CAfile "$keys/ca.pem" -in "$unpacked/$program" >"$work/verify.out" 2>&1 \
      || verdicts+="$program does not verify against its CA: $(tail -5 "$work/verify.out")"$'\n'
    osslsigncode verify -CAfile "$keys/other.pem" -in "$unpacked/$program" >/dev/null 2>&1 \
      && verdicts+="$program verifies against another CA"$'\n'
    cp "$unpacked/$program" "$work/changed.exe"
    local middle=$(( $(stat -c %s "$work/changed.exe") / 2 ))
    printf '\x5a' | dd of="$work/changed.exe" bs=1 seek="$middle" conv=notrunc status=none
    if cmp -s "$work/changed.exe" "$unpacked/$program"; then
      printf '\xa5' | dd of="$work/changed.exe" bs=1 seek="$middle" conv=notrunc status=none
    fi
    osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/changed.exe" >/dev/null 2>&1 \
      && verdicts+="$program verifies with a byte changed"$'\n'
  done
  if [ -z "$verdicts" ]; then
    pass "$how: both programs verify against their CA, not with a byte changed nor against another CA"
  else
    fail "$how: the signatures" "$verdicts"
  fi
  if cmp -s "$build/SHA256SUMS" "$unpacked/SHA256SUMS" && (cd "$unpacked" && sha256sum --check --strict --quiet SHA256SUMS); then
    pass "$how: SHA256SUMS beside the zip is the zip's own, of the signed files"
  else
    fail "$how: SHA256SUMS beside the zip" "$(cat "$build/SHA256SUMS" "$unpacked/SHA256SUMS" 2>&1)"
  fi
}

if (cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1); then
  check_zip "PEM"
  # The signed programs are the programs: the zip as an administrator
  # unpacks and runs it, under Wine.
  if "$src/tests/wine/zip_test.sh" "$zip" "$version" "$work/zip" >"$work/zip.log" 2>&1; then
    pass "the signed zip passes the zip test under Wine"
  else
    fail "the signed zip under Wine" "$(grep -A5 FAIL "$work/zip.log")"
  fi
else
  fail "cpack with a PEM certificate" "$(tail -20 "$work/cpack.log")"
fi

# PKCS#12, its password from the environment alone.
if cmake "$build" -DTWQ_SIGN_CERT= -DTWQ_SIGN_KEY= -DTWQ_SIGN_PKCS12="$keys/signer.pfx" >>"$work/configure.log" 2>&1 \
   && (cd "$build" && TWQ_SIGN_PASSWORD=not-on-any-command-line cpack -G ZIP >"$work/cpack.log" 2>&1); then
  check_zip "PKCS#12"
else
  fail "cpack with a PKCS#12 certificate" "$(tail -20 "$work/cpack.log")"
fi
# A wrong password signs nothing, and says so.
if (cd "$build" && TWQ_SIGN_PASSWORD=wrong cpack -G ZIP >"$work/cpack-wrong.log" 2>&1); then
  fail "a wrong PKCS#12 password is refused" "$(tail -5 "$work/cpack-wrong.log")"
else
  pass "a wrong PKCS#12 password fails the packing"
fi

echo "signing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
