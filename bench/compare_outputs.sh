#!/usr/bin/env bash
# Runs an older build and this one over the same corpus (corpus.py) and compares, byte for byte,
# what each run gives: exit code, standard output and the console transcript (standard error, with
# no terminal), and for flagmod the attributes the tree holds afterwards; then each run again on a
# plain terminal (the bytes it is sent) and on an ANSI one (the picture it ends with), as
# terminal_picture.py gives them.
#   bench/compare_outputs.sh OLD_BUILD [NEW_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
old=$(realpath "$1")
new=$(realpath "${2:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/corpus.py" "$work/corpus"
compared=0
differing=0

# One run of a program: its exit code, standard output and transcript in three files named by prefix.
run() {
  local prefix=$1
  shift
  local code=0
  setsid -w "$@" >"$prefix.out" 2>"$prefix.err" </dev/null || code=$?
  echo "$code" >"$prefix.code"
}

same() {
  local label=$1
  compared=$((compared + 1))
  for part in code out err; do
    if ! cmp -s "$work/old.$part" "$work/new.$part"; then
      differing=$((differing + 1))
      echo "DIFFERENT: $label ($part)"
      return
    fi
  done
}

# The run again on a plain and on an ANSI terminal; flagmod's in a fresh copy of the tree each time.
terminals() {
  local label=$1 program=$2
  shift 2
  for kind in plain ansi; do
    for build in old new; do
      local from=$old folder=.
      [ "$build" = new ] && from=$new
      if [ "$program" = flagmod ]; then
        folder=$work/$build-tree
        rm -rf "$folder"
        cp -a "$work/corpus/tree" "$folder"
      fi
      (cd "$folder" && python3 "$here/terminal_picture.py" "$kind" "$from/$program" "$@" >"$work/$build.$kind")
    done
    compared=$((compared + 1))
    if ! cmp -s "$work/old.$kind" "$work/new.$kind"; then
      differing=$((differing + 1))
      echo "DIFFERENT: $label ($kind terminal)"
    fi
  done
}

for file in "$work"/corpus/texts/*; do
  run "$work/old" "$old/revlines" "$file"
  run "$work/new" "$new/revlines" "$file"
  same "revlines $(basename "$file")"
  terminals "revlines $(basename "$file")" revlines "$file"
done
for file in "$work"/corpus/documents/*; do
  run "$work/old" "$old/ebctext" "$file"
  run "$work/new" "$new/ebctext" "$file"
  same "ebctext $(basename "$file")"
  terminals "ebctext $(basename "$file")" ebctext "$file"
done

# The attributes of every entry below a folder, as the programs keep them.
attributes() {
  (cd "$1" && find . -printf '%p %m %y\n' | sort && getfattr -R -d -m user.DOSATTRIB -e hex --absolute-names . 2>/dev/null |
    awk '/^# file:/{file=$3} /^user/{print file, $0}' | sort)
}

for arguments in "*.* /S /Q +A" "*.* /S -A +R" "*.* /S /D +H -S" "*.* /S /D -R -H" "*.* /S" "DIR1/*.* /S /D +S +A -R"; do
  rm -rf "$work/old-tree" "$work/new-tree"
  cp -a "$work/corpus/tree" "$work/old-tree"
  cp -a "$work/corpus/tree" "$work/new-tree"
  # shellcheck disable=SC2086
  (cd "$work/old-tree" && run "$work/old" "$old/flagmod" $arguments)
  # shellcheck disable=SC2086
  (cd "$work/new-tree" && run "$work/new" "$new/flagmod" $arguments)
  attributes "$work/old-tree" >"$work/old.attributes"
  attributes "$work/new-tree" >"$work/new.attributes"
  same "flagmod $arguments"
  if ! cmp -s "$work/old.attributes" "$work/new.attributes"; then
    differing=$((differing + 1))
    echo "DIFFERENT: flagmod $arguments (attributes kept)"
  fi
  # The wildcards are the program's to read, not the shell's.
  set -f
  # shellcheck disable=SC2086
  terminals "flagmod $arguments" flagmod $arguments
  set +f
done

# The other programs on a few command lines each, the screens they show included.
while read -r program arguments; do
  # shellcheck disable=SC2086
  run "$work/old" "$old/$program" $arguments
  # shellcheck disable=SC2086
  run "$work/new" "$new/$program" $arguments
  same "$program $arguments"
  # shellcheck disable=SC2086
  terminals "$program $arguments" "$program" $arguments
done <<'LINES'
exitset
exitset 7
exitset !
exitset 300x
exitset abc
vidkind
vidkind /!
revlines
revlines /!
revlines a b
revlines missing.txt
ebctext
ebctext missing.dw4
flagmod
flagmod /!
chapdir /!
timegate
timegate /!
dayclock /!
LINES

echo "compared $compared runs: $((compared - differing)) the same, $differing different"
[ "$differing" -eq 0 ]
