/*
 * Checks three ways of writing a text: visibly for a terminal, in quotes for a message, and as one
 * shell word. A shared table gives the expected forms, a string of all non-zero bytes looks for
 * leftover controls, and a real bash reads the shell words back to prove that no byte changed.
 */
#include "text/quoting.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace labels::text {
namespace {

struct QuotingCase {
  const char* what;
  std::string text;
  std::string visible;
  std::string shell_word;
};

// Literals are split after a hex escape because \x takes as many hex digits as follow: "\x9F" "e"
// would otherwise be read as \x9Fe. Octal escapes in the expected forms have three digits, so \001
// before the text 23 stays apart from it as \00123.
const QuotingCase kCases[] = {
    {"a plain path", "/dev/usb/lp0", "/dev/usb/lp0", "/dev/usb/lp0"},
    {"a queue", "cups:Labels", "cups:Labels", "cups:Labels"},
    {"a space", "my list.txt", "my list.txt", "'my list.txt'"},
    {"shell characters", "a;b$(c)*`d`", "a;b$(c)*`d`", "'a;b$(c)*`d`'"},
    {"a single quote", "it's", "it's", "'it'\\''s'"},
    {"a tilde", "~/list", "~/list", "'~/list'"},
    {"the empty word", "", "", "''"},
    {"UTF-8 letters", "Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e", "'Stra\xC3\x9F" "e'"},
    {"an escape sequence", "/x\x1b]2;owned\a\x1b[2J", "$'/x\\033]2;owned\\a\\033[2J'",
     "$'/x\\033]2;owned\\a\\033[2J'"},
    {"a line break", "a\nb", "$'a\\nb'", "$'a\\nb'"},
    {"a tab and a carriage return", "a\tb\r", "$'a\\tb\\r'", "$'a\\tb\\r'"},
    {"a NUL-free C0 control followed by digits", "\x01" "23", "$'\\00123'", "$'\\00123'"},
    {"DEL", "a\x7f", "$'a\\177'", "$'a\\177'"},
    {"a C1 control as UTF-8 (CSI)", "a\xC2\x9B" "2J", "$'a\\302\\2332J'", "$'a\\302\\2332J'"},
    {"a lone 8-bit CSI byte", "a\x9B" "2J", "$'a\\2332J'", "$'a\\2332J'"},
    {"a right-to-left override", "txt\xE2\x80\xAE" "exe", "$'txt\\342\\200\\256exe'",
     "$'txt\\342\\200\\256exe'"},
    {"a line separator", "a\xE2\x80\xA8" "b", "$'a\\342\\200\\250b'", "$'a\\342\\200\\250b'"},
    {"an isolate", "\xE2\x81\xA6x", "$'\\342\\201\\246x'", "$'\\342\\201\\246x'"},
    {"a truncated sequence", "a\xE2\x80", "$'a\\342\\200'", "$'a\\342\\200'"},
    {"an overlong slash", "\xC0\xAF", "$'\\300\\257'", "$'\\300\\257'"},
    {"a quote and a backslash beside a control", "it's\\\x1b", "$'it\\'s\\\\\\033'",
     "$'it\\'s\\\\\\033'"},
};

TEST(Quoting, ControlsAreWrittenVisiblyAndWordsQuotedForTheShell) {
  for (const QuotingCase& c : kCases) {
    EXPECT_EQ(Visible(c.text), c.visible) << c.what;
    EXPECT_EQ(ShellWord(c.text), c.shell_word) << c.what;
    const bool shown_as_is = c.visible == c.text;
    // Plain text is wrapped without escaping, so it's becomes 'it's', which is for reading and not
    // for a shell; a form already in $'...' gets no second pair of quotes.
    EXPECT_EQ(InQuotes(c.text), shown_as_is ? "'" + c.text + "'" : c.visible) << c.what;
  }
}

// Nothing that a terminal acts on is left in the visible form.
TEST(Quoting, TheVisibleFormHoldsNoControlByte) {
  std::string every_byte;
  // Starts at 1 because a shell word cannot carry NUL. In rising order no lead byte is followed by
  // a continuation byte, so the high bytes form no valid UTF-8 and must all be escaped.
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const std::string& shown : {Visible(every_byte), ShellWord(every_byte)}) {
    for (char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F || byte >= 0x80) << static_cast<int>(byte);
    }
  }
}

// What bash prints for `printf %s WORD`; nothing when there is no bash.
std::optional<std::string> ThroughBash(const std::string& word) {
  if (access("/bin/bash", X_OK) != 0) return std::nullopt;
  const std::string command = "/bin/bash -c 'printf %s \"$1\"' - " + word;
  // popen hands its line to sh, which need not know $'...', so the whole bash command is quoted
  // once more. That outer word is in ordinary single quotes, as the inner one holds no raw control
  // bytes.
  const std::string script = "/bin/bash -c " + ShellWord(command);
  FILE* pipe = popen(script.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(Quoting, AShellGivesTheSameBytesBack) {
  // Without bash the helper returns no value, and each comparison below would fail.
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash to read the words back";
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const QuotingCase& c : kCases) {
    if (c.text.empty()) continue;  // printf %s of nothing cannot tell
    EXPECT_EQ(ThroughBash(ShellWord(c.text)), c.text) << c.what;
  }
  EXPECT_EQ(ThroughBash(ShellWord(every_byte)), every_byte);
}

}  // namespace
}  // namespace labels::text
