#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over the sources of the library and the programs
# (and the headers they include) as the build in build/ (or the folder given) compiles them, several
# files at a time. Any finding fails. The tests are not checked: they follow GoogleTest's idioms.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
database=$build/compile_commands.json
[ -f "$database" ] || { echo "tidy: $database is missing: build first (scripts/build.sh)" >&2; exit 1; }
root=$(pwd)
mapfile -t files < <(grep -o '"file": "[^"]*"' "$database" | cut -d'"' -f4 | grep "^$root/" |
  grep -v "^$root/tests/" | sort -u)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'clang-tidy -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || true' _ "$build" {} "$logs"
# One line per finding, each once (a header's findings come from every file that includes it).
cat "$logs"/*.log | grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' | awk '!seen[$0]++' >"$logs/findings" || true
if [ -s "$logs/findings" ]; then
  sed "s|^$root/||" "$logs/findings"
  echo "tidy: clang-tidy found the $(wc -l <"$logs/findings") faults above" >&2
  exit 1
fi
echo "tidy: ${#files[@]} sources of the library and the programs, and their headers, pass clang-tidy" \
  "($(clang-tidy --version | grep -o 'version [0-9.]*')) with the checks of .clang-tidy"
