#pragma once

// The one comparison of terminal modes: every part a program may change and
// should put back, naming the first that differs.

#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace labels::testing {

inline ::testing::AssertionResult SameTerminalMode(const termios& got, const termios& want) {
  const auto differs = [](const char* part) {
    return ::testing::AssertionFailure() << "the terminal modes differ in " << part;
  };
  if (got.c_iflag != want.c_iflag) return differs("c_iflag");
  if (got.c_oflag != want.c_oflag) return differs("c_oflag");
  if (got.c_cflag != want.c_cflag) return differs("c_cflag");
  if (got.c_lflag != want.c_lflag) return differs("c_lflag");
  if (!std::equal(std::begin(got.c_cc), std::end(got.c_cc), std::begin(want.c_cc))) {
    return differs("c_cc");
  }
  if (cfgetispeed(&got) != cfgetispeed(&want)) return differs("the input speed");
  if (cfgetospeed(&got) != cfgetospeed(&want)) return differs("the output speed");
  return ::testing::AssertionSuccess();
}

}  // namespace labels::testing
