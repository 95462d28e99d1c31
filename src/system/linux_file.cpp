/*
 * Reads a file, or standard input for "-", in one of two ways. ReadFileInPieces passes over the
 * bytes once; OpenBlockFile returns an object that can be read repeatedly, either by seeking back
 * in a regular file or by keeping the blocks in memory. In both, a call cut short by a signal is
 * repeated after signals.Check(), which may throw, so descriptors opened here are given an owner
 * before reading starts.
 */
#include "system/linux_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "system/linux_io.h"

namespace labels::system {

namespace {

constexpr int kStandardInput = 0;

using PieceTake = std::function<void(std::string_view piece)>;

// 0 at the end of the file, else the error number.
int ReadPieces(int fd, SignalWait& signals, const PieceTake& take) {
  struct stat status {};
  // A directory can be opened for reading, so it is refused here. A failed fstat is passed over,
  // and the read below reports its own error.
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
  // Opening can block, for instance on a named pipe without a writer, so a signal may interrupt
  // it. O_NOCTTY keeps a terminal named by path from becoming the controlling one.
  while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
    if (errno != EINTR) return errno;
    signals.Check();
  }
  // Closes the file also when take or signals.Check() throws; standard input, handled above, stays
  // open.
  const FileDescriptor owned(fd);
  return ReadPieces(owned.get(), signals, take);
}

}  // namespace

namespace {

// Reads a descriptor to its end in blocks: each to take, while it wants more.
std::string ReadBlocks(int fd, SignalWait& signals, std::string& buffer,
                       const std::function<bool(std::string_view)>& take) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      // A stop asked for by take returns the same empty string as the end of the file.
      if (!take({buffer.data(), static_cast<std::size_t>(got)})) return {};
    } else if (got == 0) {
      return {};
    } else if (errno == EINTR) {
      signals.Check();
    } else {
      return std::strerror(errno);
    }
  }
}

// Read again from its start at each reading.
class RegularBlockFile : public BlockFile {
 public:
  RegularBlockFile(FileDescriptor fd, off_t start, SignalWait& signals)
      : fd_(std::move(fd)), start_(start), signals_(signals), buffer_(kBlockBytes, '\0') {}
  std::string Read(const std::function<bool(std::string_view)>& take) override {
    // Each reading has to seek, since the one before left the offset wherever it stopped.
    if (::lseek(fd_.get(), start_, SEEK_SET) != start_) return std::strerror(errno);
    return ReadBlocks(fd_.get(), signals_, buffer_, take);
  }

 private:
  FileDescriptor fd_;
  off_t start_;  // where standard input stood when the run began
  SignalWait& signals_;
  std::string buffer_;
};

// Kept as read the first time; the blocks stay apart, so that keeping
// them never copies what was kept before.
class KeptBlockFile : public BlockFile {
 public:
  KeptBlockFile(FileDescriptor fd, int descriptor, SignalWait& signals)
      : fd_(std::move(fd)), descriptor_(descriptor), signals_(signals) {}
  std::string Read(const std::function<bool(std::string_view)>& take) override {
    if (read_once_) {
      for (const std::string& block : kept_) {
        if (!take(block)) break;
      }
      return {};
    }
    read_once_ = true;
    std::string buffer(kBlockBytes, '\0');
    return ReadBlocks(descriptor_, signals_, buffer, [&](std::string_view block) {
      // The block is a view into buffer, which the next read overwrites, so a copy is kept.
      kept_.emplace_back(block);
      return take(block);
    });
  }

 private:
  FileDescriptor fd_;  // not owned for standard input
  // The number to read from: the same as in fd_ for an opened path, 0 for standard input, where
  // fd_ is empty.
  int descriptor_;
  SignalWait& signals_;
  bool read_once_ = false;
  std::vector<std::string> kept_;
};

}  // namespace

OpenedBlockFile OpenBlockFile(const std::string& path, SignalWait& signals) {
  int descriptor = kStandardInput;
  FileDescriptor owned;
  if (path != "-") {
    while ((descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
      if (errno != EINTR) return {nullptr, std::strerror(errno)};
      signals.Check();
    }
    owned = FileDescriptor(descriptor);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return {nullptr, std::strerror(errno)};
  if (S_ISDIR(status.st_mode)) return {nullptr, std::strerror(EISDIR)};
  // A freshly opened file starts at 0, but standard input may have been read in part: if 100 bytes
  // are gone, each reading begins at byte 100. A descriptor that is not a regular file gets -1 and
  // is kept in memory instead.
  const off_t start = S_ISREG(status.st_mode) ? ::lseek(descriptor, 0, SEEK_CUR) : -1;
  if (start >= 0) {
    // A duplicate gives the object a descriptor it can close while standard input stays open. The
    // two share one file offset, so readings move that of standard input too. If no duplicate can
    // be made, the blocks are kept in memory.
    if (!owned.valid()) owned = FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (owned.valid()) {
      return {std::make_unique<RegularBlockFile>(std::move(owned), start, signals), {}};
    }
  }
  // The number is passed separately because owned is empty for standard input.
  return {std::make_unique<KeptBlockFile>(std::move(owned), descriptor, signals), {}};
}

std::string ReadFileInPieces(const std::string& path, SignalWait& signals, const PieceTake& take) {
  const int error = ReadFile(path, signals, take);
  return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace labels::system
