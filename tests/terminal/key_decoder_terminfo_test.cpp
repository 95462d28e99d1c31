// The key sequences of real terminals, as this machine's terminfo database
// gives them, decoded into PC keys.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/key_decoder_support.h"

namespace labels::terminal {
namespace {

using test::Ch;
using test::Decode;
using test::Ext;

// Terminfo's string escapes: \E, ^X, \n, \s, \^, \\, \, and octal.
std::string Unescape(const std::string& value) {
  // A ^ or backslash that ends the value has nothing to escape and is copied as it is.
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '^' && i + 1 < value.size()) {
      const char next = value[++i];
      // Control characters keep the low five bits: ^[ is 0x5b & 0x1f = 0x1b, Esc. ^? needs its own
      // case, because the mask would make it 0x1f and not DEL.
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      switch (next) {
        case 'E': case 'e': bytes += '\x1b'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 's': bytes += ' '; break;
        default:
          if (next >= '0' && next <= '7') {
            int code = 0;
            int digits = 0;
            // Steps back first, so that the loop takes the digit already read as well. It reads
            // three at most and leaves i on the last: \177 goes 1, 15, 127.
            for (--i; digits < 3 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7'; ++digits) {
              code = code * 8 + (value[++i] - '0');
            }
            // Terminfo strings end at a NUL, so by convention \0 stands for the byte 0x80.
            bytes += static_cast<char>(code == 0 ? 0x80 : code);
          } else {
            bytes += next;  // \^ \\ \, \:
          }
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// The string capabilities of `infocmp -x -1 term`, or nothing when the
// terminal is unknown here.
std::optional<std::map<std::string, std::string>> StringCapabilities(const std::string& term) {
  // -1 puts each capability on a line of its own, and -x adds the extended ones such as kUP5. The
  // name goes between single quotes, so it must not contain one.
  const std::string command = "infocmp -x -1 '" + term + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // A failing infocmp, or a shell that cannot find it, gives a nonzero status; the callers then
  // skip the terminal.
  if (pclose(pipe) != 0 || text.empty()) return std::nullopt;

  std::map<std::string, std::string> caps;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Moved on before any continue below, or a skipped line would be read for ever.
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    // Only the separator at the end goes; a comma inside a value is written \, and is left to
    // Unescape.
    if (!line.empty() && line.back() == ',') line.pop_back();
    const std::size_t equals = line.find('=');
    // Flags, numbers and the line of terminal names have no equals sign and are passed over. A
    // line kcuu1=\EOA, is stored as kcuu1 with the bytes Esc O A.
    if (equals == std::string::npos) continue;
    caps[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
  }
  return caps;
}

// Single bits, so that they combine: Ctrl-Shift is 5.
constexpr std::uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

// PC scan codes of the editing keys, plain, with Ctrl and with Alt.
struct EditingKey {
  const char* cap;       // unmodified
  const char* modified;  // the stem of kUP5 and the like
  // There is no entry for Shift, which leaves the scan code of these keys as it is.
  std::uint8_t plain, ctrl, alt;
};
constexpr EditingKey kEditingKeys[] = {
    {"kcuu1", "kUP", scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {"kcud1", "kDN", scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {"kcub1", "kLFT", scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {"kcuf1", "kRIT", scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {"khome", "kHOM", scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {"kend", "kEND", scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {"kpp", "kPRV", scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {"knp", "kNXT", scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {"kich1", "kIC", scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {"kdch1", "kDC", scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {"kfnd", "kFND", scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {"kslt", "kSLT", scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
};

// Ctrl wins over Alt, and Shift alone gives the plain code: kUP7, Ctrl-Alt, expects the Ctrl code.
std::uint8_t EditingScan(const EditingKey& key, int mods) {
  return (mods & kCtrl) ? key.ctrl : (mods & kAlt) ? key.alt : key.plain;
}

// Takes 1 to 12. F11 and F12 have code ranges apart from F1 to F10, so each range counts from its
// own base: Shift-F3 is kShiftF1 + 2, Ctrl-F12 is kCtrlF11 + 1. Ctrl wins over Alt, and Alt over
// Shift.
std::uint8_t FunctionScan(int number, int mods) {
  if (number <= 10) {
    const int base = (mods & kCtrl)    ? scan::kCtrlF1
                     : (mods & kAlt)   ? scan::kAltF1
                     : (mods & kShift) ? scan::kShiftF1
                                       : scan::kF1;
    return static_cast<std::uint8_t>(base + number - 1);
  }
  const int base = (mods & kCtrl)    ? scan::kCtrlF11
                   : (mods & kAlt)   ? scan::kAltF11
                   : (mods & kShift) ? scan::kShiftF11
                                     : scan::kF11;
  return static_cast<std::uint8_t>(base + number - 11);
}

// What each capability present in the entry must decode to.
std::map<std::string, KeyEvent> ExpectedKeys(const std::map<std::string, std::string>& caps) {
  // May name more capabilities than the entry has; the test looks up only those present.
  std::map<std::string, KeyEvent> expected;
  // xterm's suffixes: 2 Shift, 3 Alt, 4 Alt-Shift, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt.
  const std::pair<const char*, int> kSuffixes[] = {
      {"", kShift}, {"3", kAlt}, {"4", kAlt | kShift}, {"5", kCtrl}, {"6", kCtrl | kShift}, {"7", kCtrl | kAlt},
  };
  for (const EditingKey& key : kEditingKeys) {
    expected[key.cap] = Ext(key.plain);
    for (const auto& [suffix, mods] : kSuffixes) {
      // The bare stem is the shifted key, so kUP expects the plain Up code and kUP5 the Ctrl one.
      expected[std::string(key.modified) + suffix] = Ext(EditingScan(key, mods));
    }
  }
  for (int number = 1; number <= 12; ++number) {
    expected["kf" + std::to_string(number)] = Ext(FunctionScan(number, 0));
  }
  // kf13 and on: xterm's twelve keys per modifier, or the VT220's F13 to
  // F20, which the Linux console and rxvt send for Shift-F3 to Shift-F10.
  const auto kf13 = caps.find("kf13");
  // In xterm's layout kf13 is Shift-F1, whose sequence ends in F1's letter P; the VT220 form ends
  // in a tilde. An entry without kf13 counts as the second kind.
  const bool xterm_layout = kf13 != caps.end() && kf13->second.back() == 'P';
  if (xterm_layout) {
    const int kGroups[] = {kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    for (int n = 13; n <= 72; ++n) {
      // Twelve keys to a group: kf13 is F1 in group 0, Shift; kf27 is F3 in group 1, Ctrl; kf72 is
      // F12 in group 4, Alt-Shift, which has the Alt code.
      expected["kf" + std::to_string(n)] = Ext(FunctionScan((n - 1) % 12 + 1, kGroups[(n - 13) / 12]));
    }
  } else {
    for (int n = 13; n <= 20; ++n) expected["kf" + std::to_string(n)] = Ext(FunctionScan(n - 10, kShift));
  }
  expected["kcbt"] = Ext(scan::kBackTab);
  expected["kcbt2"] = Ext(scan::kBackTab);
  expected["kbeg"] = Ext(scan::kBegin);
  expected["kent"] = Ch(13);
  // Expected whether the entry sends ^H or DEL for Backspace.
  expected["kbs"] = Ch(8);
  return expected;
}

class TerminfoKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminfoKeys, DecodeToPcKeys) {
  const std::string term = GetParam();
  const auto caps = StringCapabilities(term);
  if (!caps) GTEST_SKIP() << "no terminfo entry for " << term << " (install ncurses-term)";

  const std::map<std::string, KeyEvent> expected = ExpectedKeys(*caps);
  for (const char* required : {"kcuu1", "kcud1", "kcub1", "kcuf1", "kf1", "kf10"}) {
    EXPECT_TRUE(caps->count(required)) << term << " lacks " << required;
  }
  int checked = 0;
  for (const auto& [cap, bytes] : *caps) {
    const auto want = expected.find(cap);
    // Output strings and keys without an expectation are not decoded.
    if (want == expected.end()) continue;
    ++checked;
    // Exactly one key must come out. Decode lets the Esc delay pass, so a sequence the decoder did
    // not complete shows up here as other keys.
    EXPECT_EQ(Decode(bytes), std::vector<KeyEvent>{want->second})
        << term << " " << cap << "=" << ::testing::PrintToString(bytes);
  }
  // Without a minimum the loop would also pass when hardly any name matched.
  EXPECT_GE(checked, 14) << term;
}

// The mouse report that the entry names, with a click at column 1, row 1.
TEST_P(TerminfoKeys, MouseReportsAreSwallowed) {
  const std::string term = GetParam();
  const auto caps = StringCapabilities(term);
  if (!caps) GTEST_SKIP() << "no terminfo entry for " << term;
  const auto kmous = caps->find("kmous");
  if (kmous == caps->end()) GTEST_SKIP() << term << " names no mouse report";
  // An entry ending in < announces the SGR form: button 0, column 1, row 1, M for a press. The
  // older form has three bytes, each with 32 added: a space for button 0 and ! (33) for each 1.
  const std::string report = kmous->second == "\x1b[<" ? "\x1b[<0;1;1M" : kmous->second + " !!";
  // The x shows where the report was taken to end: stopping early would leave stray keys before
  // it, and reading too far would swallow it.
  EXPECT_EQ(Decode(report + "x"), std::vector<KeyEvent>{Ch('x')}) << ::testing::PrintToString(report);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoKeys,
                         ::testing::Values("xterm", "xterm-256color", "linux", "vt220", "rxvt-unicode", "screen",
                                         "tmux", "st", "putty", "vte-256color", "konsole", "alacritty", "kitty"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             // Test names may not contain a hyphen, so xterm-256color becomes
                             // xterm_256color. The cast is needed because isalnum is undefined for
                             // negative values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace labels::terminal
