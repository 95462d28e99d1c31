#!/usr/bin/env bash
# A quoted include that climbs out of its folder would get past the layer's
# include tree: none may.
set -euo pipefail
src=$1
if found=$(grep -rnE '^\s*#\s*include\s*"[^"]*\.\./' "$src"); then
  printf 'includes that climb out of their folder:\n%s\n' "$found" >&2
  exit 1
fi
