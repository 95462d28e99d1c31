/*
 * Reads a printer name such as "serial:/dev/ttyS0?baud=9600+parity=even" into a SerialLine, and
 * puts such a line into a termios. ParseSerialLine cuts the name at '?' and at each '+' and hands
 * the pieces to a SettingsReader, which checks them and fills the line. WithSerialSettings works
 * on the result and relies on those checks. Neither opens the device: the termios comes from the
 * caller and goes back to it.
 */
#include "devices/serial_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "text/quoting.h"

namespace labels::devices {

namespace {

// The number a user types beside the termios constant for it, since a speed_t need not equal its
// rate.
struct Rate {
  std::uint32_t baud;
  speed_t speed;
};

// B0 would hang the line up.
constexpr std::array kRates{
    Rate{50, B50},          Rate{75, B75},          Rate{110, B110},        Rate{134, B134},
    Rate{150, B150},        Rate{200, B200},        Rate{300, B300},        Rate{600, B600},
    Rate{1200, B1200},      Rate{1800, B1800},      Rate{2400, B2400},      Rate{4800, B4800},
    Rate{9600, B9600},      Rate{19200, B19200},    Rate{38400, B38400},    Rate{57600, B57600},
    Rate{115200, B115200},  Rate{230400, B230400},  Rate{460800, B460800},  Rate{500000, B500000},
    Rate{576000, B576000},  Rate{921600, B921600},  Rate{1000000, B1000000}, Rate{1152000, B1152000},
    Rate{1500000, B1500000}, Rate{2000000, B2000000}, Rate{2500000, B2500000}, Rate{3000000, B3000000},
    Rate{3500000, B3500000}, Rate{4000000, B4000000},
};

template <typename Value>
struct Word {
  std::string_view text;
  Value value;
};

constexpr std::array kParities{
    Word<Parity>{"none", Parity::None},
    Word<Parity>{"even", Parity::Even},
    Word<Parity>{"odd", Parity::Odd},
};

constexpr std::array kFlows{
    Word<FlowControl>{"none", FlowControl::None},
    Word<FlowControl>{"soft", FlowControl::Soft},
    Word<FlowControl>{"hard", FlowControl::Hard},
    Word<FlowControl>{"dtrdsr", FlowControl::DtrDsr},
};

constexpr char kStartOutput = 0x11;  // XON
constexpr char kStopOutput = 0x13;   // XOFF

std::string Quoted(std::string_view text) { return text::InQuotes(text); }

// Takes digits only, up to the last character: "9600x" stops early, "+8" and " 8" do not start
// with a digit, and 4294967296 overflows 32 bits. Each of these gives nothing.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<speed_t> SpeedOf(std::uint32_t baud) {
  const auto* found = std::find_if(kRates.begin(), kRates.end(),
                                   [baud](const Rate& rate) { return rate.baud == baud; });
  if (found == kRates.end()) return std::nullopt;
  return found->speed;
}

// The match is exact, so "Even" gives nothing.
template <typename Value, std::size_t N>
std::optional<Value> WordValue(const std::array<Word<Value>, N>& words, std::string_view text) {
  for (const Word<Value>& word : words) {
    if (word.text == text) return word.value;
  }
  return std::nullopt;
}

// "none, even or odd".
template <typename Value, std::size_t N>
std::string Choices(const std::array<Word<Value>, N>& words) {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += words[i].text;
  }
  return text;
}

// Takes the settings of the part after '?', one name=value at a time.
class SettingsReader {
 public:
  explicit SettingsReader(SerialLine& line) : line_(line) {}

  // Empty when taken; else why not.
  std::string Take(std::string_view setting) {
    // Only the first '=' splits, so "bits=8=8" has the value "8=8" and is refused.
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) return "setting " + Quoted(setting) + " has no value";
    const std::string_view name = setting.substr(0, equals);
    const std::string_view value = setting.substr(equals + 1);
    if (name == "baud") return Baud(value);
    if (name == "bits") return Bits(value);
    if (name == "parity") return Once(line_.parity, name, value, WordValue(kParities, value), Choices(kParities));
    if (name == "flow") return Once(line_.flow, name, value, WordValue(kFlows, value), Choices(kFlows));
    return "unknown setting " + Quoted(name) + " (baud, bits, parity, flow)";
  }

 private:
  std::string Baud(std::string_view value) {
    std::optional<std::uint32_t> baud = Number(value);
    // A readable number with no termios constant, such as 9601, is dropped here and so refused by
    // Once. Whatever is stored in baud is therefore in kRates.
    if (baud && !SpeedOf(*baud)) baud.reset();
    return Once(line_.baud, "baud", value, baud, "a standard rate such as 9600");
  }

  std::string Bits(std::string_view value) {
    const std::optional<std::uint32_t> bits = Number(value);
    const std::optional<int> taken =
        bits && (*bits == 7 || *bits == 8) ? std::optional<int>(static_cast<int>(*bits)) : std::nullopt;
    return Once(line_.bits, "bits", value, taken, "7 or 8");
  }

  template <typename Value>
  static std::string Once(std::optional<Value>& target, std::string_view name, std::string_view text,
                          std::optional<Value> value, std::string_view choices) {
    // Asked before the value is looked at: "bits=8+bits=9" is reported as given twice, not as a
    // wrong number.
    if (target) return std::string(name) + " is given twice";
    if (!value) return std::string(name) + " " + Quoted(text) + " is not " + std::string(choices);
    target = value;
    return {};
  }

  SerialLine& line_;
};

SerialLineRefusal Refuse(std::string reason) { return {std::move(reason)}; }

}  // namespace

std::optional<std::variant<SerialLine, SerialLineRefusal>> ParseSerialLine(std::string_view name) {
  // Nothing, unlike a refusal, tells the caller that the name may be of another kind.
  if (!name.starts_with(kSerialScheme)) return std::nullopt;
  name.remove_prefix(kSerialScheme.size());
  const std::size_t question = name.find('?');
  SerialLine line{.path = std::string(name.substr(0, question))};
  if (!line.path.starts_with('/')) {
    return Refuse("the serial line " + Quoted(line.path) + " is not an absolute path");
  }
  if (question == std::string_view::npos) return line;
  std::string_view settings = name.substr(question + 1);
  SettingsReader reader(line);
  // Take runs once, and once more after each '+'. So "serial:/dev/ttyS0?" and a '+' at the end
  // both bring an empty setting, which is refused for having no value.
  for (;;) {
    const std::size_t plus = settings.find('+');
    const std::string why = reader.Take(settings.substr(0, plus));
    if (!why.empty()) return Refuse(why);
    if (plus == std::string_view::npos) return line;
    settings.remove_prefix(plus + 1);
  }
}

termios WithSerialSettings(termios settings, const SerialLine& line) {
  if (line.baud) {
    // The dereference needs baud to be a rate of kRates, which ParseSerialLine has made sure of.
    const speed_t speed = *SpeedOf(*line.baud);
    cfsetospeed(&settings, speed);
    cfsetispeed(&settings, speed);
  }
  if (line.bits) {
    // CS7 and CS8 are values of one field of several bits, so the field is cleared first: CS7 put
    // on top of CS8 would leave CS8.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    settings.c_cflag |= *line.bits == 7 ? CS7 : CS8;
  }
  if (line.parity) {
    // Both bits go first, so None ends here with parity off. Even is PARENB alone, Odd is PARENB
    // with PARODD.
    settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (*line.parity != Parity::None) settings.c_cflag |= PARENB;
    if (*line.parity == Parity::Odd) settings.c_cflag |= PARODD;
  }
  if (line.flow) {
    // Our own input is never read, so asking the printer to pause (IXOFF)
    // would only stop it once its answers filled the buffer; IXANY would let
    // a stray status byte resume what XOFF paused.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // None and DtrDsr match neither test from here on, so they leave with both XON/XOFF and
    // RTS/CTS off.
    if (*line.flow == FlowControl::Soft) {
      settings.c_iflag |= IXON;
      settings.c_cflag |= CREAD;  // XOFF must be received to be obeyed
      // IXON obeys whatever characters stand in c_cc, and the line may have been set to others.
      settings.c_cc[VSTART] = kStartOutput;
      settings.c_cc[VSTOP] = kStopOutput;
    }
    if (*line.flow == FlowControl::Hard) settings.c_cflag |= CRTSCTS;
  }
  return settings;
}

}  // namespace labels::devices
