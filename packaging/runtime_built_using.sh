#!/usr/bin/env bash
# The Built-Using field's value for the C++ runtime that the compiler given (c++ unless given) links
# into the programs: the source package of its static libraries with the exact version installed,
# such as "gcc-12 (= 12.2.0-14+deb12u1)". The package build and CPack both take it from here.
set -euo pipefail
compiler=${1:-c++}
packages=()
for library in libstdc++.a libgcc.a libgcc_eh.a; do
  path=$(realpath -e "$("$compiler" -print-file-name="$library")")
  packages+=("$(dpkg-query -S "$path" | sed 's/: .*//')")
done
dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "${packages[@]}" | sort -u | paste -sd, - | sed 's/,/, /g'
