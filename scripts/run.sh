#!/usr/bin/env bash
# Builds labels and starts it in this terminal; afterwards says where the
# labels went.
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source scripts/packages.sh
install_missing "${build_packages[@]}"

configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# A first build needs no test libraries; one that scripts/test.sh made
# keeps its tests.
[[ -f build/CMakeCache.txt ]] || configure+=(-DLABELS_TESTS=OFF)
echo "Configuring the build in build/ ..."
cmake -S . -B build "${configure[@]}" >/dev/null
echo "Building labels ..."
cmake --build build --target labels -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The first printer this user may write to, else a capture file.
find_printer() {
  local device
  for device in /dev/usb/lp0 /dev/lp0; do
    if [[ -c $device && -w $device ]]; then
      echo "$device"
      return
    elif [[ -e $device ]]; then
      echo "$device is there but not writable (sudo adduser $USER lp, then log in again)" >&2
    fi
  done
  local capture=$root/labels-capture.prn
  [[ -e $capture ]] || : > "$capture"
  echo "No printer at /dev/usb/lp0 or /dev/lp0: labels go to $capture" >&2
  sleep 2
  echo "$capture"
}

if [[ -z ${LABELS_PRINTER:-} ]]; then
  LABELS_PRINTER=$(find_printer)
  export LABELS_PRINTER
fi

# From where it was called, so that a relative LABELS_PRINTER means what it says.
cd "$here"
status=0
"$root/build/labels" || status=$?
if [[ -f $LABELS_PRINTER ]]; then
  echo "labels went to $(realpath "$LABELS_PRINTER"); od -c shows them; lp -o raw sends them to a printer"
else
  echo "labels went to $LABELS_PRINTER"
fi
exit "$status"
