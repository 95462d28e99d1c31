#include "system/process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace labels::system {
namespace {

// In a child, whose limit the test can lower: with 3 + n descriptors
// allowed, n are left.
TEST(DescriptorsLeft, CountsWhatTheLimitLeavesAboveTheStandardThree) {
  for (const int allowed : {4, 5, 7}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const rlimit limit{static_cast<rlim_t>(allowed), static_cast<rlim_t>(allowed)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
      const int left = allowed - 3;
      _exit(DescriptorsLeft(left) && !DescriptorsLeft(left + 1) && DescriptorsLeft(left) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << allowed << " allowed";
  }
}

}  // namespace
}  // namespace labels::system
