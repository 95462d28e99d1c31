// The batch floor: the printer stream appended to a file with one write
// per byte, and nothing else.
//
//   bench_write_bytes INPUT OUTPUT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_write_bytes INPUT OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int out = open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (out < 0) return 1;
  for (char byte : bytes) {
    if (write(out, &byte, 1) != 1) return 1;
  }
  return close(out) == 0 ? 0 : 1;
}
