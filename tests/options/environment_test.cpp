/*
 * Checks how environment variables become settings, and which TERM values are refused for the
 * label screen. Read hands ReadEnvironmentSettings a lookup over a map instead of the process
 * environment, so cases neither depend on the machine nor disturb each other. A reading carries
 * settings and a refusal text, which is empty when the values were accepted.
 */
#include "options/environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace labels::options {
namespace {

using namespace std::chrono_literals;
using Variables = std::map<std::string, std::string>;

// An absent name gives a null pointer, as getenv does, so a test can tell an unset variable from
// an empty one. The pointers lead into the map, which outlives the call.
SettingsReading Read(const Variables& variables) {
  return ReadEnvironmentSettings([&](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

TEST(EnvironmentSettings, TakenFromTheEnvironmentOrTheDefaults) {
  // An empty value counts as unset and gives the default. The escape delay is clamped to 1 to
  // 5000, so 0 becomes 1 and 5001 becomes 5000, as does a number too big for an int. The timeout
  // is not clamped: 0.001 and 86400 seconds are both still accepted.
  const struct {
    Variables variables;
    std::string path;
    std::chrono::milliseconds limit;
    int escape_delay_ms;
  } cases[] = {
      {{}, "/dev/lp0", 30s, 100},
      {{{"LABELS_PRINTER", "/dev/usb/lp1"}}, "/dev/usb/lp1", 30s, 100},
      {{{"LABELS_PRINTER", ""}, {"LABELS_PRINTER_TIMEOUT", ""}, {"ESCDELAY", ""}}, "/dev/lp0", 30s, 100},
      {{{"LABELS_PRINTER", "labels.prn"}, {"LABELS_PRINTER_TIMEOUT", "5"}}, "labels.prn", 5s, 100},
      {{{"LABELS_PRINTER_TIMEOUT", "0.3"}}, "/dev/lp0", 300ms, 100},
      {{{"LABELS_PRINTER_TIMEOUT", "86400"}}, "/dev/lp0", 86400s, 100},
      {{{"LABELS_PRINTER_TIMEOUT", "0.001"}}, "/dev/lp0", 1ms, 100},
      {{{"ESCDELAY", "25"}}, "/dev/lp0", 30s, 25},
      {{{"ESCDELAY", "0"}}, "/dev/lp0", 30s, 1},
      {{{"ESCDELAY", "5000"}}, "/dev/lp0", 30s, 5000},
      {{{"ESCDELAY", "5001"}}, "/dev/lp0", 30s, 5000},
      {{{"ESCDELAY", "99999999999999"}}, "/dev/lp0", 30s, 5000},
  };
  for (const auto& c : cases) {
    const SettingsReading reading = Read(c.variables);
    EXPECT_EQ(reading.refusal, "");
    EXPECT_EQ(reading.settings.printer.path, c.path);
    EXPECT_EQ(reading.settings.printer.not_ready_limit, c.limit) << c.path;
    EXPECT_EQ(reading.settings.session.escape_delay_ms, c.escape_delay_ms);
  }
}

TEST(EnvironmentSettings, AValueThatIsNotANumberInRangeIsRefused) {
  // 0.0004 is less than the one millisecond accepted above, and 86401 is one second past the upper
  // end. 1e3 would be in range, but the exponent form is refused.
  for (const char* value : {"abc", "inf", "nan", "-1", "0", "0.0", "0.0001", "0.0004", "1e309", "1e3",
                            "5s", " 5", "5 ", "86401", "99999999999999999999"}) {
    EXPECT_EQ(Read({{"LABELS_PRINTER_TIMEOUT", value}}).refusal,
              "LABELS_PRINTER_TIMEOUT: '" + std::string(value) + "' is not a number of seconds");
  }
  // A sign is refused even on -0 and +12, so a large negative number is an error while a large
  // positive one is clamped.
  for (const char* value : {"abc", "-1", "-0", "+12", " 12", "12x", "1.5", "-99999999999999"}) {
    EXPECT_EQ(Read({{"ESCDELAY", value}}).refusal,
              "ESCDELAY: '" + std::string(value) + "' is not a number of milliseconds");
  }
}

// Refused here, before the printer or the terminal is touched, naming the
// part that is wrong.
TEST(EnvironmentSettings, ASerialPrinterIsCheckedWithTheRest) {
  const SettingsReading taken =
      Read({{"LABELS_PRINTER", "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=soft"}});
  EXPECT_EQ(taken.refusal, "");
  ASSERT_TRUE(taken.settings.printer.serial);
  EXPECT_EQ(taken.settings.printer.serial->path, "/dev/ttyS0");
  EXPECT_EQ(taken.settings.printer.serial->flow, devices::FlowControl::Soft);
  // The printer path keeps the whole text as given; only serial->path is cut down to the device.
  EXPECT_EQ(taken.settings.printer.path, "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=soft");

  EXPECT_EQ(Read({{"LABELS_PRINTER", "serial:/dev/ttyS0?parity=mark"}}).refusal,
            "LABELS_PRINTER: parity 'mark' is not none, even or odd");
  // The serial: prefix decides, not the device name.
  EXPECT_FALSE(Read({{"LABELS_PRINTER", "/dev/ttyS0"}}).settings.printer.serial);
}

TEST(EnvironmentSettings, TheTerminalsVariablesAreReadHereToo) {
  const SettingsReading reading =
      Read({{"TERM", "linux"}, {"LINES", "30"}, {"COLUMNS", "100"}, {"NO87", ""}});
  EXPECT_EQ(reading.settings.session.term, "linux");
  EXPECT_EQ(reading.settings.session.size.lines, "30");
  EXPECT_EQ(reading.settings.session.size.columns, "100");
  EXPECT_EQ(reading.settings.no87, "") << "NO87 counts when set, even empty";
  EXPECT_EQ(Read({}).settings.no87, std::nullopt);
}

TEST(ScreenRefusal, TerminalsThatCannotShowTheScreen) {
  // Names are not matched by prefix: dumb and emacs are refused, yet dumb-emacs-ansi passes. An
  // empty TERM is not refused here.
  for (const char* term : {"dumb", "unknown", "emacs", "vt52", "glasstty", "tty33", "lpr"}) {
    EXPECT_EQ(ScreenRefusal(term), "TERM=" + std::string(term) + " cannot show the label screen");
  }
  for (const char* term : {"xterm", "xterm-256color", "linux", "vt100", "vt220", "screen.xterm-256color",
                           "tmux-256color", "rxvt-unicode", "ansi", "eterm-color", "dumb-emacs-ansi", ""}) {
    EXPECT_EQ(ScreenRefusal(term), "") << term;
  }
}

}  // namespace
}  // namespace labels::options
