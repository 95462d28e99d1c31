#include "system/linux_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/linux_io.h"

namespace labels::system {

namespace {

constexpr int kStandardInput = 0;

FileContents Failed(int error) { return {{}, std::strerror(error)}; }

FileContents ReadAll(int fd, SignalWait& signals) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return Failed(EISDIR);
  FileContents contents;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      contents.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0) {
      return contents;
    } else if (errno == EINTR) {
      signals.Check();
    } else {
      return Failed(errno);
    }
  }
}

}  // namespace

FileContents ReadWholeFile(const std::string& path, SignalWait& signals) {
  if (path == "-") return ReadAll(kStandardInput, signals);
  int fd = -1;
  while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
    if (errno != EINTR) return Failed(errno);
    signals.Check();
  }
  const FileDescriptor owned(fd);
  return ReadAll(owned.get(), signals);
}

}  // namespace labels::system
