#!/usr/bin/env bash
# Installs what the tests need, builds, runs every test, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short,
# fixed run of the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"

# A locale with a decimal comma, so that the tests can show it changes nothing.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE locale; its test is skipped"
fi
# A locale of one byte a character, for typing and showing outside UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.iso88591$'; then
  localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 2>/dev/null || echo "note: no Latin-1 locale; its test is skipped"
fi

# CMAKE_BUILD_PARALLEL_LEVEL, where set, limits the jobs.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Tests on even where scripts/run.sh configured the same build without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLABELS_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 120 --no-tests=error

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLABELS_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target labels_unit_tests
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L unit --timeout 120 --no-tests=error

bash fuzz/run.sh
