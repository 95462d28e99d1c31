#!/usr/bin/env bash
# Builds the fuzzers with clang and runs them on the seed corpora.
#   fuzz/run.sh                 a short, fixed number of runs of each target
#   fuzz/run.sh --long SECONDS  each target for SECONDS, growing a corpus in
#                               build-fuzz/corpus (the seeds are not touched)
# A finding is written to build-fuzz/findings and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=""
if [[ ${1:-} == --long ]]; then
  seconds=${2:-600}
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DLABELS_FUZZ=ON -DLABELS_TESTS=OFF -DLABELS_BENCH=OFF >/dev/null
cmake --build build-fuzz -j6 --target key_decoder_fuzzer field_conversion_fuzzer frame_fuzzer \
  list_reading_fuzzer

# Runs per target for the short check: a few seconds each.
declare -A short_runs=([key_decoder]=40000 [field_conversion]=200000 [frame]=3000 [list_reading]=100000)

mkdir -p build-fuzz/findings
for target in key_decoder field_conversion frame list_reading; do
  corpus=build-fuzz/corpus/$target
  if [[ -n $seconds ]]; then
    mkdir -p "$corpus" && cp -n fuzz/corpus/$target/* "$corpus"/
    limit=(-max_total_time="$seconds")
  else
    # A fixed seed and a fresh copy of the seeds: the same runs every time.
    rm -rf "$corpus" && mkdir -p "$corpus" && cp fuzz/corpus/$target/* "$corpus"/
    limit=(-runs="${short_runs[$target]}" -seed=1)
  fi
  echo "fuzzing $target"
  log=build-fuzz/$target.log
  status=0
  build-fuzz/fuzz/${target}_fuzzer "${limit[@]}" -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/findings/$target- -print_final_stats=1 "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|invariant broken)' "$log" || true
  if ((status != 0)); then
    echo "fuzzer $target found a fault; see $log and build-fuzz/findings"
    exit 1
  fi
done
