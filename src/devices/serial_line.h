#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <termios.h>

namespace labels::devices {

inline constexpr std::string_view kSerialScheme = "serial:";

enum class Parity { None, Even, Odd };

enum class FlowControl {
  None,
  Soft,    // XON/XOFF from the printer; any other byte does not resume
  Hard,    // RTS/CTS
  DtrDsr,  // the printer's DTR on our DSR, asked before each byte
};

// A printer on a serial line: "serial:PATH?baud=9600+bits=8+parity=none+
// flow=soft", the URI form of CUPS' serial back end. Each setting is
// optional; what is not given stays as the line is set (stty).
struct SerialLine {
  std::string path;
  std::optional<std::uint32_t> baud{};
  std::optional<int> bits{};  // 7 or 8
  std::optional<Parity> parity{};
  std::optional<FlowControl> flow{};
  friend bool operator==(const SerialLine&, const SerialLine&) = default;
};

// Why a serial printer's name is refused, naming the part: "baud '9601'
// is not a standard rate".
struct SerialLineRefusal {
  std::string reason;
};

// Nothing when the name is not of the serial scheme at all.
std::optional<std::variant<SerialLine, SerialLineRefusal>> ParseSerialLine(std::string_view name);

// The line's settings with the given ones put in; nothing else changes.
termios WithSerialSettings(termios settings, const SerialLine& line);

}  // namespace labels::devices
