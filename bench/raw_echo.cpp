// The latency floor: a program that takes its terminal raw and writes back
// each byte it reads, at once.
//
//   bench_raw_echo           (on a terminal; ends on a signal)

#include <termios.h>
#include <unistd.h>

int main() {
  termios raw{};
  if (tcgetattr(STDIN_FILENO, &raw) != 0) return 1;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) == 1) {
    if (write(STDOUT_FILENO, &byte, 1) != 1) return 1;
  }
  return 0;
}
