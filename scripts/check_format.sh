#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (clang-format -i fixes one).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} tracked C++ files match .clang-format ($(clang-format --version | grep -o 'version [0-9.]*'))"
