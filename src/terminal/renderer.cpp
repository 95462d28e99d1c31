#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <variant>

#include "text/cp437.h"

// Every sequence the renderer sends, and why:
//   CSI ? 7 l      auto-wrap off while we own the terminal, so a glyph in the
//                  last column (last row included) never wraps or scrolls.
//   CSI ? 7 h      auto-wrap back on when we let go.
//   CSI H, CSI 2 J home and erase, to start a full redraw from blanks.
//   CSI r ; c H    cursor to row r, column c, when nothing cheaper gets there.
//   CSI n G        cursor to column n of the same row.
//   CR             cursor to column 1 of the same row; also safe after a
//                  glyph in the last column, where relative moves are not.
//   CSI n A/B/C/D  cursor up/down/right/left by n (n left out when 1); never
//                  across the bottom of the scroll region, where they stop.
//   CSI K          erase to the end of the row, for a tail that became blank.
//   CSI J          erase to the end of the screen, for rows that became blank.
//   CSI 1 ; b r    scroll region: the text area (rows 1 to b), so that it
//                  scrolls while the function-key row below stays. It also
//                  homes the cursor. Left in place from frame to frame, and
//                  put back by the release sequence (CSI r between ESC 7 and
//                  ESC 8, so that the cursor stays where we left it); plain
//                  CSI r also stands for CSI H to start a full redraw when
//                  the region is not known.
//   CSI n M        delete n lines at row 1 inside the region: the text area
//                  scrolled up by n costs the new lines, not the whole area.
//   LF             the same by one line from the region's bottom row, in
//                  column 1, where a terminal that adds a CR to it changes
//                  nothing. Scroll-up (CSI n S) is not used: the Linux
//                  console lacks it.
//   CSI n L        with no region set, the other way: delete n lines at row
//                  1, then insert n above the rows below the text area,
//                  which puts them back in place.
//   CSI n @, CSI n P  insert/delete n blank cells at the cursor, the rest of
//                  the row moving right/left: a character typed into or taken
//                  out of a long reply then costs a few bytes, not the tail.
//                  Only inside the scroll region, where every terminal does.
//   CSI 0 ; ... m  rendition of a PC attribute (bold = bright, blink, the
//                  eight colours); plain CSI m for the normal attribute 0x07,
//                  also in the take sequence, so that a renderer starts
//                  knowing the rendition.
//   CSI ? 25 l/h   hide/show the cursor.
//   CSI 4 SP q     steady underline cursor (overwrite), CSI 2 SP q steady
//                  block (insert), CSI 0 SP q the terminal's own; the Linux
//                  console ignores these and takes CSI ? 2 c (underline),
//                  CSI ? 4 c (lower half), CSI ? 0 c (its default) instead,
//                  which other terminals ignore. Both forms are sent when the
//                  terminal's type is not known, and when letting go.
// Cell bytes go out only as glyphs: code page 437's in the terminal's
// character set, '?' for what it lacks. No alternate screen: what we drew
// stays.

namespace labels::terminal {
namespace {

static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>,
              "rows are compared as bytes");

constexpr std::string_view kCsi = "\x1b[";
// Shifts tried for a row, and the cells a shift must save to be worth its
// sequence.
constexpr int kLongestShift = 16;
constexpr int kCellsWorthAShift = 6;
constexpr int kCellsWorthAnErase = 4;
// Fewer rows to change than this and another start (erase all, the text
// area scrolled) is never tried: it cannot pay off.
constexpr int kRowsWorthAnotherStart = 2;
// A line feed a row: past this many, deleting the lines is shorter.
constexpr int kLongestLineFeedScroll = 4;
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kOverwriteShape = "\x1b[4 q";
constexpr std::string_view kInsertShape = "\x1b[2 q";
constexpr std::string_view kLinuxOverwriteShape = "\x1b[?2c";
constexpr std::string_view kLinuxInsertShape = "\x1b[?4c";
constexpr std::string_view kOverwriteShapes = "\x1b[4 q\x1b[?2c";
constexpr std::string_view kInsertShapes = "\x1b[2 q\x1b[?4c";
constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";
constexpr std::string_view kNoRegionAndErase = "\x1b[r\x1b[2J";

std::string Csi(int count, char final) {
  std::string sequence(kCsi);
  if (count != 1) sequence += std::to_string(count);
  sequence += final;
  return sequence;
}

std::string CursorPosition(int row, int column) {
  std::string sequence(kCsi);
  if (row != 0 || column != 0) sequence += std::to_string(row + 1);
  if (column != 0) sequence += ';' + std::to_string(column + 1);
  sequence += 'H';
  return sequence;
}

std::string VerticalMove(int rows) {
  if (rows == 0) return {};
  return rows > 0 ? Csi(rows, 'B') : Csi(-rows, 'A');
}

std::string ColumnOfSameRow(int column) {
  return column == 0 ? std::string("\r") : Csi(column + 1, 'G');
}

// Rows 1 to bottom + 1; the whole window when bottom is its last row.
std::string ScrollRegion(int bottom, int rows) {
  if (bottom + 1 == rows) return std::string(kCsi) + 'r';
  return std::string(kCsi) + "1;" + std::to_string(bottom + 1) + 'r';
}

// PC colour numbers (blue = 1, red = 4) in SGR order (red = 1, blue = 4).
int SgrColour(int pc_colour) {
  constexpr std::array<int, 8> kSgr = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSgr[pc_colour & 7];
}

// Starts from SGR 0 so that nothing of the previous rendition survives.
std::string Rendition(std::uint8_t attribute) {
  if (attribute == kNormalAttribute) return std::string(kCsi) + 'm';
  std::string sequence(kCsi);
  sequence += '0';
  if (attribute & 0x08) sequence += ";1";
  if (attribute & 0x80) sequence += ";5";
  const int foreground = attribute & 7;
  const int background = (attribute >> 4) & 7;
  if (foreground != 7) sequence += ";3" + std::to_string(SgrColour(foreground));
  if (background != 0) sequence += ";4" + std::to_string(SgrColour(background));
  sequence += 'm';
  return sequence;
}

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

bool SameCells(std::span<const Cell> a, std::span<const Cell> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

// Four cells a step: every frame asks it of every row.
bool Blank(std::span<const Cell> cells) {
  static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);
  constexpr Cell kBlank{};
  std::uint16_t pair = 0;
  std::memcpy(&pair, &kBlank, sizeof pair);
  const std::uint64_t four = pair * 0x0001000100010001ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(cells.data());
  const std::size_t size = cells.size_bytes();
  std::size_t at = 0;
  for (; at + sizeof four <= size; at += sizeof four) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    if (word != four) return false;
  }
  return std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(at / sizeof(Cell)), cells.end(),
                     [](const Cell& cell) { return cell == Cell{}; });
}

// A row's fingerprint, to match rows that moved: eight bytes a step.
std::uint64_t RowHash(std::span<const Cell> cells) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(cells.data());
  const std::size_t size = cells.size_bytes();
  std::uint64_t hash = size;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  for (; at < size; ++at) hash = (hash ^ bytes[at]) * kMultiplier;
  return hash;
}

}  // namespace

ShapeDialect ShapeDialectOf(const char* term) {
  if (term == nullptr || *term == '\0') return ShapeDialect::Any;
  return std::string_view(term).starts_with("linux") ? ShapeDialect::LinuxConsole : ShapeDialect::Decscusr;
}

Renderer::Renderer(const text::TerminalCharset& charset, ShapeDialect shapes, std::optional<WindowSize> window)
    : charset_(charset), shapes_(shapes), window_(window) {
  shown_.attribute = kNormalAttribute;
}

std::string_view Renderer::TakeSequence() { return "\x1b[?7l\x1b[m"; }

std::string_view Renderer::ReleaseSequence() {
  return "\x1b" "7\x1b[r\x1b" "8\x1b[?7h\x1b[m\x1b[?25h\x1b[0 q\x1b[?0c";
}

void Renderer::SetWindow(WindowSize window) {
  window_ = window;
  Invalidate();
}

void Renderer::Invalidate() {
  shadow_valid_ = false;
  shown_.cursor = {};
  shown_.attribute.reset();
  shown_.region_bottom.reset();
  shown_.cursor_visible.reset();
  shown_.shape.reset();
}

std::string Renderer::Render(const ScreenView& view) {
  assert(view.cells.size() >= static_cast<std::size_t>(view.rows) * view.columns);
  TakeView(view);
  if (!shadow_valid_) return Draw(view, EraseScreen{});
  if (RowsDiffering() < kRowsWorthAnotherStart) return Draw(view, std::monostate{});
  FindRowFacts();
  std::vector<Start> others;
  if (const std::optional<int> count = BestScrollCount()) {
    for (const ScrollWay way : {ScrollWay::Region, ScrollWay::LineFeeds, ScrollWay::DeleteAndInsert}) {
      if (CanScroll(way, *count)) others.emplace_back(TextScroll{.count = *count, .way = way});
    }
  }
  if (const std::optional<EraseBelow> erase = BlankBelow()) others.emplace_back(*erase);
  before_ = shown_;
  std::string best = Draw(view, std::monostate{});
  if (ErasingMayWin(best.size())) others.emplace_back(EraseScreen{});
  if (others.empty()) return best;
  // Each other way of starting is drawn in full from the same state; the
  // shortest wins and its state is kept.
  best_ = shown_;
  for (const Start& start : others) {
    shown_ = before_;
    std::string bytes = Draw(view, start);
    if (bytes.size() < best.size()) {
      best = std::move(bytes);
      best_ = shown_;
    }
  }
  shown_ = best_;
  return best;
}

// The view clipped and padded to the window; a window of another size
// than the last one leaves nothing of the shadow valid.
void Renderer::TakeView(const ScreenView& view) {
  const WindowSize window = window_.value_or(WindowSize{.rows = view.rows, .columns = view.columns});
  const int window_rows = std::min(window.rows, WindowSize::kMostRows);
  if (window_rows != rows_ || window.columns != columns_) {
    rows_ = window_rows;
    columns_ = window.columns;
    shadow_valid_ = false;
  }
  text_rows_ = std::clamp(view.rows - 1, 0, rows_);
  const std::size_t cells = static_cast<std::size_t>(rows_) * columns_;
  if (view.rows == rows_ && view.columns == columns_) {
    wanted_.assign(view.cells.begin(), view.cells.begin() + static_cast<std::ptrdiff_t>(cells));
    return;
  }
  wanted_.assign(cells, Cell{});
  const int rows = std::min(view.rows, rows_);
  const int columns = std::min(view.columns, columns_);
  for (int row = 0; row < rows; ++row) {
    const auto from = view.cells.begin() + static_cast<std::ptrdiff_t>(row) * view.columns;
    std::copy(from, from + columns, wanted_.begin() + static_cast<std::ptrdiff_t>(row) * columns_);
  }
}

void Renderer::FindRowFacts() {
  for (int row = 0; row < rows_; ++row) {
    RowFacts& facts = row_facts_[static_cast<std::size_t>(row)];
    facts.shown = RowShown(row);
    facts.blank = Blank(WantedRow(row));
  }
}

int Renderer::RowsDiffering() const {
  int differing = 0;
  for (int row = 0; row < rows_ && differing < kRowsWorthAnotherStart; ++row) {
    if (!RowShown(row)) ++differing;
  }
  return differing;
}

std::string Renderer::Draw(const ScreenView& view, const Start& start) {
  std::string out;
  const CursorShape wanted = WantedCursor(view);
  HideCursorIfWanted(wanted, out);
  if (std::holds_alternative<EraseScreen>(start)) StartFullRedraw(out);
  if (const auto* erase = std::get_if<EraseBelow>(&start)) StartErasingBelow(*erase, out);
  if (const auto* scroll = std::get_if<TextScroll>(&start)) ScrollTextArea(*scroll, out);
  for (int row = 0; row < rows_; ++row) {
    if (RowShown(row)) continue;
    int erase_from = ErasableTail(row);
    if (ShiftRowIfCheaper(row, erase_from, out)) erase_from = ErasableTail(row);
    DrawChangedCells(row, erase_from, out);
  }
  PlaceCursor(view, out);
  ShowCursorIfWanted(wanted, out);
  return out;
}

std::span<const Cell> Renderer::WantedRow(int row) const {
  return std::span(wanted_).subspan(static_cast<std::size_t>(row) * columns_, columns_);
}

std::span<Cell> Renderer::ShadowRow(int row) {
  return std::span(shown_.shadow).subspan(static_cast<std::size_t>(row) * columns_, columns_);
}

std::span<const Cell> Renderer::ShownRow(int row) const {
  return std::span(shown_.shadow).subspan(static_cast<std::size_t>(row) * columns_, columns_);
}

bool Renderer::RowShown(int row) const { return SameCells(WantedRow(row), ShownRow(row)); }

// The scroll of the text area that puts the most rows right, counted in
// rows won less rows lost; none unless it wins one. Whether it also wins
// bytes is for the caller to find out.
std::optional<int> Renderer::BestScrollCount() const {
  const int rows = text_rows_;
  if (rows < 2) return std::nullopt;
  std::array<std::uint64_t, WindowSize::kMostRows> now{}, shown{};
  std::array<int, WindowSize::kMostRows> right{}, blank{};
  for (int row = 0; row < rows; ++row) {
    const RowFacts& facts = row_facts_[static_cast<std::size_t>(row)];
    now[row] = RowHash(WantedRow(row));
    shown[row] = facts.shown ? now[row] : RowHash(ShownRow(row));
    right[row] = facts.shown ? 1 : 0;
    blank[row] = facts.blank ? 1 : 0;
  }
  std::optional<int> best;
  int best_gain = 0;
  for (int count = 1; count < rows; ++count) {
    int gain = 0;
    for (int row = 0; row + count < rows; ++row) gain += (now[row] == shown[row + count] ? 1 : 0) - right[row];
    for (int row = rows - count; row < rows; ++row) gain += blank[row] - right[row];
    if (gain > best_gain) {
      best_gain = gain;
      best = count;
    }
  }
  return best;
}

// Erasing costs its sequence and then at least a byte for every cell that
// is not blank.
bool Renderer::ErasingMayWin(std::size_t best) const {
  std::size_t least = kHomeAndErase.size();
  for (const Cell& cell : wanted_) {
    if (cell != Cell{} && ++least >= best) return false;
  }
  return least < best;
}

// The first cell of the blank end of the view, when the terminal shows
// enough there to be worth an erase.
std::optional<Renderer::EraseBelow> Renderer::BlankBelow() const {
  int row = rows_;
  while (row > 0 && row_facts_[static_cast<std::size_t>(row - 1)].blank) --row;
  std::size_t first = static_cast<std::size_t>(row) * columns_;
  while (first > 0 && wanted_[first - 1] == Cell{}) --first;
  if (ShownCellsFrom(first) < kCellsWorthAnErase) return std::nullopt;
  return EraseBelow{.row = static_cast<int>(first) / columns_, .column = static_cast<int>(first) % columns_};
}

// The cells from the one given on that the terminal shows as anything but
// blank, counted up to kCellsWorthAnErase. Past it the view is blank, so
// only the rows the terminal does not show as wanted have any.
int Renderer::ShownCellsFrom(std::size_t first) const {
  int shown = 0;
  for (std::size_t at = first; at < shown_.shadow.size() && shown < kCellsWorthAnErase;) {
    const std::size_t row = at / columns_;
    const std::size_t row_end = (row + 1) * columns_;
    if (!row_facts_[row].shown) {
      const auto rest = std::span(shown_.shadow).subspan(at, row_end - at);
      shown += static_cast<int>(std::count_if(rest.begin(), rest.end(), [](const Cell& cell) { return cell != Cell{}; }));
    }
    at = row_end;
  }
  return shown;
}

void Renderer::StartErasingBelow(const EraseBelow& erase, std::string& out) {
  MoveCursor(erase.row, erase.column, out);
  SetAttribute(kNormalAttribute, out);  // the blanks take the rendition in force
  out += kCsi;
  out += 'J';
  std::fill(shown_.shadow.begin() + static_cast<std::ptrdiff_t>(erase.row) * columns_ + erase.column, shown_.shadow.end(),
            Cell{});
}

bool Renderer::CanScroll(ScrollWay way, int count) const {
  const bool region_below = text_rows_ < rows_;
  switch (way) {
    case ScrollWay::Region: return true;
    // At the bottom of the whole window a line feed would push a row into
    // the terminal's history.
    case ScrollWay::LineFeeds: return region_below && count <= kLongestLineFeedScroll;
    case ScrollWay::DeleteAndInsert: return region_below && shown_.region_bottom == rows_ - 1;
  }
  return false;
}

// Rows 0 to text_rows_ - 1 move up by count, blanks coming in at the
// bottom of the text area; the rows below it stay where they are.
void Renderer::ScrollTextArea(const TextScroll& scroll, std::string& out) {
  SetAttribute(kNormalAttribute, out);  // the new lines take the rendition in force
  const int bottom = text_rows_ - 1;
  const int count = scroll.count;
  switch (scroll.way) {
    case ScrollWay::Region:
      SetRegion(bottom, out);
      MoveCursor(0, 0, out);
      out += Csi(count, 'M');
      break;
    case ScrollWay::LineFeeds:
      SetRegion(bottom, out);
      MoveCursor(bottom, 0, out);
      out.append(static_cast<std::size_t>(count), '\n');
      break;
    case ScrollWay::DeleteAndInsert:
      MoveCursor(0, 0, out);
      out += Csi(count, 'M');
      MoveCursor(bottom - count + 1, 0, out);
      out += Csi(count, 'L');
      break;
  }
  const auto row_start = [this](int row) { return shown_.shadow.begin() + static_cast<std::ptrdiff_t>(row) * columns_; };
  std::copy(row_start(count), row_start(bottom + 1), row_start(0));
  std::fill(row_start(bottom - count + 1), row_start(bottom + 1), Cell{});
}

void Renderer::SetRegion(int bottom, std::string& out) {
  if (shown_.region_bottom == bottom) return;
  out += ScrollRegion(bottom, rows_);
  shown_.region_bottom = bottom;
  shown_.cursor = {.known = true, .row = 0, .column = 0, .pending_wrap = false};
}

// Erasing and then drawing only what is not blank is never longer than
// drawing every cell.
void Renderer::StartFullRedraw(std::string& out) {
  SetAttribute(kNormalAttribute, out);
  if (shown_.region_bottom == rows_ - 1) {
    out += kHomeAndErase;
  } else {
    out += kNoRegionAndErase;
    shown_.region_bottom = rows_ - 1;
  }
  shown_.shadow.assign(static_cast<std::size_t>(rows_) * columns_, Cell{});
  shown_.cursor = {.known = true, .row = 0, .column = 0, .pending_wrap = false};
  shadow_valid_ = true;
}

// Positive shifts move the row's tail right (cells inserted at the column),
// negative ones left (cells deleted there, blanks coming in at the end).
// Shifts are tried nearest first, and no further once one leaves no more
// cells to draw than its own length. Some terminals shift no cells outside
// the scroll region.
bool Renderer::ShiftRowIfCheaper(int row, int end, std::string& out) {
  if (!shown_.region_bottom || row > *shown_.region_bottom) return false;
  const std::span<const Cell> now = WantedRow(row);
  const std::span<Cell> shown = ShadowRow(row);
  int column = 0;
  while (column < columns_ && shown[column] == now[column]) ++column;
  // A tail that is erased anyway (from end) costs nothing to compare.
  if (column >= end - 1) return false;
  const int unshifted = CellsDifferingAfterShift(shown, now, column, end, 0);
  if (unshifted < kCellsWorthAShift) return false;
  int best_shift = 0;
  int best = unshifted;
  for (int shift = 1; shift <= std::min(kLongestShift, end - column - 1) && best > shift - 1; ++shift) {
    for (const int signed_shift : {shift, -shift}) {
      if (!FirstMovedCellFits(shown, now, column, signed_shift)) continue;
      const int differing = CellsDifferingAfterShift(shown, now, column, end, signed_shift);
      if (differing < best) {
        best = differing;
        best_shift = signed_shift;
      }
    }
  }
  if (unshifted - best < kCellsWorthAShift) return false;
  MoveCursor(row, column, out);
  SetAttribute(kNormalAttribute, out);  // the blanks take the rendition in force
  out += best_shift > 0 ? Csi(best_shift, '@') : Csi(-best_shift, 'P');
  ShiftCells(shown, column, best_shift);
  return true;
}

// A shift that does not even bring the first cell it moves to its place
// is not worth counting.
bool Renderer::FirstMovedCellFits(std::span<const Cell> shown, std::span<const Cell> now, int column,
                                  int shift) {
  const int to = shift > 0 ? column + shift : column;
  const int from = shift > 0 ? column : column - shift;
  return to < static_cast<int>(now.size()) && from < static_cast<int>(shown.size()) && now[to] == shown[from];
}

int Renderer::CellsDifferingAfterShift(std::span<const Cell> shown, std::span<const Cell> now,
                                       int column, int end, int shift) const {
  int differing = 0;
  for (int at = column; at < end; ++at) {
    const int from = at - shift;
    const bool moved_in = from >= column && from < columns_;
    if ((moved_in ? shown[from] : Cell{}) != now[at]) ++differing;
  }
  return differing;
}

void Renderer::ShiftCells(std::span<Cell> cells, int column, int shift) {
  const auto first = cells.begin() + column;
  if (shift > 0) {
    std::shift_right(first, cells.end(), shift);
    std::fill(first, first + shift, Cell{});
  } else {
    std::shift_left(first, cells.end(), -shift);
    std::fill(cells.end() + shift, cells.end(), Cell{});
  }
}

void Renderer::DrawChangedCells(int row, int erase_from, std::string& out) {
  const std::span<const Cell> now = WantedRow(row);
  const std::span<Cell> shown = ShadowRow(row);
  for (int column = 0; column < erase_from; ++column) {
    const Cell& cell = now[column];
    if (shown[column] == cell) continue;
    MoveCursor(row, column, out);
    SetAttribute(cell.attribute, out);
    out += Glyph(cell.character);
    shown[column] = cell;
    AdvanceAfterGlyph();
  }
  if (erase_from < columns_) EraseToEndOfRow(row, erase_from, out);
}

// Where erasing to the end of the row is cheaper than writing blanks: from
// the first cell that must become blank in a tail that is blank in the view.
int Renderer::ErasableTail(int row) const {
  const std::span<const Cell> now = WantedRow(row);
  const std::size_t start = static_cast<std::size_t>(row) * columns_;
  int tail = columns_;
  while (tail > 0 && now[tail - 1] == Cell{}) --tail;
  int first = columns_;
  int to_blank = 0;
  for (int column = tail; column < columns_; ++column) {
    if (shown_.shadow[start + column] == Cell{}) continue;
    first = std::min(first, column);
    ++to_blank;
  }
  return to_blank >= kCellsWorthAnErase ? first : columns_;
}

void Renderer::EraseToEndOfRow(int row, int column, std::string& out) {
  MoveCursor(row, column, out);
  SetAttribute(kNormalAttribute, out);  // the blanks take the rendition in force
  out += kCsi;
  out += 'K';
  const std::span<Cell> shown = ShadowRow(row);
  std::fill(shown.begin() + column, shown.end(), Cell{});
}

void Renderer::MoveCursor(int row, int column, std::string& out) {
  out += CheapestMove(row, column);
  shown_.cursor = {.known = true, .row = row, .column = column, .pending_wrap = false};
}

std::string Renderer::CheapestMove(int row, int column) const {
  const bool same_row = row == shown_.cursor.row;
  if (shown_.cursor.known && same_row && column == shown_.cursor.column && !shown_.cursor.pending_wrap) return {};
  std::string best = CursorPosition(row, column);
  if (!shown_.cursor.known) return best;
  if (!same_row && !VerticalMoveAllowed(row)) return best;
  const std::string vertical = VerticalMove(row - shown_.cursor.row);
  KeepShorter(best, ColumnOfSameRow(column) + vertical);
  if (shown_.cursor.pending_wrap) return best;
  const int right = column - shown_.cursor.column;
  if (right == 0) KeepShorter(best, vertical);
  if (right > 0) KeepShorter(best, vertical + Csi(right, 'C'));
  if (right < 0) KeepShorter(best, vertical + Csi(-right, 'D'));
  if (same_row && right > 0) {
    if (auto gap = RewriteGap(row, column, best.size())) best = std::move(*gap);
  }
  return best;
}

// A relative move up or down stops at the region's bottom: only moves that
// stay on one side of it are relative.
bool Renderer::VerticalMoveAllowed(int row) const {
  if (!shown_.region_bottom) return false;
  const int bottom = *shown_.region_bottom;
  return (shown_.cursor.row <= bottom) == (row <= bottom);
}

// The glyphs already shown from the cursor up to the column, written again
// to get there: cheaper than a jump over a short gap. Only when every one
// has the rendition in force, and only when shorter than the limit.
std::optional<std::string> Renderer::RewriteGap(int row, int column,
                                                std::size_t limit) const {
  if (!shown_.attribute) return std::nullopt;
  std::string glyphs;
  for (int at = shown_.cursor.column; at < column; ++at) {
    const Cell& cell = shown_.shadow[static_cast<std::size_t>(row) * columns_ + at];
    if (cell.attribute != *shown_.attribute) return std::nullopt;
    glyphs += Glyph(cell.character);
    if (glyphs.size() >= limit) return std::nullopt;
  }
  return glyphs;
}

void Renderer::SetAttribute(std::uint8_t attribute, std::string& out) {
  if (shown_.attribute == attribute) return;
  out += Rendition(attribute);
  shown_.attribute = attribute;
}

void Renderer::AdvanceAfterGlyph() {
  if (shown_.cursor.column + 1 < columns_) {
    ++shown_.cursor.column;
  } else {
    shown_.cursor.pending_wrap = true;
  }
}

// A cursor whose place the window does not show stays hidden.
CursorShape Renderer::WantedCursor(const ScreenView& view) const {
  if (view.cursor_row > rows_ || view.cursor_column > columns_) return CursorShape::Hidden;
  return view.cursor;
}

void Renderer::PlaceCursor(const ScreenView& view, std::string& out) {
  if (view.cursor_row > rows_ || view.cursor_column > columns_) return;
  const int row = std::clamp(view.cursor_row - 1, 0, std::max(rows_ - 1, 0));
  const int column = std::clamp(view.cursor_column - 1, 0, std::max(columns_ - 1, 0));
  // A pending wrap still shows the cursor on the last column.
  if (shown_.cursor.known && shown_.cursor.row == row && shown_.cursor.column == column) return;
  MoveCursor(row, column, out);
}

void Renderer::HideCursorIfWanted(CursorShape wanted, std::string& out) {
  if (wanted != CursorShape::Hidden || shown_.cursor_visible == false) return;
  out += kHideCursor;
  shown_.cursor_visible = false;
}

void Renderer::ShowCursorIfWanted(CursorShape wanted, std::string& out) {
  if (wanted == CursorShape::Hidden) return;
  if (shown_.shape != wanted) {
    out += ShapeSequence(wanted);
    shown_.shape = wanted;
  }
  if (shown_.cursor_visible != true) {
    out += kShowCursor;
    shown_.cursor_visible = true;
  }
}

std::string_view Renderer::ShapeSequence(CursorShape shape) const {
  const bool insert = shape == CursorShape::Insert;
  switch (shapes_) {
    case ShapeDialect::Decscusr: return insert ? kInsertShape : kOverwriteShape;
    case ShapeDialect::LinuxConsole: return insert ? kLinuxInsertShape : kLinuxOverwriteShape;
    case ShapeDialect::Any: break;
  }
  return insert ? kInsertShapes : kOverwriteShapes;
}

std::string_view Renderer::Glyph(std::uint8_t byte) const { return charset_.Glyph(byte); }

}  // namespace labels::terminal
