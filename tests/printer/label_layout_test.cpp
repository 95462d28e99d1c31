/*
 * Checks the lines ForEachRowLine makes for one row of labels standing side by side. Each case
 * gives a stock, the labels and the exact lines expected; RowLines gathers what the callback
 * receives for the comparison.
 */
#include "printer/label_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace labels::printer {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> RowLines(const StockLayout& stock, const std::vector<const Lines*>& places) {
  std::vector<std::string> out;
  ForEachRowLine(stock, std::span<const Lines* const>(places), [&](std::string_view line) {
    out.emplace_back(line);
  });
  return out;
}

struct RowCase {
  const char* name;
  StockLayout stock;
  // A null pointer is a blank label; fewer places than the stock has across make a short row.
  std::vector<const Lines*> places;
  std::vector<std::string> lines;
};

TEST(StockLayout, EachPlaceAtItsColumnAndNothingAfterTheLastText) {
  // The spaces after "A Street" are text and must survive. Padding comes in only before a later
  // label's text: at width 10, Bob in the third place starts after 20 bytes, Ann's 3 and 17
  // spaces.
  const Lines ann{"Ann", "A Street  ", "", ""};
  const Lines bob{"Bob"};
  const Lines seven{"1", "2", "3", "4", "5", "6", "7", "not printed"};
  const LabelLayout nine{.pitch = 9, .text_lines = 7};
  const RowCase cases[] = {
      {"one across is the dialogue's label", kSingleLabelStock, {&ann},
       {"Ann", "A Street  ", "", "", "", ""}},
      {"a blank place", kSingleLabelStock, {nullptr}, {"", "", "", "", "", ""}},
      {"three across, the middle blank", {.across = 3, .width = 10}, {&ann, nullptr, &bob},
       {"Ann" + std::string(17, ' ') + "Bob", "A Street  ", "", "", "", ""}},
      {"a short row", {.across = 3, .width = 10}, {&bob, &ann},
       {"Bob" + std::string(7, ' ') + "Ann", std::string(10, ' ') + "A Street  ", "", "", "", ""}},
      {"a margin", {.across = 2, .width = 10, .margin = 3}, {&bob, &bob},
       {"   Bob       Bob", "", "", "", "", ""}},
      {"nine lines, seven of text", {.label = nine}, {&seven},
       {"1", "2", "3", "4", "5", "6", "7", "", ""}},
  };
  for (const RowCase& c : cases) EXPECT_EQ(RowLines(c.stock, c.places), c.lines) << c.name;
}

}  // namespace
}  // namespace labels::printer
