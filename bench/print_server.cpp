// A raw print server on loopback for the socket printer's figures: takes
// one connection after another and keeps what the last one sent.
//
//   bench_print_server PORT_FILE OUTPUT
//
// Writes its port to PORT_FILE once it listens; runs until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int Listen() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 1) != 0) {
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Until the program shuts its side; then this side closes, as a print
// server does once it has every byte.
void Receive(int connection, const std::string& output) {
  std::string bytes;
  char buffer[1 << 16];
  for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(connection);
  std::ofstream(output, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_print_server PORT_FILE OUTPUT\n", stderr);
    return 2;
  }
  const int listener = Listen();
  if (listener < 0) return 1;
  const std::string port_file = argv[1];
  std::ofstream(port_file + ".new") << PortOf(listener) << "\n";
  std::rename((port_file + ".new").c_str(), port_file.c_str());
  for (;;) {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection >= 0) Receive(connection, argv[2]);
  }
}
