// The latency benchmark's reference: a line editor written the usual way
// with curses, one refresh per key. "Line 1: " and a line of at most 255
// characters: printable keys go in at the cursor, Left and Right move it,
// Backspace takes out the character before it, Esc erases the line, Ins
// does nothing (the editor always inserts).
//
//   bench_curses_editor      (on a terminal; ends on a signal)

#include <curses.h>

#include <clocale>
#include <string>

namespace {

constexpr std::size_t kLongestLine = 255;
constexpr int kEsc = 27;
constexpr int kDelete = 127;
constexpr const char* kPrompt = "Line 1: ";

void Show(const std::string& line, std::size_t cursor) {
  const int start = static_cast<int>(std::string(kPrompt).size());
  mvaddstr(0, 0, kPrompt);
  addstr(line.c_str());
  clrtobot();
  const int at = start + static_cast<int>(cursor);
  move(at / COLS, at % COLS);
  refresh();
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  std::string line;
  std::size_t cursor = 0;
  Show(line, cursor);
  for (;;) {
    const int key = getch();
    if (key == ERR) continue;
    if (key == KEY_LEFT) {
      if (cursor > 0) --cursor;
    } else if (key == KEY_RIGHT) {
      if (cursor < line.size()) ++cursor;
    } else if (key == KEY_BACKSPACE || key == kDelete || key == '\b') {
      if (cursor > 0) line.erase(--cursor, 1);
    } else if (key == kEsc) {
      line.clear();
      cursor = 0;
    } else if (key >= ' ' && key < kDelete && line.size() < kLongestLine) {
      line.insert(cursor++, 1, static_cast<char>(key));
    }
    Show(line, cursor);
  }
}
