#include "devices/socket_address.h"

#include <charconv>

#include "text/quoting.h"

namespace labels::devices {

namespace {

constexpr std::string_view kForm = "socket://HOST[:PORT]";

SocketAddressReading Problem(std::string problem) { return {std::nullopt, std::move(problem)}; }

// The digits after the colon.
SocketAddressReading ReadPort(std::string_view digits, PrintServer server) {
  if (digits.empty()) return Problem("no port after the ':': " + std::string(kForm));
  unsigned value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // 65536 fits in unsigned and is caught by the range, while a number too long for unsigned comes
  // back as an error. Past this test the cast to 16 bits loses nothing.
  if (error != std::errc{} || stop != end || value == 0 || value > 65535) {
    return Problem("port " + text::Visible(digits) + " is not 1–65535");
  }
  server.port = static_cast<std::uint16_t>(value);
  return {std::move(server), ""};
}

// What follows the host: nothing, or ":PORT".
SocketAddressReading ReadAfterHost(std::string_view host, std::string_view after) {
  if (host.empty()) return Problem("no host: " + std::string(kForm));
  if (host.find('/') != std::string_view::npos || after.find('/') != std::string_view::npos) {
    return Problem("a print server takes no path: " + std::string(kForm));
  }
  if (host.find_first_of("[] ") != std::string_view::npos) {
    return Problem(text::Visible(host) + " is not a host name or address");
  }
  PrintServer server{std::string(host), PrintServer::kRawPort};
  if (after.empty()) return {std::move(server), ""};
  if (!after.starts_with(':')) {
    return Problem(text::Visible(after) + " after the host: " + std::string(kForm));
  }
  return ReadPort(after.substr(1), std::move(server));
}

SocketAddressReading ReadBracketed(std::string_view rest) {
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) {
    return Problem("no ']' after the IPv6 address: socket://[ADDRESS]:PORT");
  }
  // For "[::1]:9100" close is 4: the host is "::1" and what follows is ":9100".
  return ReadAfterHost(rest.substr(1, close - 1), rest.substr(close + 1));
}

}  // namespace

SocketAddressReading ReadSocketAddress(std::string_view name) {
  if (!name.starts_with(kSocketScheme)) return Problem("not " + std::string(kForm));
  std::string_view rest = name.substr(kSocketScheme.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.starts_with('[')) return ReadBracketed(rest);
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos) {
    return Problem("IPv6 addresses go in brackets: socket://[" + text::Visible(rest) + "]");
  }
  if (colon == std::string_view::npos) return ReadAfterHost(rest, {});
  // The colon stays with the second part, so "host:" is reported as a missing port while "host"
  // takes the default one.
  return ReadAfterHost(rest.substr(0, colon), rest.substr(colon));
}

}  // namespace labels::devices
