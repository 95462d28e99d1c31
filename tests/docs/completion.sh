#!/usr/bin/env bash
# The bash completion offers the options that --help lists, the values of
# those that take a word, and files after --list.
set -euo pipefail
script=$1 program=$2
loader=/usr/share/bash-completion/bash_completion
[[ -r $loader ]] || { echo "bash-completion is not installed" >&2; exit 77; }
# shellcheck disable=SC1090
source "$loader"
# shellcheck disable=SC1090
source "$script"
PATH=$(cd "$(dirname "$program")" && pwd):$PATH

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: >"$dir/addresses.csv"
cd "$dir"

# The completions of the last word of a command line, sorted, one a line.
completions() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _labels labels "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || true
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {  # WANTED GOT WHAT
  [[ $2 == "$1" ]] || { printf '%s: wanted\n%s\ngot\n%s\n' "$3" "$1" "$2" >&2; exit 1; }
}

expect $'--codepage\n--copies\n--csv' "$(completions labels --c)" "options from --help"
expect $'--printers\n--preview' "$(completions labels --pr | sort -r)" "--pr"
expect $'437\n850\n852\n858\n866' "$(completions labels --list a --codepage '')" "code pages"
expect $'1\n2\n3\n4' "$(completions labels --across '')" "labels across"
expect "addresses.csv" "$(completions labels --list addr)" "a file after --list"
expect "" "$(completions labels --list a --copies '')" "a number"
