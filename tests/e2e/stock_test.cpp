// The list mode on the stock as it is: the printer's code page, the
// labels' size and place across the stock, alignment, serial printers.

#include "e2e/harness.h"
#include "e2e/list_commands.h"

namespace labels::e2e {
namespace {

const std::string kEuropean = kLists + "/european.txt";

TEST(CodePages, EachTableGetsItsOwnBytes) {
  struct Case {
    std::string code_page;
    std::string last_line;  // "Price 5 €"
  };
  const std::vector<Lines> first_two{
      {"S\x9Bren \x92r\x9B", "\x9Dstergade 5", "2100 K\x9B" "benhavn \x9D", ""},
      {"Jo\xC6o Gon\x87" "alves", "Rua S\xC6o Tom\x82 3", "", ""},
  };
  for (const std::string code_page : {"850", "858"}) {
    TempDir dir;
    const std::string printer = dir.Printer();
    const RedirectedRun run = RunCommand({{"--list", kEuropean, "--codepage", code_page}, printer});
    if (code_page == "850") {
      EXPECT_EQ(run.exit.code, 65);
      EXPECT_EQ(run.error, "labels: " + kEuropean + ":9: '€' has no code page 850 character\n");
      EXPECT_EQ(ReadFile(printer), "");
      continue;
    }
    EXPECT_EQ(run.exit.code, 0) << run.error;
    std::vector<Lines> labels = first_two;
    labels.push_back({"\xE8\xA2runn \xEDr", "Price 5 \xD5", "", ""});
    EXPECT_EQ(ReadFile(printer), Stream(labels));
  }
}

TEST(CodePages, CodePage437RefusesWhatItLacksAndThePreviewShowsEachTable) {
  TempDir dir;
  const RedirectedRun refused = RunCommand({{"--list", kEuropean}, dir.Printer()});
  EXPECT_EQ(refused.exit.code, 65);
  EXPECT_EQ(refused.error, "labels: " + kEuropean + ":1: 'ø' has no code page 437 character\n");

  const RedirectedRun preview = RunCommand({{"--list", kEuropean, "--codepage", "858", "--preview"}, dir.Printer()});
  EXPECT_EQ(preview.exit.code, 0) << preview.error;
  EXPECT_NE(preview.output.find("Søren Ærø\nØstergade 5\n2100 København Ø\n"), std::string::npos) << preview.output;
  EXPECT_NE(preview.output.find("Þórunn Ýr\nPrice 5 €\n"), std::string::npos) << preview.output;
}

// A pseudo-terminal whose slave stands for a serial printer's line.
class SerialLine {
 public:
  SerialLine() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = name;
    // Held open, so that the line keeps its settings between the runs.
    line_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SerialLine() {
    close(line_);
    close(master_);
  }
  const std::string& path() const { return path_; }
  speed_t Speed() const {
    termios settings{};
    tcgetattr(line_, &settings);
    return cfgetospeed(&settings);
  }
  // What reached the line, waiting up to a second for the first byte.
  std::string Received() const {
    std::string bytes;
    pollfd request{master_, POLLIN, 0};
    char buffer[4096];
    for (int wait = 1000; poll(&request, 1, wait) > 0; wait = 100) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int master_;
  int line_ = -1;
  std::string path_;
};

TEST(SerialPrinters, ABadSettingIsRefusedBeforeAnythingIsTouched) {
  SerialLine line;
  const speed_t before = line.Speed();
  const RedirectedRun run =
      RunCommand({{"--list", kLists + "/addresses.txt"}, "serial:" + line.path() + "?baud=9601+flow=soft"});
  EXPECT_EQ(run.exit.code, 2);
  EXPECT_EQ(run.error, "labels: LABELS_PRINTER: baud '9601' is not a standard rate such as 9600\n");
  EXPECT_EQ(line.Speed(), before);
  EXPECT_EQ(line.Received(), "");
}

TEST(SerialPrinters, AListReachesTheLineAtItsSpeedAndTheLineIsPutBack) {
  SerialLine line;
  const speed_t before = line.Speed();
  ASSERT_NE(before, static_cast<speed_t>(B4800));
  const std::string printer = "serial:" + line.path() + "?baud=4800+bits=8+parity=none+flow=soft";
  const RedirectedRun run = RunCommand({{"--list", kLists + "/addresses.txt"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(run.error, "3 labels printed to " + printer + "\n");
  EXPECT_EQ(line.Received(), Stream({
                                 {"ACME Widgets Ltd", "12 High Street", "Springfield", ""},
                                 {"Jos\x82 M\x81ller", "Stra\xE1" "e 5", "", ""},
                                 {"  Caf\x82, \xAB price  ", "\x9C 3", "", ""},
                             }));
  EXPECT_EQ(line.Speed(), before);
}

}  // namespace
}  // namespace labels::e2e
