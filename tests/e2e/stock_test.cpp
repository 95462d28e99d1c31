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

}  // namespace
}  // namespace labels::e2e
