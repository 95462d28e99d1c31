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

using PieceTake = std::function<void(std::string_view piece)>;

// 0 at the end of the file, else the error number.
int ReadPieces(int fd, SignalWait& signals, const PieceTake& take) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (got == 0) {
      return 0;
    } else if (errno == EINTR) {
      signals.Check();
    } else {
      return errno;
    }
  }
}

int ReadFile(const std::string& path, SignalWait& signals, const PieceTake& take) {
  if (path == "-") return ReadPieces(kStandardInput, signals, take);
  int fd = -1;
  while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
    if (errno != EINTR) return errno;
    signals.Check();
  }
  const FileDescriptor owned(fd);
  return ReadPieces(owned.get(), signals, take);
}

}  // namespace

FileContents ReadWholeFile(const std::string& path, SignalWait& signals) {
  FileContents contents;
  const int error =
      ReadFile(path, signals, [&](std::string_view piece) { contents.bytes.append(piece); });
  return error == 0 ? contents : Failed(error);
}

std::string ReadFileInPieces(const std::string& path, SignalWait& signals, const PieceTake& take) {
  const int error = ReadFile(path, signals, take);
  return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace labels::system
