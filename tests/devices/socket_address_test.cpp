/*
 * Runs socket printer names through ReadSocketAddress and checks both halves of the reading. A
 * wrong name gives no server and a message about the part at fault; a right one gives host and
 * port with an empty problem. Only text is read, so no host has to exist.
 */
#include "devices/socket_address.h"

#include <gtest/gtest.h>

namespace labels::devices {
namespace {

TEST(SocketAddress, AWrongNameSaysWhichPartIsWrong) {
  // Unbracketed IPv6 is recognized by its colons, and the message shows the user's address in
  // brackets, ready to copy. Text with control characters is quoted in the shell's $'...' form, so
  // an escape such as \x1b appears as \033 and does not reach the terminal.
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"socket://", "no host: socket://HOST[:PORT]"},
      {"socket://:9100", "no host: socket://HOST[:PORT]"},
      {"socket://host:", "no port after the ':': socket://HOST[:PORT]"},
      {"socket://host:0", "port 0 is not 1–65535"},
      {"socket://127.0.0.1:99999", "port 99999 is not 1–65535"},
      {"socket://host:abc", "port abc is not 1–65535"},
      {"socket://host:91x", "port 91x is not 1–65535"},
      {"socket://host:-1", "port -1 is not 1–65535"},
      {"socket://host:\x1b[2J", "port $'\\033[2J' is not 1–65535"},
      {"socket://::1", "IPv6 addresses go in brackets: socket://[::1]"},
      {"socket://2001:db8::7", "IPv6 addresses go in brackets: socket://[2001:db8::7]"},
      {"socket://[::1", "no ']' after the IPv6 address: socket://[ADDRESS]:PORT"},
      {"socket://[::1]x", "x after the host: socket://HOST[:PORT]"},
      {"socket://[]:9100", "no host: socket://HOST[:PORT]"},
      {"socket://host:9100/queue", "a print server takes no path: socket://HOST[:PORT]"},
      {"socket://host/queue", "a print server takes no path: socket://HOST[:PORT]"},
      {"socket://a b", "a b is not a host name or address"},
      {"socket://a\x1b]2;x\a", "$'a\\033]2;x\\a' is not a host name or address"},
  };
  for (const auto& c : cases) {
    const SocketAddressReading reading = ReadSocketAddress(c.name);
    EXPECT_EQ(reading.server, std::nullopt) << c.name;
    EXPECT_EQ(reading.problem, c.problem) << c.name;
  }
}

TEST(SocketAddress, ARightNameGivesTheServer) {
  // Without a port the server gets 9100. The brackets around an IPv6 address are not part of the
  // host, a single trailing slash is allowed, and 65535 is the highest port.
  const struct {
    const char* name;
    PrintServer server;
  } cases[] = {
      {"socket://printserver", {"printserver", 9100}},
      {"socket://printserver:9101/", {"printserver", 9101}},
      {"socket://192.0.2.7:515", {"192.0.2.7", 515}},
      {"socket://[2001:db8::7]", {"2001:db8::7", 9100}},
      {"socket://[::1]:65535", {"::1", 65535}},
  };
  for (const auto& c : cases) {
    const SocketAddressReading reading = ReadSocketAddress(c.name);
    EXPECT_EQ(reading.server, c.server) << c.name;
    EXPECT_EQ(reading.problem, "") << c.name;
  }
}

}  // namespace
}  // namespace labels::devices
