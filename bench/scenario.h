#pragma once

// The screen scenarios: the keys of each step arrive together while the
// program waits once, as a burst typed at a terminal would.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pc_key.h"

namespace labels::bench {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Step {
  std::string group;  // the table row the step counts in
  std::string name;
  std::vector<terminal::PcKey> keys;
};

namespace key {
inline constexpr terminal::PcKey kEnter{13, 28};
inline constexpr terminal::PcKey kEsc{27, 1};
inline constexpr terminal::PcKey kHome{0, terminal::scan::kHome};
inline constexpr terminal::PcKey kRight{0, terminal::scan::kRight};
inline constexpr terminal::PcKey kIns{0, terminal::scan::kIns};
}  // namespace key

inline std::vector<terminal::PcKey> Text(std::string_view text) {
  std::vector<terminal::PcKey> keys;
  for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
  return keys;
}

inline std::vector<terminal::PcKey> Line(std::string_view text) {
  std::vector<terminal::PcKey> keys = Text(text);
  keys.push_back(key::kEnter);
  return keys;
}

// Text of the given length, from its own words so that no two rows of the
// screen repeat.
inline std::string Filler(std::size_t length, std::string_view words) {
  std::string text;
  while (text.size() < length) text += words;
  text.resize(length);
  return text;
}

inline std::string LongReply() { return Filler(200, "The quick brown fox jumps over the lazy dog. "); }

inline void Add(std::vector<Step>& steps, std::string group, std::string name,
                std::vector<terminal::PcKey> keys) {
  steps.push_back({std::move(group), std::move(name), std::move(keys)});
}

// Groups that only lead to the next scenario are named "-".
inline std::vector<Step> Scenario() {
  std::vector<Step> steps;
  Add(steps, "first screen", "start", {});
  // Replies that differ, so that the rows do not repeat when they scroll.
  for (int i = 0; i < 30; ++i) {
    Add(steps, "rejection loop x30", "type", Text("no " + std::to_string(100 + i * 7)));
    Add(steps, "rejection loop x30", "Enter", {key::kEnter});
  }
  Add(steps, "no blanks; clear for label", "0 Enter", Line("0"));
  Add(steps, "type 200 chars, one burst", "burst", Text(LongReply()));
  Add(steps, "insert near start", "Home", {key::kHome});
  Add(steps, "insert near start", "Right", {key::kRight});
  Add(steps, "insert near start", "Ins", {key::kIns});
  Add(steps, "insert near start", "letter", Text("k"));
  Add(steps, "Esc (erase 201 chars)", "Esc", {key::kEsc});
  Add(steps, "-", "line 1", Line("ACME Widgets Ltd"));
  for (char c : std::string_view("Unit 00001, Dock 7")) {
    Add(steps, "type 18 chars, key by key", std::string(1, c), Text(std::string(1, c)));
  }
  Add(steps, "-", "Enter", {key::kEnter});
  Add(steps, "-", "line 3", Line("12 High Street"));
  Add(steps, "-", "line 4", Text("Springfield 40213"));
  Add(steps, "review screen", "Enter", {key::kEnter});
  // A label of long lines, whose review screen scrolls the text area.
  Add(steps, "-", "n Enter", Line("n"));
  Add(steps, "-", "line 1", Line(Filler(255, "Pack my box with five dozen liquor jugs. ")));
  Add(steps, "-", "line 2", Line(Filler(255, "How vexingly quick daft zebras jump! ")));
  Add(steps, "-", "line 3", Line(Filler(200, "Sphinx of black quartz, judge my vow. ")));
  Add(steps, "-", "line 4", Text(Filler(200, "The five boxing wizards jump quickly. ")));
  Add(steps, "first review screen, lines of 255/255/200/200", "Enter", {key::kEnter});
  Add(steps, "-", "y", Text("y"));
  Add(steps, "label shown again after printing", "Enter", {key::kEnter});
  Add(steps, "-", "x Enter", Line("x"));
  return steps;
}

}  // namespace labels::bench
