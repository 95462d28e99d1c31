/*
 * Reads one reply from the keyboard or redirected input, lets it be edited in place and keeps the
 * screen in step with it. A loop takes one key at a time: characters gather in a small group, and
 * any other key first puts that group into the line and then acts. Each edit changes the line
 * buffer first and then redraws from the first changed position, given the cursor and length from
 * before the change. Enter returns the text, while a break or the end of input leaves by an
 * exception after writing the rest of the line.
 */
#include "console/line_editor.h"

#include <algorithm>

#include "runtime/errors.h"

namespace labels::console {

namespace {

// Only ASCII letters and digits count, so bytes above 127 separate words just as blanks and
// punctuation do.
bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Insert must stay out of this list: DoEditing calls this before it toggles the mode, so clearing
// it here would make the toggle always switch it on.
bool TurnsInsertOff(std::uint8_t code) {
  switch (code) {
    case edit::kWordLeft:
    case edit::kBreak:
    case edit::kEraseToEnd:
    case edit::kWordRight:
    case edit::kCtrlEnter:
    case edit::kHome:
    case edit::kEnter:
    case edit::kEnd:
    case edit::kEraseLine:
    case edit::kRight:
    case edit::kLeft:
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kPendingGroup = 16;

}  // namespace

// All or nothing: a run that would pass kMaxReply changes neither text nor cursor. When
// overwriting, only the part beyond the old end adds length: 10 characters, cursor 8 and a run of
// 5 give max(10, 13) = 13.
bool LineBuffer::PutRun(std::string_view run, bool insert) {
  std::size_t new_length = insert ? text_.size() + run.size()
                                  : std::max(text_.size(), cursor_ + run.size());
  if (new_length > kMaxReply) return false;
  if (insert) {
    text_.insert(cursor_, run);
  } else {
    // replace stops its count at the end of the text, so a run that reaches past the end
    // overwrites what is there and appends the rest.
    text_.replace(cursor_, run.size(), run);
  }
  cursor_ += run.size();
  return true;
}

// At 0 the character under the cursor goes, as with Del.
void LineBuffer::Backspace() {
  if (text_.empty()) return;
  if (cursor_ > 0) --cursor_;
  text_.erase(cursor_, 1);
}

void LineBuffer::Delete() {
  if (!AtEnd()) text_.erase(cursor_, 1);
}

void LineBuffer::Clear() {
  text_.clear();
  cursor_ = 0;
}

// Clamping keeps the cursor within 0 to the length, which the insert, replace, erase and substr
// calls at the cursor rely on.
void LineBuffer::MoveTo(std::size_t position) { cursor_ = std::min(position, text_.size()); }

// Skips the rest of the current word, then the separators: in "ab, cd" from 0 it passes 2 and
// stops at 4. With no further word it gives the length.
std::size_t LineBuffer::WordRightTarget() const {
  std::size_t i = cursor_;
  while (i < text_.size() && IsWordCharacter(text_[i])) ++i;
  while (i < text_.size() && !IsWordCharacter(text_[i])) ++i;
  return i;
}

// Mirror image of WordRightTarget: in "ab, cd" it goes from 6 to 4, and from 4 over the separators
// and the word to 0.
std::size_t LineBuffer::WordLeftTarget() const {
  std::size_t i = cursor_;
  while (i > 0 && !IsWordCharacter(text_[i - 1])) --i;
  while (i > 0 && IsWordCharacter(text_[i - 1])) --i;
  return i;
}

// One call of ReadLine: the line, the mode, the pending group, and the
// writing that shows each change.
class LineEditor::Session {
 public:
  Session(ScreenChannel& channel, Screen& screen, Keyboard& keyboard, ScreenOutput& output,
          const ConsoleFlags& flags)
      : channel_(channel), screen_(screen), keyboard_(keyboard), output_(output), flags_(flags) {}

  CountedString Run();

 private:
  bool FromKeyboard() const { return !flags_.input_redirected; }
  bool Silent() const { return !channel_.EditingShown(); }

  // Nothing means that editing goes on; an empty string is a real reply, from Enter on an empty
  // line.
  std::optional<CountedString> Handle(EditorKey key);
  std::optional<CountedString> DoEditing(std::uint8_t code);
  void AddToGroup(std::uint8_t byte);
  void PutPendingGroup();
  void PutRun(std::string_view run);

  void Backspace();
  void Delete();
  void EraseToEnd();
  void EraseLine();
  void MoveToShowingRest(std::size_t position);
  void Right();
  void Left();
  void WordRight();
  void WordLeft();
  void SwitchFunctionKeyLine();

  CountedString Enter();
  [[noreturn]] void Break();
  [[noreturn]] void EndOfInput();

  void ShowChange(std::size_t first, std::size_t old_cursor, std::size_t old_length);
  void Write(std::string_view bytes);
  void StepBack(std::size_t cells);
  void LastColumnRule();
  std::uint8_t CharacterUnderCursor() const;
  void StartFinishing() { channel_.SetPhase(Phase::Finishing); }
  void FinishingLastColumnRule();
  void WriteRestAsEnd();

  ScreenChannel& channel_;
  Screen& screen_;
  Keyboard& keyboard_;
  ScreenOutput& output_;
  const ConsoleFlags& flags_;
  LineBuffer line_;
  bool insert_mode_ = false;
  // Bytes read but not yet in line_; they must be put before anything uses the line's cursor or
  // changes insert_mode_.
  std::string pending_;
};

// Every way out of ReadLine puts the phase back and leaves the visible
// cursor hidden; a line read unseen leaves the cursor alone.
class EditingScope {
 public:
  // Members initialise in declaration order, so the phase is already Editing when EditingShown is
  // asked. The answer is kept so that the destructor treats the cursor as the constructor did.
  EditingScope(ScreenChannel& channel, Screen& screen)
      : phase_(channel, Phase::Editing), screen_(screen), shown_(channel.EditingShown()) {
    HideCursor();
  }
  ~EditingScope() { HideCursor(); }
  EditingScope(const EditingScope&) = delete;
  EditingScope& operator=(const EditingScope&) = delete;

 private:
  void HideCursor() {
    if (shown_) screen_.SetVisibleCursor(terminal::CursorShape::Hidden);
  }

  PhaseScope phase_;
  Screen& screen_;
  bool shown_;
};

CountedString LineEditor::Session::Run() {
  EditingScope scope(channel_, screen_);
  // The text before the reply may have filled the last column, so the cursor is settled before the
  // first key.
  LastColumnRule();
  for (;;) {
    // Keys that arrive in a burst are shown in one write, but before a real wait the group must be
    // visible. KeyWaiting is always false for redirected input, so without the first test each
    // byte would be put alone.
    if (FromKeyboard() && !keyboard_.KeyWaiting()) PutPendingGroup();
    if (std::optional<CountedString> reply = Handle(keyboard_.ReadKey(insert_mode_))) {
      return *reply;
    }
  }
}

std::optional<CountedString> LineEditor::Session::Handle(EditorKey key) {
  if (key.kind == EditorKey::Kind::Character) {
    AddToGroup(key.value);
    return std::nullopt;
  }
  // Comes before the key acts, because the group must go in at the old cursor and under the insert
  // mode in which it was typed.
  PutPendingGroup();
  switch (key.kind) {
    case EditorKey::Kind::Editing: return DoEditing(key.value);
    case EditorKey::Kind::Refused: output_.Bell(); break;
    case EditorKey::Kind::EndOfInput: EndOfInput();
    case EditorKey::Kind::Function:
    case EditorKey::Kind::Character: break;
  }
  return std::nullopt;
}

std::optional<CountedString> LineEditor::Session::DoEditing(std::uint8_t code) {
  if (TurnsInsertOff(code)) insert_mode_ = false;
  switch (code) {
    case edit::kWordLeft: WordLeft(); break;
    case edit::kBreak: Break();
    case edit::kEraseToEnd: EraseToEnd(); break;
    case edit::kWordRight: WordRight(); break;
    case edit::kBackspace: Backspace(); break;
    // The blanks go in as one run, so a tab that does not fit is refused whole; outside insert
    // mode they overwrite characters.
    case edit::kTab: PutRun(std::string(line_.TabWidth(), ' ')); break;
    case edit::kCtrlEnter: break;
    case edit::kHome: MoveToShowingRest(0); break;
    case edit::kEnter: return Enter();
    case edit::kEnd: MoveToShowingRest(line_.length()); break;
    case edit::kInsert: insert_mode_ = !insert_mode_; break;
    case edit::kFunctionKeyLine: SwitchFunctionKeyLine(); break;
    case edit::kEraseLine: EraseLine(); break;
    case edit::kRight: Right(); break;
    case edit::kLeft: Left(); break;
    case edit::kDelete: Delete(); break;
    default: output_.Bell(); break;  // 7, 12, 26, 30, 31: no action
  }
  return std::nullopt;
}

void LineEditor::Session::AddToGroup(std::uint8_t byte) {
  // A full group is put before the next byte joins it: 40 redirected characters and Enter give
  // runs of 16, 16 and 8.
  if (pending_.size() == kPendingGroup) PutPendingGroup();
  pending_.push_back(static_cast<char>(byte));
}

void LineEditor::Session::PutPendingGroup() {
  if (pending_.empty()) return;
  PutRun(pending_);
  // Cleared even when PutRun refused the run, so a group that does not fit is lost whole, with one
  // bell.
  pending_.clear();
}

void LineEditor::Session::PutRun(std::string_view run) {
  std::size_t old_cursor = line_.cursor();
  std::size_t old_length = line_.length();
  if (!line_.PutRun(run, insert_mode_)) {
    output_.Bell();
    return;
  }
  ShowChange(old_cursor, old_cursor, old_length);
}

void LineEditor::Session::Backspace() {
  if (line_.length() == 0) return;
  std::size_t old_cursor = line_.cursor();
  std::size_t old_length = line_.length();
  line_.Backspace();
  ShowChange(line_.cursor(), old_cursor, old_length);
}

void LineEditor::Session::Delete() {
  if (line_.AtEnd()) return;
  std::size_t old_length = line_.length();
  line_.Delete();
  ShowChange(line_.cursor(), line_.cursor(), old_length);
}

void LineEditor::Session::EraseToEnd() {
  std::size_t old_length = line_.length();
  line_.EraseToEnd();
  ShowChange(line_.cursor(), line_.cursor(), old_length);
}

void LineEditor::Session::EraseLine() {
  std::size_t old_cursor = line_.cursor();
  std::size_t old_length = line_.length();
  line_.Clear();
  ShowChange(0, old_cursor, old_length);
}

// Home and End: the characters from the cursor to the end are written,
// then the cursor steps back to its target.
void LineEditor::Session::MoveToShowingRest(std::size_t position) {
  std::size_t old_cursor = line_.cursor();
  line_.MoveTo(position);
  // Passing the unchanged length means no blanks are written. Home in "abcdef" from 2 writes
  // "cdef" and steps back 6.
  ShowChange(old_cursor, old_cursor, line_.length());
}

// At the end of the line Right grows the line by a blank, through the
// pending group like a typed character.
void LineEditor::Session::Right() {
  if (line_.AtEnd()) {
    pending_.push_back(' ');
    return;
  }
  Write(line_.text().substr(line_.cursor(), 1));
  line_.MoveTo(line_.cursor() + 1);
  // Must follow MoveTo, since the rule rewrites the character under the new cursor.
  LastColumnRule();
}

void LineEditor::Session::Left() {
  if (line_.cursor() == 0) return;
  StepBack(1);
  line_.MoveTo(line_.cursor() - 1);
}

void LineEditor::Session::WordRight() {
  std::size_t target = line_.WordRightTarget();
  while (line_.cursor() < target) Right();
}

void LineEditor::Session::WordLeft() {
  std::size_t target = line_.WordLeftTarget();
  while (line_.cursor() > target) Left();
}

void LineEditor::Session::SwitchFunctionKeyLine() {
  screen_.SetFunctionKeyLine(!screen_.function_key_line());
}

// Standard output and the printer must get the whole reply once, wherever
// the cursor stood in it; the screen only needs the rest.
CountedString LineEditor::Session::Enter() {
  StartFinishing();
  // Taken before any stepping or writing, so that the screen cursor can return to where it stood
  // when Enter was pressed.
  CursorRecord at_enter = screen_.cursor();
  if (flags_.output_redirected || flags_.printer_echo) {
    StepBack(line_.cursor());
    Write(line_.text());
  } else {
    Write(line_.text().substr(line_.cursor()));
  }
  FinishingLastColumnRule();
  if (!Silent()) screen_.SetCursor(at_enter);
  return CountedString(line_.text());
}

void LineEditor::Session::Break() {
  StartFinishing();
  WriteRestAsEnd();
  // Unwinding destroys the EditingScope in Run, which hides the cursor and ends the editing phase.
  throw runtime::ProgramBreak{};
}

void LineEditor::Session::EndOfInput() {
  StartFinishing();
  WriteRestAsEnd();
  runtime::RaiseError(runtime::error::kInputPastEndOfFile);
}

void LineEditor::Session::WriteRestAsEnd() {
  Write(line_.text().substr(line_.cursor()));
  FinishingLastColumnRule();
}

// Called after line_ has changed; first is the earliest position whose cell may differ. Backspace
// in "abcd" from 2 gives "acd" with cursor 1: step back 1, write "cd", blank the 1 lost cell and
// step back over it, then step back 2.
void LineEditor::Session::ShowChange(std::size_t first, std::size_t old_cursor,
                                     std::size_t old_length) {
  StepBack(old_cursor - std::min(first, old_cursor));
  Write(line_.text().substr(first));
  if (line_.length() < old_length) {
    std::size_t lost = old_length - line_.length();
    Write(std::string(lost, ' '));
    StepBack(lost);
  }
  // Only at the end can the cursor be left waiting to wrap; elsewhere at least one step back
  // follows.
  if (line_.AtEnd()) {
    LastColumnRule();
  } else {
    StepBack(line_.length() - line_.cursor());
  }
}

// While editing, the bytes go to the screen only; from Enter, a break or
// the end of input on, where ordinary output goes, paper copy included.
void LineEditor::Session::Write(std::string_view bytes) { channel_.PutText(bytes); }

void LineEditor::Session::StepBack(std::size_t cells) {
  if (Silent()) return;
  for (; cells > 0; --cells) screen_.StepBack();
}

// The visible cursor must stand on the cell the next key edits, never past
// the last column.
void LineEditor::Session::LastColumnRule() {
  if (Silent() || !screen_.AtPendingWrap()) return;
  // Writing one more character forces the wrap, and the step back lands on its cell. Using the
  // character that belongs there leaves the shown line unchanged.
  channel_.PutOnScreen(CharacterUnderCursor());
  StepBack(1);
}

std::uint8_t LineEditor::Session::CharacterUnderCursor() const {
  if (line_.AtEnd()) return ' ';
  return static_cast<std::uint8_t>(line_.text()[line_.cursor()]);
}

// The finishing writes end at the end of the line, so the cell past it is
// a blank wherever the editing cursor stood.
void LineEditor::Session::FinishingLastColumnRule() {
  if (Silent() || !screen_.AtPendingWrap()) return;
  channel_.PutOnScreen(' ');
  StepBack(1);
}

LineEditor::LineEditor(ScreenChannel& channel, Screen& screen, Keyboard& keyboard,
                       ScreenOutput& output, const ConsoleFlags& flags)
    : channel_(channel), screen_(screen), keyboard_(keyboard), output_(output), flags_(flags) {}

CountedString LineEditor::ReadLine() {
  // A new Session for each call starts with an empty line, an empty group and insert mode off.
  return Session(channel_, screen_, keyboard_, output_, flags_).Run();
}

}  // namespace labels::console
