#!/usr/bin/env bash
# The Debian package as a user gets it: built from the build folder given, unpacked into a
# temporary root, its programs run and its manual pages shown from there, and lintian's verdict.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/*.deb)
[ -f "$deb" ] || fail "no package in $work/out"

# Found by dpkg-shlibdeps, not written by hand: the C library the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends is '$depends'"

root=$work/root
dpkg -x "$deb" "$root"
set +e
"$root/usr/bin/exitset" 7
status=$?
set -e
[ "$status" -eq 7 ] || fail "exitset 7 exited with $status"

for program in chapdir dayclock ebctext exitset flagmod revlines timegate vidkind; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program missing"
  page=$root/usr/share/man/man1/$program.1.gz
  shown=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns about $program.1"; }
  grep -q "^SYNOPSIS" <<<"$shown" || fail "$program.1 shows no SYNOPSIS"
  grep -q "^ *$program " <<<"$shown" || fail "$program.1 does not name $program"
done
for document in README.md copyright changelog.gz; do
  [ -f "$root/usr/share/doc/dosutils/$document" ] || fail "usr/share/doc/dosutils/$document missing"
done

lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"
echo "package $(basename "$deb"): unpacked, exitset 7 gave 7, 8 manual pages shown, lintian without errors"
