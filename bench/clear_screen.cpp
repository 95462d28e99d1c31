// The start-up floor: a program that only clears the terminal and waits
// to be ended.

#include <unistd.h>

int main() {
  constexpr char kClear[] = "\x1b[H\x1b[2J";
  if (write(STDOUT_FILENO, kClear, sizeof kClear - 1) < 0) return 1;
  pause();
  return 0;
}
