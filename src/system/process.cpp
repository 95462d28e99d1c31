/*
 * Finds out whether enough descriptors are free by really opening copies, and sleeps for a given
 * time.
 */
#include "system/process.h"

#include <fcntl.h>

#include <thread>
#include <vector>

#include "system/linux_io.h"

namespace labels::system {

bool DescriptorsLeft(int count) {
  std::vector<FileDescriptor> probes;
  for (int i = 0; i < count; ++i) {
    int copy = -1;
    for (int fd = 0; fd <= 2 && copy < 0; ++fd) copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    // Held until the return, so that the copies count together.
    probes.emplace_back(copy);
  }
  return true;
}

void SleepFor(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace labels::system
