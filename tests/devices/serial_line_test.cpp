/*
 * Checks how a serial printer name becomes line settings and how those settings are laid over an
 * existing termios. ParseSerialLine has three outcomes: nothing for a name that is not serial, a
 * SerialLine, or a SerialLineRefusal with its reason. WithSerialSettings takes a termios by value
 * or reference and returns the changed one, so the tests compare flags before and after without
 * opening a device. Settings not given must stay as they were.
 */
#include "devices/serial_line.h"

#include <gtest/gtest.h>

#include <array>

namespace labels::devices {
namespace {

// Members the expected line leaves out keep their defaults, so comparing whole lines also proves
// that the parser sets nothing the name did not give.
struct Accepted {
  std::string_view name;
  SerialLine line;
};

TEST(SerialLine, TakesTheSettingsOfTheUri) {
  // Settings are joined by '+' and may come in any order, as the rows with flow before baud show.
  const std::array kCases{
      Accepted{"serial:/dev/ttyS0", {.path = "/dev/ttyS0"}},
      Accepted{"serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=soft",
               {"/dev/ttyS0", 9600, 8, Parity::None, FlowControl::Soft}},
      Accepted{"serial:/dev/ttyUSB1?flow=hard+baud=115200",
               {.path = "/dev/ttyUSB1", .baud = 115200, .flow = FlowControl::Hard}},
      Accepted{"serial:/dev/ttyS1?bits=7+parity=even",
               {.path = "/dev/ttyS1", .bits = 7, .parity = Parity::Even}},
      Accepted{"serial:/dev/ttyS1?parity=odd+flow=dtrdsr",
               {.path = "/dev/ttyS1", .parity = Parity::Odd, .flow = FlowControl::DtrDsr}},
      Accepted{"serial:/dev/ttyS1?flow=none+baud=50", {.path = "/dev/ttyS1", .baud = 50, .flow = FlowControl::None}},
  };
  for (const Accepted& accepted : kCases) {
    const auto parsed = ParseSerialLine(accepted.name);
    ASSERT_TRUE(parsed) << accepted.name;
    // The streamed text is evaluated only when the assertion fails, so the std::get of the refusal
    // is not reached while a SerialLine is held; it would throw then.
    ASSERT_TRUE(std::holds_alternative<SerialLine>(*parsed))
        << accepted.name << ": " << std::get<SerialLineRefusal>(*parsed).reason;
    EXPECT_EQ(std::get<SerialLine>(*parsed), accepted.line) << accepted.name;
  }
}

struct Refused {
  std::string_view name;
  std::string_view reason;
};

TEST(SerialLine, RefusesNamingThePart) {
  // Only '+' separates settings: with '&' the whole of "9600&bits=8" is the baud value. An empty
  // part, after a bare '?' or a trailing '+', is a setting without a value, and a repeated key is
  // refused rather than letting the last one win.
  const std::array kCases{
      Refused{"serial:", "the serial line '' is not an absolute path"},
      Refused{"serial:ttyS0?baud=9600", "the serial line 'ttyS0' is not an absolute path"},
      Refused{"serial:/dev/ttyS0?baud=9601", "baud '9601' is not a standard rate such as 9600"},
      Refused{"serial:/dev/ttyS0?baud=0", "baud '0' is not a standard rate such as 9600"},
      Refused{"serial:/dev/ttyS0?baud=fast", "baud 'fast' is not a standard rate such as 9600"},
      Refused{"serial:/dev/ttyS0?baud=", "baud '' is not a standard rate such as 9600"},
      Refused{"serial:/dev/ttyS0?bits=9", "bits '9' is not 7 or 8"},
      Refused{"serial:/dev/ttyS0?bits=5", "bits '5' is not 7 or 8"},
      Refused{"serial:/dev/ttyS0?parity=mark", "parity 'mark' is not none, even or odd"},
      Refused{"serial:/dev/ttyS0?flow=xonxoff", "flow 'xonxoff' is not none, soft, hard or dtrdsr"},
      Refused{"serial:/dev/ttyS0?flow=soft+flow=hard", "flow is given twice"},
      Refused{"serial:/dev/ttyS0?speed=9600", "unknown setting 'speed' (baud, bits, parity, flow)"},
      Refused{"serial:/dev/ttyS0?baud", "setting 'baud' has no value"},
      Refused{"serial:/dev/ttyS0?", "setting '' has no value"},
      Refused{"serial:/dev/ttyS0?baud=9600+", "setting '' has no value"},
      Refused{"serial:/dev/ttyS0?baud=9600&bits=8", "baud '9600&bits=8' is not a standard rate such as 9600"},
  };
  for (const Refused& refused : kCases) {
    const auto parsed = ParseSerialLine(refused.name);
    // A refusal still counts as a serial name; an empty result would mean that the name belongs to
    // another kind of printer.
    ASSERT_TRUE(parsed) << refused.name;
    ASSERT_TRUE(std::holds_alternative<SerialLineRefusal>(*parsed)) << refused.name;
    EXPECT_EQ(std::get<SerialLineRefusal>(*parsed).reason, refused.reason) << refused.name;
  }
}

TEST(SerialLine, OtherNamesAreNotSerial) {
  // The prefix is matched with its case, and a bare tty path is not a serial name either, although
  // it may lead to the same device.
  for (std::string_view name : {"/dev/ttyS0", "socket://host", "cups:serial", "Serial:/dev/ttyS0"}) {
    EXPECT_FALSE(ParseSerialLine(name)) << name;
  }
}

// A starting point with parity, hardware flow control, IXANY and IXOFF already on, so that the
// tests see flags being cleared as well as set. ICRNL is there as a bystander that must survive.
termios Settings() {
  termios settings{};
  settings.c_cflag = CS8 | CREAD | CLOCAL | PARENB | CRTSCTS;
  settings.c_iflag = IXANY | IXOFF | ICRNL;
  // The speeds come after the flag assignments because Linux keeps speed bits in c_cflag, where a
  // later plain assignment would wipe them.
  cfsetospeed(&settings, B1200);
  cfsetispeed(&settings, B1200);
  return settings;
}

TEST(SerialLine, SettingsOnlyChangeWhatIsGiven) {
  const termios before = Settings();
  const termios same = WithSerialSettings(before, {.path = "/dev/ttyS0"});
  EXPECT_EQ(same.c_cflag, before.c_cflag);
  EXPECT_EQ(same.c_iflag, before.c_iflag);
  EXPECT_EQ(cfgetospeed(&same), B1200);

  const termios changed = WithSerialSettings(before, {"/dev/ttyS0", 9600, 7, Parity::Odd, FlowControl::Soft});
  EXPECT_EQ(cfgetospeed(&changed), B9600);
  EXPECT_EQ(cfgetispeed(&changed), B9600);
  // The character size is a field of several bits, not a flag, so it is compared under its mask;
  // testing for the bits of CS7 alone could also accept CS8.
  EXPECT_EQ(changed.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  // Odd parity takes both flags: PARENB turns parity on and PARODD chooses odd.
  EXPECT_EQ(changed.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
  EXPECT_EQ(changed.c_cflag & CRTSCTS, 0u);
  // Soft flow control means that the printer pauses our output, which is IXON. IXOFF and IXANY
  // were on before and must be gone.
  EXPECT_EQ(changed.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXON));
  EXPECT_EQ(changed.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
  // Settings() leaves the control characters zero, so XOFF and XON can only have been put there by
  // WithSerialSettings.
  EXPECT_EQ(changed.c_cc[VSTOP], 0x13);
  EXPECT_EQ(changed.c_cc[VSTART], 0x11);
}

struct FlowCase {
  FlowControl flow;
  tcflag_t iflag;  // of IXON, IXOFF, IXANY
  tcflag_t cflag;  // of CRTSCTS
};

// Each row starts from Settings(), where CRTSCTS, IXOFF and IXANY are on, so a zero means that the
// flag was cleared. DtrDsr has no termios flag among these and therefore looks like None here.
TEST(SerialLine, FlowControlTable) {
  constexpr std::array kCases{
      FlowCase{FlowControl::None, 0, 0},
      FlowCase{FlowControl::Soft, IXON, 0},
      FlowCase{FlowControl::Hard, 0, CRTSCTS},
      FlowCase{FlowControl::DtrDsr, 0, 0},
  };
  for (const FlowCase& flow : kCases) {
    const termios settings = WithSerialSettings(Settings(), {.path = "/dev/ttyS0", .flow = flow.flow});
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY), flow.iflag) << static_cast<int>(flow.flow);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, flow.cflag) << static_cast<int>(flow.flow);
  }
  // PARENB is already on at the start: even parity must keep it without adding PARODD, and no
  // parity must clear it.
  const termios even = WithSerialSettings(Settings(), {.path = "/dev/ttyS0", .parity = Parity::Even});
  EXPECT_EQ(even.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
  const termios none = WithSerialSettings(Settings(), {.path = "/dev/ttyS0", .parity = Parity::None});
  EXPECT_EQ(none.c_cflag & (PARENB | PARODD), 0u);
}

}  // namespace
}  // namespace labels::devices
