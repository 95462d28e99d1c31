#include "system/linux_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace labels::system {
namespace {

// A list file of 200,000 bytes, a NUL among them, in a folder of its own.
class ListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir), nullptr);
    path = std::string(dir) + "/list.txt";
    bytes[7] = '\0';
    bytes.back() = '\n';
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  void TearDown() override {
    std::remove(path.c_str());
    rmdir(dir);
  }

  char dir[24] = "/tmp/labels-file-XXXXXX";
  std::string path;
  std::string bytes = std::string(200000, 'a');
  LinuxSignals signals;
};

TEST_F(ListFile, ReadInPiecesReadsEveryByteOrSaysWhyNot) {
  std::string whole;
  const auto take = [&](std::string_view piece) { whole.append(piece); };
  EXPECT_EQ(ReadFileInPieces(path, signals, take), "");
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(ReadFileInPieces(std::string(dir) + "/missing", signals, take), "No such file or directory");
  EXPECT_EQ(ReadFileInPieces(dir, signals, take), "Is a directory");
}

// Every reading gives the whole file from its start, in blocks; one that
// stops early reads no further.
std::string ReadAll(BlockFile& file, std::size_t* blocks = nullptr) {
  std::string all;
  const std::string error = file.Read([&](std::string_view block) {
    EXPECT_LE(block.size(), BlockFile::kBlockBytes);
    all.append(block);
    if (blocks != nullptr) ++*blocks;
    return true;
  });
  EXPECT_EQ(error, "");
  return all;
}

TEST_F(ListFile, InBlocksARegularFileAndAPipeReadTwiceGiveTheSameBytes) {
  OpenedBlockFile regular = OpenBlockFile(path, signals);
  ASSERT_NE(regular.file, nullptr) << regular.error;
  std::size_t blocks = 0;
  EXPECT_EQ(ReadAll(*regular.file, &blocks), bytes);
  EXPECT_EQ(blocks, 4u);
  std::size_t taken = 0;
  EXPECT_EQ(regular.file->Read([&](std::string_view) { return ++taken < 2; }), "");
  EXPECT_EQ(taken, 2u) << "stops when told";
  EXPECT_EQ(ReadAll(*regular.file), bytes);

  // A pipe as standard input can be read once only: the first reading is kept.
  const int saved = dup(0);
  FILE* pipe = popen(("cat " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  dup2(fileno(pipe), 0);
  OpenedBlockFile kept = OpenBlockFile("-", signals);
  ASSERT_NE(kept.file, nullptr) << kept.error;
  EXPECT_EQ(ReadAll(*kept.file), bytes);
  EXPECT_EQ(ReadAll(*kept.file), bytes);
  dup2(saved, 0);
  close(saved);
  pclose(pipe);

  EXPECT_EQ(OpenBlockFile(std::string(dir) + "/missing", signals).error, "No such file or directory");
  EXPECT_EQ(OpenBlockFile(dir, signals).error, "Is a directory");
}

}  // namespace
}  // namespace labels::system
