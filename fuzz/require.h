#pragma once

#include <cstdio>
#include <cstdlib>

namespace labels::fuzz {

// A broken invariant is a finding: libFuzzer keeps the input that caused it.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace labels::fuzz
