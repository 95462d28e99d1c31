/*
 * Feeds bytes to a libvterm emulator and records what it reports. Write pushes the bytes through
 * the parser, and the callbacks registered in the constructor update the public fields. Tests read
 * those fields, or ask for a cell or the cursor. The counts and replies add up over the object's
 * life.
 */
#pragma once

// libvterm behind its public interface, with what the tests look at: the
// terminal emulator that checks what the program or the renderer showed.

#include <vterm.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace labels::testing {

class VtermTerminal {
 public:
  VtermTerminal(int rows, int columns, bool utf8 = true) : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, utf8 ? 1 : 0);
    vterm_output_set_callback(vterm_, &VtermTerminal::OnOutput, this);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.moverect = &VtermTerminal::OnMoveRect;
    callbacks_.settermprop = &VtermTerminal::OnSetTermProp;
    callbacks_.sb_pushline = &VtermTerminal::OnPushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // The screen must be reset before use; doing it after the callbacks are set lets them receive
    // what the reset reports.
    vterm_screen_reset(screen_, 1);
  }
  ~VtermTerminal() { vterm_free(vterm_); }
  // libvterm holds this object's address as the callbacks' user pointer, and the destructor frees
  // vterm_, so a copy would free it twice.
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  void Write(std::string_view bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    // Delivers changes libvterm may still be holding back, so the fields are current when Write
    // returns.
    vterm_screen_flush_damage(screen_);
  }
  void Resize(int rows, int columns) { vterm_set_size(vterm_, rows, columns); }

  // Rows and columns count from 0.
  VTermScreenCell CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, {.row = row, .col = column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position;
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  int rows_moved = 0;  // a scroll: only by the renderer's own line shifts
  int lines_scrolled_off = 0;
  std::string replies;  // what the terminal answered, as to a query

 private:
  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<VtermTerminal*>(user)->replies.append(bytes, length);
  }
  static int OnMoveRect(VTermRect destination, VTermRect source, void* user) {
    // A sideways shift within a row keeps start_row and is not counted. One call adds one, however
    // many rows moved.
    if (destination.start_row != source.start_row) ++static_cast<VtermTerminal*>(user)->rows_moved;
    return 1;
  }
  static int OnPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<VtermTerminal*>(user)->lines_scrolled_off;
    return 1;
  }
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<VtermTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) terminal->cursor_shape = value->number;
    return 1;
  }

  VTerm* vterm_;
  VTermScreen* screen_;
  // libvterm keeps a pointer to this struct, so it must live as long as vterm_. Entries left null
  // are skipped.
  VTermScreenCallbacks callbacks_{};
};

}  // namespace labels::testing
