#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace labels::devices {

struct PrintServer {
  static constexpr std::uint16_t kRawPort = 9100;
  std::string host;  // a name or an address, without the brackets of IPv6
  std::uint16_t port = kRawPort;
  friend bool operator==(const PrintServer&, const PrintServer&) = default;
};

inline constexpr std::string_view kSocketScheme = "socket://";

// A socket:// printer name read: the server, or what part of the name is
// wrong, in words for the user ("port 99999 is not 1–65535").
struct SocketAddressReading {
  std::optional<PrintServer> server;
  std::string problem;
};

// "socket://HOST[:PORT]", HOST a name, an IPv4 address or an IPv6 address
// in brackets, and a '/' at the end allowed.
SocketAddressReading ReadSocketAddress(std::string_view name);

}  // namespace labels::devices
