#!/usr/bin/env bash
# The Debian package as a user gets it: built from the build folder given, unpacked into a
# temporary root, its programs run and its manual pages shown from there, and lintian's verdict.
# Also what Debian asks of a package: every program hardened as dpkg-buildflags builds it, the
# documents compressed as Debian's tools compress them, the project's licence in the copyright file,
# and a second build of the same sources, elsewhere, the same package byte for byte. Last, the
# package as a packager builds it with debhelper from packaging/debian: built without a warning
# that a flag was given twice, and lintian's verdict on it. Both packages are built under an
# owner-only umask, which none of their modes may follow, and name the C++ runtime linked in.
set -euo pipefail
umask 077
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
programs=(chapdir dayclock ebctext exitset flagmod revlines timegate vidkind)

# Every hardening check passed by the program given, built in the build folder given, and a marking
# for control-flow protection that its code bears out: indirect branch tracking only where the _init
# that the dynamic loader calls through a pointer begins with a branch target instruction, a shadow
# stack where the code is compiled for one (the C library's start files, unmarked, call and return
# as one expects). hardening-check counts a program as protected only with both. Below level 3
# of fortified calls (a packager's flags may choose level 2) a program whose every call is known safe
# when it is compiled has nothing left to protect, which hardening-check reports as a failure.
hardened() {
  local level
  level=$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=.*-D_FORTIFY_SOURCE=\([0-9]\).*/\1/p' "$2/CMakeCache.txt")
  hardening-check --nocfprotection "$1" >"$work/hardening.log" 2>&1 || true
  sed -i '/(ignored)$/d' "$work/hardening.log"
  if [ -n "$level" ] && [ "$level" -lt 3 ]; then
    sed -i '/Fortify Source functions: no, only unprotected functions found!/d' "$work/hardening.log"
  fi
  if grep -E ': (no|unknown, no symbols)' "$work/hardening.log"; then
    cat "$work/hardening.log"
    fail "hardening-check $1"
  fi
  local features first
  features=$(readelf -n "$1" | sed -n 's/^ *Properties: x86 feature: //p')
  first=$(objdump -d -j .init "$1" | awk -F'\t' '/^[0-9a-f]+ <_init>:$/ { getline; split($3, words, " "); print words[1]; exit }')
  local compiled_for
  compiled_for=$(grep -o -- '-f[a-z-]*cf-protection[=a-z]*' "$2/compile_commands.json" | tail -1)
  if [[ $compiled_for =~ ^-fcf-protection(=full|=return)?$ ]]; then
    [[ $features == *SHSTK* ]] || fail "$1 is not marked for a shadow stack ($features)"
  elif [[ $features == *SHSTK* ]]; then
    fail "$1 is marked for a shadow stack but built with ${compiled_for:-no control-flow protection}"
  fi
  if [[ $features == *IBT* ]] && [ "$first" != endbr64 ]; then
    fail "$1 is marked for indirect branch tracking but its _init begins with $first"
  fi
}

# The package's archive as Debian's tools make it, whatever the umask it was made under: its
# members of mode 644, its folders 755, its files 644 or, the programs, 755, all owned by root.
fixed_modes() {
  local modes
  modes=$(ar tv "$1" | awk '{ print $1, $2, $NF }' | sort -u)
  [ "$modes" = "$(printf 'rw-r--r-- 0/0 %s\n' control.tar.xz data.tar.xz debian-binary)" ] ||
    fail "the members of $(basename "$1") are: $modes"
  modes=$(dpkg-deb -c "$1" | awk '{ print $1, $2 }' | sort -u | paste -sd' ')
  [ "$modes" = "-rw-r--r-- root/root -rwxr-xr-x root/root drwxr-xr-x root/root" ] ||
    fail "the modes in $(basename "$1") are: $modes"
}

# The C++ runtime the programs carry, named in Built-Using by its source package, of the version
# installed, and linked in: no program loads it.
names_runtime() {
  local compiler
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$2/CMakeCache.txt")
  built_using=$(dpkg-deb -f "$1" Built-Using)
  [ -n "$built_using" ] && [ "$built_using" = "$(bash "$source/packaging/runtime_built_using.sh" "$compiler")" ] ||
    fail "Built-Using of $(basename "$1") is '$built_using'"
  [[ $built_using =~ ^gcc-[0-9]+\ \(=\ [^\)]+\)$ ]] || fail "Built-Using is '$built_using'"
  local root=$work/runtime-root
  rm -rf "$root"
  dpkg -x "$1" "$root"
  for program in "${programs[@]}"; do
    if readelf -d "$root/usr/bin/$program" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
      fail "$program loads the C++ runtime"
    fi
  done
}

# Both builds of the package get the times of the last commit, as scripts/package.sh gives them.
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || stat -c %Y "$source/packaging/changelog")
export SOURCE_DATE_EPOCH

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/*.deb)
[ -f "$deb" ] || fail "no package in $work/out"

# Found by dpkg-shlibdeps, not written by hand: the C library the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends is '$depends'"
names_runtime "$deb" "$build"
fixed_modes "$deb"

root=$work/root
dpkg -x "$deb" "$root"
set +e
"$root/usr/bin/exitset" 7
status=$?
set -e
[ "$status" -eq 7 ] || fail "exitset 7 exited with $status"

for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program missing"
  page=$root/usr/share/man/man1/$program.1.gz
  shown=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns about $program.1"; }
  grep -q "^SYNOPSIS" <<<"$shown" || fail "$program.1 shows no SYNOPSIS"
  grep -q "^ *$program " <<<"$shown" || fail "$program.1 does not name $program"
  grep -q "^CAVEATS" <<<"$shown" || fail "$program.1 shows no CAVEATS"

  # Linked against the system's C library, with every hardening check passed, and no compiler notes.
  hardened "$root/usr/bin/$program" "$build"
  readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*libc\.so' || fail "$program is not linked against libc.so"
  if readelf -S "$root/usr/bin/$program" | grep -q '\.comment'; then fail "$program carries a .comment section"; fi
done
# The suite's own page, in section 7, beside the programs'.
page=$root/usr/share/man/man7/dosutils.7.gz
shown=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l $page"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns about dosutils.7"; }
grep -q "^ *dosutils .* the Pelko utilities" <<<"$shown" || fail "dosutils.7 does not name the suite"

# The documents: README and changelog compressed with gzip -9n (no name, no time), copyright as it is.
doc=$root/usr/share/doc/dosutils
for document in README.md.gz changelog.gz copyright; do
  [ -f "$doc/$document" ] || fail "usr/share/doc/dosutils/$document missing"
done
[ ! -e "$doc/README.md" ] || fail "usr/share/doc/dosutils/README.md is not compressed"
gzip -dc "$doc/README.md.gz" | cmp -s - "$source/README.md" || fail "README.md.gz is not the README"
for compressed in "$doc/README.md.gz" "$doc/changelog.gz" "$root"/usr/share/man/man[17]/*.gz; do
  [ "$(od -An -tx1 -j2 -N6 "$compressed" | tr -d ' \n')" = 080000000000 ] ||
    fail "$compressed keeps a name or a time (gzip -n)"
  [ "$(od -An -tx1 -j8 -N1 "$compressed" | tr -d ' \n')" = 02 ] || fail "$compressed is not compressed with gzip -9"
done
[ ! -e "$root/usr/share/lintian" ] || fail "the package carries lintian overrides"

# The licence: the project's own, in LICENSE and, machine-readable, in the copyright file.
grep -q '^MIT License$' "$source/LICENSE" || fail "LICENSE is not the MIT licence"
copyright=$doc/copyright
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" ||
  fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "copyright does not name the MIT (Expat) licence"
# The general information screen's words that forbid changes: in the header's comment, which says
# that they are the rebuilt suite's text and not this code's licence, and in no licence.
comment=$(awk 'NR > 1 && /^[A-Z]/ { inside = 0 } /^Comment:/ { inside = 1 } inside' "$copyright" | tr -s ' \n' ' ')
[[ $comment == *"must not be modified"* ]] || fail "copyright does not say what the screen's words are"
[[ $comment == *"not the licence of this code"* ]] || fail "copyright does not say the screen's words are no licence"
licences=$(awk '/^[A-Za-z-]+:/ { inside = /^License:/ } /^$/ { inside = 0 } inside' "$copyright" | tr -s ' \n' ' ')
if [[ ${licences,,} == *"must not be modified"* ]]; then fail "a licence in copyright forbids changes"; fi
# Every Files paragraph names files of the source; the runtime linked in has the header's comment.
while read -r pattern; do
  [ "$pattern" = "*" ] || compgen -G "$source/$pattern" >/dev/null || fail "copyright names '$pattern', no file of the source"
done < <(sed -n 's/^Files: //p' "$copyright" | tr ' ' '\n')
[[ $comment == *"C++ runtime"*"Built-Using"* ]] || fail "copyright does not say what of the programs is the runtime's"
grep -q 'GCC-exception-3.1' "$copyright" || fail "copyright does not name the C++ runtime linked in"
# The licence's text, every line of it, as the copyright file's Expat paragraph gives it.
expat=$(awk '/^License: Expat$/ { inside = 1; next } inside && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
              { inside = 0 }' "$copyright")
[ "$expat" = "$(sed -n '5,$p' "$source/LICENSE")" ] || fail "copyright's Expat text is not LICENSE's"

# The same sources built again in other folders: the same package, byte for byte.
copy=$work/second-source
mkdir -p "$copy"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
else
  # Without git: the tree less the build folders, the packages and a debian/ put in place.
  (cd "$source" && tar --exclude='./build*' --exclude='./obj-*' --exclude=./debian --exclude=./dist -cf - .) |
    tar -xf - -C "$copy"
fi
# The second build takes the first one's settings, its flags among them, whatever the environment holds.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
settings=()
for name in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS DOSUTILS_FLAGS_FROM_ENVIRONMENT \
  DOSUTILS_CPPFLAGS; do
  settings+=("-D$name=$(cached "$name")")
done
env -u CPPFLAGS -u CXXFLAGS -u LDFLAGS cmake -S "$copy" -B "$work/second-build" -G Ninja -DDOSUTILS_TESTS=OFF "${settings[@]}" \
  >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "configure again"; }
ninja -C "$work/second-build" -j4 >>"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "build again"; }
cpack --config "$work/second-build/CPackConfig.cmake" -B "$work/out2" >>"$work/second.log" 2>&1 ||
  { cat "$work/second.log"; fail "cpack again"; }
cmp "$deb" "$work"/out2/*.deb || fail "a second build of the same sources is another package"

# lintian's verdict on the package given: no error.
lintian_passes() {
  local status=0
  lintian --fail-on error "$1" >"$work/lintian.log" 2>&1 || status=$?
  grep -v '^running with root privileges' "$work/lintian.log" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors in $(basename "$1")"
}
lintian_passes "$deb"

# The package as debhelper builds it, from the copy with packaging/debian as its debian/, the tests
# left out (they are running now). Nothing of an outer make or package build (these tests run in
# one) reaches it: debhelper gives its flags only where it has not given them already.
cp -rL "$source/packaging/debian" "$copy/debian"
outer=(MAKEFLAGS MFLAGS MAKELEVEL CPPFLAGS CXXFLAGS LDFLAGS DH_INTERNAL_BUILDFLAGS)
(cd "$copy" && env "${outer[@]/#/-u}" DEB_BUILD_OPTIONS="nocheck parallel=4" dpkg-buildpackage -b -us -uc \
  >"$work/debhelper.log" 2>&1) ||
  { tail -50 "$work/debhelper.log"; fail "dpkg-buildpackage"; }
if grep -i 'redefined' "$work/debhelper.log"; then fail "the package build defines a macro twice"; fi
# No compiler command of the build carries a flag twice.
while IFS= read -r command; do
  twice=$(tr ' ' '\n' <<<"$command" | sort | uniq -d)
  [ -z "$twice" ] || fail "a flag given twice ($twice) in: $command"
done < <(sed -n 's/^ *"command": "\(.*\)",$/\1/p' "$copy"/obj-*/compile_commands.json)
debhelper_deb=$(echo "$work"/dosutils_*_*.deb)
[ -f "$debhelper_deb" ] || fail "dpkg-buildpackage made no package"
names_runtime "$debhelper_deb" "$(echo "$copy"/obj-*)"
fixed_modes "$debhelper_deb"
dpkg -x "$debhelper_deb" "$work/debhelper-root"
for program in "${programs[@]}"; do hardened "$work/debhelper-root/usr/bin/$program" "$(echo "$copy"/obj-*)"; done
lintian_passes "$debhelper_deb"
echo "package $(basename "$deb"): unpacked, exitset 7 gave 7, 9 manual pages shown, every program hardened," \
  "documents compressed, MIT licence, built twice the same, lintian without errors, Built-Using $built_using," \
  "fixed modes under umask 077; built with debhelper too: no flag twice, every program hardened, lintian without errors"
