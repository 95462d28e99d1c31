#!/usr/bin/env bash
# Installs what the tests need, builds, runs every test, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short,
# fixed run of the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=()
for pkg in cmake g++ libgtest-dev libgmock-dev pkg-config libvterm-dev tmux ncurses-term ncurses-bin \
           groff-base man-db dpkg-dev locales clang libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || needed+=("$pkg")
done
if ((${#needed[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
  else
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
  fi
fi

# A locale with a decimal comma, so that the tests can show it changes nothing.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE locale; its test is skipped"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 120

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLABELS_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target labels_unit_tests
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L unit --timeout 120

bash fuzz/run.sh
