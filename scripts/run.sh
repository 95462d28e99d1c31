#!/usr/bin/env bash
# Builds labels and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLABELS_TESTS=OFF >/dev/null
cmake --build build --target labels -j"$(nproc)" >/dev/null
if [[ -z "${LABELS_PRINTER:-}" && ! -e /dev/lp0 ]]; then
  export LABELS_PRINTER="$PWD/labels-capture.prn"
  [[ -e "$LABELS_PRINTER" ]] || : > "$LABELS_PRINTER"
  echo "No printer at /dev/lp0: labels go to $LABELS_PRINTER"
  sleep 2
fi
exec build/labels
