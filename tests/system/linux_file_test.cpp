#include "system/linux_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace labels::system {
namespace {

TEST(ReadWholeFile, ReadsEveryByteOrSaysWhyNot) {
  char dir[] = "/tmp/labels-file-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/list.txt";
  std::string bytes(200000, 'a');
  bytes[7] = '\0';
  bytes.back() = '\n';
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  LinuxSignals signals;
  const FileContents whole = ReadWholeFile(path, signals);
  EXPECT_EQ(whole.error, "");
  EXPECT_EQ(whole.bytes, bytes);
  EXPECT_EQ(ReadWholeFile(std::string(dir) + "/missing", signals).error, "No such file or directory");
  EXPECT_EQ(ReadWholeFile(dir, signals).error, "Is a directory");
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace labels::system
