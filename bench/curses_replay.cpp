// The comparison for the screen trace: a curses program that makes the
// same screens, one refresh per step, in a pseudo-terminal. Prints the
// bytes curses wrote to the terminal for each step, and whether libvterm,
// fed those bytes, then shows the step's cells and cursor.
//
//   bench_curses_replay FRAMES_FILE > curses.tsv
//
// The child marks the end of each refresh with an APC string that curses
// never sends; the parent splits what it reads there. A first refresh of
// the empty screen gives curses' start-up strings, counted apart (the row
// "start-up") but for its clear of the screen, which counts with the first
// screen as ours does. The insert cursor is curses' normal cursor: its
// "very visible" one costs bytes that only say the same.

#include <curses.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "support/vterm_terminal.h"

namespace {

constexpr std::string_view kMarker = "\x1b_bench-step\x1b\\";
// Followed by the length of curses' clear string and the end of the APC.
constexpr std::string_view kStartMarker = "\x1b_bench-start ";
constexpr std::string_view kApcEnd = "\x1b\\";
constexpr std::uint8_t kNormalAttribute = 0x07;

struct Frame {
  int rows = 0;
  int columns = 0;
  int cursor_row = 1;
  int cursor_column = 1;
  int shape = 0;  // 0 hidden, 1 overwrite, 2 insert
  std::vector<std::uint8_t> characters;
  std::vector<std::uint8_t> attributes;
};

std::uint8_t HexByte(std::string_view hex) {
  return static_cast<std::uint8_t>(std::stoi(std::string(hex), nullptr, 16));
}

void ReadRow(const std::string& line, Frame& frame) {
  for (std::size_t at = 0; at + 4 <= line.size(); at += 4) {
    frame.characters.push_back(HexByte(std::string_view(line).substr(at, 2)));
    frame.attributes.push_back(HexByte(std::string_view(line).substr(at + 2, 2)));
  }
}

std::vector<Frame> ReadFrames(const char* path) {
  std::ifstream in(path);
  std::vector<Frame> frames;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream header(line);
    std::string word;
    std::size_t index = 0;
    Frame frame;
    header >> word >> index >> frame.rows >> frame.columns >> frame.cursor_row >>
        frame.cursor_column >> frame.shape;
    for (int row = 0; row < frame.rows && std::getline(in, line); ++row) ReadRow(line, frame);
    frames.push_back(std::move(frame));
  }
  return frames;
}

wchar_t WideGlyph(std::uint8_t byte) {
  const std::string_view utf8 = labels::text::Cp437GlyphUtf8(byte);
  std::mbstate_t state{};
  wchar_t wide = L'?';
  if (std::mbrtowc(&wide, utf8.data(), utf8.size(), &state) > utf8.size()) return L'?';
  return wide;
}

// PC colour numbers (blue = 1, red = 4) to curses' (red = 1, blue = 4).
short CursesColour(int pc_colour) {
  constexpr short kColours[] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kColours[pc_colour & 7];
}

// White on black is the terminal's own colours, as our renderer has it.
short PairFor(std::uint8_t attribute) {
  static std::map<int, short> pairs;
  const int foreground = attribute & 7;
  const int background = (attribute >> 4) & 7;
  if (foreground == 7 && background == 0) return 0;
  const int key = foreground | background << 3;
  auto found = pairs.find(key);
  if (found != pairs.end()) return found->second;
  const short pair = static_cast<short>(pairs.size() + 1);
  init_pair(pair, foreground == 7 ? -1 : CursesColour(foreground),
            background == 0 ? -1 : CursesColour(background));
  pairs[key] = pair;
  return pair;
}

cchar_t CursesCell(std::uint8_t character, std::uint8_t attribute) {
  attr_t attrs = A_NORMAL;
  if (attribute & 0x08) attrs |= A_BOLD;
  if (attribute & 0x80) attrs |= A_BLINK;
  const wchar_t text[2] = {WideGlyph(character), L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, attrs, attribute == kNormalAttribute ? 0 : PairFor(attribute), nullptr);
  return cell;
}

void DrawChanges(const Frame& before, const Frame& now) {
  for (int row = 0; row < now.rows; ++row) {
    for (int column = 0; column < now.columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * now.columns + column;
      if (before.characters[i] == now.characters[i] && before.attributes[i] == now.attributes[i]) continue;
      const cchar_t cell = CursesCell(now.characters[i], now.attributes[i]);
      // The last cell of the screen cannot advance the cursor: curses says
      // ERR but has stored the cell.
      mvadd_wch(row, column, &cell);
    }
  }
}

void Replay(const std::vector<Frame>& frames) {
  initscr();
  raw();
  noecho();
  nonl();
  idlok(stdscr, TRUE);  // let curses scroll when it sees the rows move
  start_color();
  use_default_colors();
  Frame shown = frames.front();
  shown.characters.assign(shown.characters.size(), ' ');
  shown.attributes.assign(shown.attributes.size(), kNormalAttribute);
  refresh();
  const char* clear = tigetstr("clear");
  const bool has_clear = clear != nullptr && clear != reinterpret_cast<char*>(-1);
  const std::string start = std::string(kStartMarker) +
                            std::to_string(has_clear ? std::string_view(clear).size() : 0) +
                            std::string(kApcEnd);
  if (write(STDOUT_FILENO, start.data(), start.size()) < 0) _exit(1);
  for (const Frame& frame : frames) {
    DrawChanges(shown, frame);
    move(frame.cursor_row - 1, frame.cursor_column - 1);
    curs_set(frame.shape == 0 ? 0 : 1);
    refresh();
    if (write(STDOUT_FILENO, kMarker.data(), kMarker.size()) < 0) _exit(1);
    shown = frame;
  }
  endwin();
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return all;  // EIO: the child has closed the terminal
    }
  }
}

bool ShowsFrame(const labels::testing::VtermTerminal& terminal, const Frame& frame) {
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const VTermScreenCell cell = terminal.CellAt(row, column);
      const std::uint32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      const std::size_t i = static_cast<std::size_t>(row) * frame.columns + column;
      if (shown != static_cast<std::uint32_t>(WideGlyph(frame.characters[i]))) return false;
    }
  }
  const VTermPos cursor = terminal.Cursor();
  return cursor.row == frame.cursor_row - 1 && cursor.col == frame.cursor_column - 1;
}

// Returns whether every step showed what it should. The clear of the
// screen in the start-up counts with the first step.
bool PrintSteps(const std::string& output, const std::vector<Frame>& frames) {
  labels::testing::VtermTerminal terminal(frames.front().rows, frames.front().columns);
  const std::size_t start_end = output.find(kStartMarker);
  const std::size_t apc_end = output.find(kApcEnd, start_end + 1);
  if (start_end == std::string::npos || apc_end == std::string::npos) return false;
  const std::size_t clear_bytes =
      std::stoul(output.substr(start_end + kStartMarker.size(), apc_end - start_end - kStartMarker.size()));
  terminal.Write(std::string_view(output).substr(0, start_end));
  std::cout << "step\tcurses\tsame\n";
  std::cout << "start-up\t" << start_end - clear_bytes << "\t1\n";
  bool all_same = true;
  std::size_t start = apc_end + kApcEnd.size();
  std::size_t carried = clear_bytes;
  for (std::size_t step = 0; step < frames.size(); ++step) {
    const std::size_t marker = output.find(kMarker, start);
    if (marker == std::string::npos) break;
    terminal.Write(std::string_view(output).substr(start, marker - start));
    const bool same = ShowsFrame(terminal, frames[step]);
    all_same = all_same && same;
    std::cout << step << '\t' << marker - start + carried << '\t' << same << '\n';
    carried = 0;
    start = marker + kMarker.size();
  }
  return all_same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_curses_replay FRAMES_FILE\n";
    return 2;
  }
  const std::vector<Frame> frames = ReadFrames(argv[1]);
  if (frames.empty()) {
    std::cerr << "no frames in " << argv[1] << '\n';
    return 1;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(frames.front().rows);
  size.ws_col = static_cast<unsigned short>(frames.front().columns);
  std::setlocale(LC_ALL, "C.UTF-8");
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return 1;
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    Replay(frames);
    _exit(0);
  }
  const std::string output = ReadAll(master);
  int status = 0;
  waitpid(child, &status, 0);
  const bool same = PrintSteps(output, frames);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && same ? 0 : 1;
}
