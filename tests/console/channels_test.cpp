/*
 * Checks how a printed line reaches the screen, redirected standard output and the paper copy. The
 * tests hand text to PrintLine or straight to a ScreenChannel, then read back the screen rows, the
 * cursor, the stream's bytes and the tap's bytes. Output bundles these parts around one set of
 * flags, which a test sets before it writes; RecordingChannel stands in for a second device.
 * Tables of cases cover the fit check, the reported width, the redirected column, and what a phase
 * and a route together do with the same text.
 */
#include "console/channels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor_rig.h"
#include "fakes/fake_parts.h"

namespace labels::console {
namespace {

// A channel that records what it is given; EndLine shows as '|'.
class RecordingChannel : public runtime::PrintChannel {
 public:
  // A type of its own, so that EXPECT_THROW tells the device's failure from another runtime error.
  struct Failure : std::runtime_error {
    Failure() : std::runtime_error("device failed") {}
  };

  int Column() const override { return column; }
  int Width() const override { return width; }
  // Throws before it records, so a failed byte leaves neither text nor a moved column. Control
  // bytes count as one column here, and nothing wraps.
  void PutByte(std::uint8_t byte) override {
    if (fail) throw Failure();
    written += static_cast<char>(byte);
    ++column;
  }
  void PutText(std::string_view text) override {
    for (char c : text) PutByte(static_cast<std::uint8_t>(c));
  }
  // Sets the column back to 1, so a fit check after it sees the start of a line.
  void EndLine() override {
    if (fail) throw Failure();
    written += '|';
    column = 1;
  }

  // The column is where the next byte goes, counted from 1. A test can set it to stand for a
  // partly filled line without writing one.
  int column = 1;
  int width = 80;
  bool fail = false;
  std::string written;
};

// One console's screen output: a 25 x 80 screen and its channel.
struct Output {
  // The body runs after the members are built, so tap can be handed over although it is declared
  // last. The channel keeps a pointer into this object, which therefore has to stay where it is.
  explicit Output(int rows = 25, int columns = 80) : screen(rows, columns) {
    channel.SetPaperTap(&tap);
  }

  // The text comes without trailing spaces: a row holding one b reads as "b", and a blank row as
  // "".
  std::string Row(int row) const { return labels::testing::RowText(screen, row); }

  bool ScreenBlank() const {
    for (int row = 1; row <= screen.rows(); ++row) {
      if (!Row(row).empty()) return false;
    }
    return true;
  }

  // Declared before channel, as are screen and streams, because members are built in order of
  // declaration and the channel is given these three. A flag changed later still takes effect on
  // the channel.
  ConsoleFlags flags;
  Screen screen;
  fakes::FakeStreams streams;
  ScreenChannel channel{screen, streams, flags};
  labels::testing::RecordingTap tap;
};

// The 80th byte leaves the cursor at column 81 with the wrap pending, so the line end moves it
// only to row 2. A wrap made at once would leave an empty row and end in row 3.
TEST(LineOutputScreenTest, EightyBytesFillOneRowAndEndAtNextRow) {
  Output out;
  PrintLine(out.channel, std::string(80, 'a'));
  EXPECT_EQ(out.Row(1), std::string(80, 'a'));
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{2, 1}));
}

// The 81st byte carries out the pending wrap: b lands in row 2, and the line end then goes to row
// 3.
TEST(LineOutputScreenTest, EightyFirstByteWrapsAndLineEndsBelowIt) {
  Output out;
  PrintLine(out.channel, std::string(80, 'a') + "b");
  EXPECT_EQ(out.Row(1), std::string(80, 'a'));
  EXPECT_EQ(out.Row(2), "b");
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{3, 1}));
}

TEST(LineOutputScreenTest, EmptyTextOnlyMovesToNextRow) {
  Output out;
  out.screen.SetCursor({4, 7});
  PrintLine(out.channel, "");
  EXPECT_TRUE(out.ScreenBlank());
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{5, 1}));
}

// Column 81 is a wrap still pending. The line end takes its place; wrapping and then ending the
// line would reach row 6.
TEST(LineOutputScreenTest, EmptyTextAtPendingWrapMakesOneNewLine) {
  Output out;
  out.screen.SetCursor({4, 81});
  PrintLine(out.channel, "");
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{5, 1}));
}

// Text scrolls within rows 1 to 24 here: the line end in row 24 pushes "top" off the screen, lifts
// "last" to row 23 and leaves the cursor in row 24.
TEST(LineOutputScreenTest, LineEndOnLastTextRowScrolls) {
  Output out;
  out.screen.SetCursor({1, 1});
  out.channel.PutText("top");
  out.screen.SetCursor({24, 1});
  PrintLine(out.channel, "last");
  EXPECT_EQ(out.Row(1), "");
  EXPECT_EQ(out.Row(23), "last");
  EXPECT_EQ(out.Row(24), "");
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{24, 1}));
}

// The fit check: where a 30-byte text starts when printed from a column.
struct FitCase {
  const char* name;
  int start_column;
  std::size_t length;
  CursorRecord text_start;
};

// On 80 columns a text fits when its start column plus its length, less 1, is at most 80. One that
// does not fit starts on the next row, unless it is already at column 1.
class LineOutputFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(LineOutputFitTest, TextStartsAt) {
  Output out;
  out.screen.SetCursor({3, 1});
  // Start column 60 takes 59 dots. Column 1 takes none, and column 81 takes 80, which leaves the
  // wrap pending.
  out.channel.PutText(std::string(static_cast<std::size_t>(GetParam().start_column - 1), '.'));
  PrintLine(out.channel, std::string(GetParam().length, 'x'));
  const CursorRecord start = GetParam().text_start;
  EXPECT_EQ(out.screen.At(start.row, start.column).character, 'x');
  // The last dot just left of the text shows that the x found is the first one. At column 1 there
  // is no cell to the left.
  if (start.column > 1) {
    EXPECT_EQ(out.screen.At(start.row, start.column - 1).character, '.');
  }
}

// From column 51, 30 bytes end at 51 + 30 - 1 = 80 and fit; from 52 they would end at 81 and move
// to row 4. The 200 bytes at column 1 stay, since a line end would gain them no room.
INSTANTIATE_TEST_SUITE_P(
    LineOutput, LineOutputFitTest,
    ::testing::Values(FitCase{"DoesNotFitFromColumnSixty", 60, 30, {4, 1}},
                    FitCase{"FitsFromColumnFiftyOne", 51, 30, {3, 51}},
                    FitCase{"FitsExactlyFromColumnFifty", 50, 31, {3, 50}},
                    FitCase{"OneTooManyFromColumnFiftyTwo", 52, 30, {4, 1}},
                    FitCase{"LongTextFromColumnOneIsNotMoved", 1, 200, {3, 1}},
                    FitCase{"AtPendingWrapNothingFits", 81, 1, {4, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// From column 200 the text would end at 299, yet no '|' stands before it, so no line end was made
// to fit it in.
TEST(LineOutputTest, FitCheckIsSkippedWhenWidthIsUnlimited) {
  Output out;
  RecordingChannel unlimited;
  unlimited.width = runtime::PrintChannel::kNoLimit;
  unlimited.column = 200;
  PrintLine(unlimited, std::string(100, 'x'));
  EXPECT_EQ(unlimited.written, std::string(100, 'x') + "|");
}

// From column 2 the text would end at 257, past 254, so a line end comes first. A length cut to
// one byte would be 0 and would seem to fit.
TEST(LineOutputTest, TextOfTwoHundredFiftySixNeverFits) {
  Output out;
  RecordingChannel wide;
  wide.width = 254;
  wide.column = 2;
  PrintLine(wide, std::string(256, 'x'));
  EXPECT_EQ(wide.written, "|" + std::string(256, 'x') + "|");
}

// B in row 1 also shows that the printer's line end did not move the screen's cursor.
TEST(LineOutputTest, EachLineGoesToItsOwnChannel) {
  Output out;
  RecordingChannel printer;
  PrintLine(printer, "A");
  PrintLine(out.channel, "B");
  EXPECT_EQ(printer.written, "A|");
  EXPECT_EQ(out.Row(1), "B");
}

// B still starts in row 1, so the failed line left nothing behind that shifts the next one.
TEST(LineOutputTest, AChannelThatThrowsLeavesTheScreenAsItWas) {
  Output out;
  RecordingChannel printer;
  printer.fail = true;
  EXPECT_THROW(PrintLine(printer, "A"), RecordingChannel::Failure);
  EXPECT_TRUE(out.ScreenBlank());
  PrintLine(out.channel, "B");
  EXPECT_EQ(out.Row(1), "B");
}

// The screen is at column 11, where 30 bytes would fit, and the printer at 60, where they would
// end at 89. The leading '|' shows that the printer's column was the one used.
TEST(LineOutputTest, FitCheckUsesTheChannelsOwnColumn) {
  Output out;
  out.channel.PutText(std::string(10, '.'));
  RecordingChannel printer;
  printer.column = 60;
  PrintLine(printer, std::string(30, 'x'));
  EXPECT_EQ(printer.written, "|" + std::string(30, 'x') + "|");
}

struct WidthCase {
  const char* name;
  int columns;
  int width;
};

class ScreenChannelWidthTest : public ::testing::TestWithParam<WidthCase> {};

// 254 is the largest width reported, so screens of 255 and 300 columns both give 254. The fit
// check still works at that width, as TextOfTwoHundredFiftySixNeverFits shows.
TEST_P(ScreenChannelWidthTest, Reports) {
  Output out(25, GetParam().columns);
  EXPECT_EQ(out.channel.Width(), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(ScreenChannel, ScreenChannelWidthTest,
                         ::testing::Values(WidthCase{"Standard", 80, 80},
                                         WidthCase{"Narrow", 2, 2},
                                         WidthCase{"WidestLimited", 254, 254},
                                         WidthCase{"WouldReadAsUnlimited", 255, 254},
                                         WidthCase{"Wider", 300, 254}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three bytes put the next one at column 4; 77 more fill the row. The column then reads 81, not 1,
// because the wrap waits for another byte.
TEST(ScreenChannelTest, ColumnIsTheCursorColumn) {
  Output out;
  out.channel.PutText("abc");
  EXPECT_EQ(out.channel.Column(), 4);
  out.channel.PutText(std::string(77, 'x'));
  EXPECT_EQ(out.channel.Column(), 81);
}

// The tap shows which byte ends the line: a carriage return alone, with no line feed after it.
TEST(ScreenChannelTest, EndLineIsCarriageReturn) {
  Output out;
  out.flags.printer_echo = true;
  out.channel.PutText("ab");
  out.channel.EndLine();
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{2, 1}));
  EXPECT_EQ(out.tap.bytes, "ab\r");
}

TEST(ScreenChannelRedirectedTest, PrintLineGoesToStandardOutputOnly) {
  Output out;
  out.flags.output_redirected = true;
  PrintLine(out.channel, "AB");
  EXPECT_EQ(out.streams.output, "AB\r\n");
  EXPECT_TRUE(out.ScreenBlank());
  EXPECT_EQ(out.screen.cursor(), (CursorRecord{1, 1}));
}

TEST(ScreenChannelRedirectedTest, BytesAreTranslated) {
  Output out;
  out.flags.output_redirected = true;
  // The length is given because a string built from the literal alone would stop at its first NUL.
  // NULs are dropped, a line feed and a carriage return each become CR LF, and the other bytes
  // pass unchanged.
  out.channel.PutText(std::string("a\0b\nc\rd\t\a\f\v\x1c\b\xff", 15));
  EXPECT_EQ(out.streams.output, std::string("ab\r\nc\r\nd\t\a\f\v\x1c\b\xff"));
}

TEST(ScreenChannelRedirectedTest, TextLeavesInOneWrite) {
  struct CountingStreams : fakes::FakeStreams {
    void WriteOutput(std::string_view bytes) override {
      ++writes;
      FakeStreams::WriteOutput(bytes);
    }
    int writes = 0;
  } streams;
  ConsoleFlags flags;
  flags.output_redirected = true;
  Screen screen(25, 80);
  ScreenChannel channel(screen, streams, flags);
  PrintLine(channel, "label line");
  // A NUL translates to nothing and must not cause an empty write, so the count stays at the two
  // writes of the printed line.
  channel.PutText(std::string(1, '\0'));
  EXPECT_EQ(streams.output, "label line\r\n");
  EXPECT_EQ(streams.writes, 2);
}

// The column runs on past the screen's 80 to 101, as a file has no right edge.
TEST(ScreenChannelRedirectedTest, NothingWraps) {
  Output out;
  out.flags.output_redirected = true;
  out.channel.PutText(std::string(100, 'x'));
  EXPECT_EQ(out.streams.output, std::string(100, 'x'));
  EXPECT_EQ(out.channel.Column(), 101);
}

// After 59 dots the redirected column is 60, and 30 bytes would end at 89, so a line end comes
// first. The untouched screen cursor, at column 1, would have let them fit.
TEST(ScreenChannelRedirectedTest, FitCheckUsesTheRedirectedColumn) {
  Output out;
  out.flags.output_redirected = true;
  out.channel.PutText(std::string(59, '.'));
  PrintLine(out.channel, std::string(30, 'x'));
  EXPECT_EQ(out.streams.output, std::string(59, '.') + "\r\n" + std::string(30, 'x') + "\r\n");
}

// The redirected column after the bytes, written from column 1.
struct ColumnCase {
  const char* name;
  std::string bytes;
  int column;
};

class ScreenChannelRedirectedColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ScreenChannelRedirectedColumnTest, Counts) {
  Output out;
  out.flags.output_redirected = true;
  out.channel.PutText(GetParam().bytes);
  EXPECT_EQ(out.channel.Column(), GetParam().column);
}

// Tab stops lie 8 columns apart, at 1, 9, 17 and so on: column 8 goes to 9, column 9 to 17, and
// column 86 to 89. A carriage return goes back to column 1, so the d after it leaves 2.
INSTANTIATE_TEST_SUITE_P(
    ScreenChannel, ScreenChannelRedirectedColumnTest,
    ::testing::Values(ColumnCase{"Start", "", 1},
                    ColumnCase{"OnePerByte", "abc", 4},
                    ColumnCase{"NulIsNotCounted", std::string("a\0b", 3), 3},
                    ColumnCase{"TabFromOne", "\t", 9},
                    ColumnCase{"TabFromEight", "1234567\t", 9},
                    ColumnCase{"TabOnAStop", "12345678\t", 17},
                    ColumnCase{"TabPastEighty", std::string(85, 'x') + "\t", 89},
                    ColumnCase{"LineFeed", "abc\n", 1},
                    ColumnCase{"Home", "abc\v", 1},
                    ColumnCase{"FormFeed", "abc\f", 1},
                    ColumnCase{"CarriageReturn", "abc\rd", 2},
                    ColumnCase{"BellCounts", "\a", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// What one text written in each phase, on each route, leaves: the screen
// rows, standard output and the paper copy. The text tells the forms
// apart: a tab, a line feed, a carriage return and a NUL.
const std::string kPhaseText("a\tb\nc\rd\0", 8);

// Rows from the top of the screen; the test also expects the row below the last one to be blank.
struct ScreenOutcome {
  std::vector<std::string> rows;
  CursorRecord cursor;
};

const ScreenOutcome kUntouched{{}, {1, 1}};
// The tab moves from column 2 to 9, leaving seven spaces. The line feed and the carriage return
// each start a new row, and the NUL takes a cell after d, so the cursor ends at column 3.
const ScreenOutcome kWithControls{{"a       b", "c", std::string("d\0", 2)}, {3, 3}};
// The tab and the line feed are drawn in a cell each, so c stays in row 1; only the carriage
// return starts a new row.
const ScreenOutcome kInGlyphs{{"a\tb\nc", std::string("d\0", 2)}, {2, 3}};
// The line feed goes straight down and keeps column 4, where c is written. The carriage return
// goes back to column 1 of the same row, so d and the NUL fill columns 1 and 2, and column 3 stays
// blank.
const ScreenOutcome kAsATeletype{{"a\tb", std::string("d\0 c", 4)}, {2, 3}};
// The NUL is dropped, and both the line feed and the carriage return become CR LF.
const std::string kWithLineEnds = "a\tb\r\nc\r\nd";

struct PhaseCase {
  const char* name;
  Phase phase;
  Route route;
  ScreenOutcome screen;
  std::string output;
  bool copied;
};

class ScreenChannelPhaseTest : public ::testing::TestWithParam<PhaseCase> {
 protected:
  // The two redirected routes differ only in the input flag.
  static void SetRoute(Output& out, Route route) {
    out.flags.output_redirected = route != Route::Terminal;
    out.flags.input_redirected = route == Route::AllRedirected;
  }
};

TEST_P(ScreenChannelPhaseTest, SendsTheBytes) {
  const PhaseCase& c = GetParam();
  Output out;
  SetRoute(out, c.route);
  out.flags.printer_echo = true;
  // The scope needs a name to last to the end of the test; an unnamed one would end with this
  // statement, before the text is written.
  const PhaseScope phase(out.channel, c.phase);
  out.channel.PutText(kPhaseText);
  for (std::size_t row = 0; row < c.screen.rows.size(); ++row) {
    EXPECT_EQ(out.Row(static_cast<int>(row) + 1), c.screen.rows[row]) << "row " << row + 1;
  }
  // Catches a stray extra row, and for kUntouched, which lists no rows, checks that row 1 is
  // blank.
  EXPECT_EQ(out.Row(static_cast<int>(c.screen.rows.size()) + 1), "");
  EXPECT_EQ(out.screen.cursor(), c.screen.cursor);
  EXPECT_EQ(out.streams.output, c.output);
  // Paper gets the bytes as they were passed, NUL included, even where standard output gets the
  // translated form.
  EXPECT_EQ(out.tap.bytes, c.copied ? kPhaseText : "");
}

TEST_P(ScreenChannelPhaseTest, CopiesNothingWhilePrinterEchoIsOff) {
  Output out;
  SetRoute(out, GetParam().route);
  const PhaseScope phase(out.channel, GetParam().phase);
  out.channel.PutText(kPhaseText);
  EXPECT_EQ(out.tap.bytes, "");
}

TEST_P(ScreenChannelPhaseTest, TheTableHoldsTheRow) {
  const PhaseRow& row = PhaseRowFor(GetParam().phase, GetParam().route);
  EXPECT_EQ(row.phase, GetParam().phase);
  EXPECT_EQ(row.route, GetParam().route);
}

// Editing reaches neither standard output nor paper. Finishing is copied to paper on the three
// routes, and Direct sends the bytes to redirected output unchanged. With both streams redirected,
// the screen stays untouched in the four phases.
INSTANTIATE_TEST_SUITE_P(
    ScreenChannel, ScreenChannelPhaseTest,
    ::testing::Values(
        PhaseCase{"OrdinaryOnTheTerminal", Phase::Ordinary, Route::Terminal, kWithControls, "", true},
        PhaseCase{"OrdinaryOutputRedirected", Phase::Ordinary, Route::OutputRedirected, kUntouched,
                  kWithLineEnds, false},
        PhaseCase{"OrdinaryAllRedirected", Phase::Ordinary, Route::AllRedirected, kUntouched,
                  kWithLineEnds, false},
        PhaseCase{"EditingOnTheTerminal", Phase::Editing, Route::Terminal, kInGlyphs, "", false},
        PhaseCase{"EditingOutputRedirected", Phase::Editing, Route::OutputRedirected, kInGlyphs, "",
                  false},
        PhaseCase{"EditingAllRedirected", Phase::Editing, Route::AllRedirected, kUntouched, "", false},
        PhaseCase{"FinishingOnTheTerminal", Phase::Finishing, Route::Terminal, kInGlyphs, "", true},
        PhaseCase{"FinishingOutputRedirected", Phase::Finishing, Route::OutputRedirected, kInGlyphs,
                  kWithLineEnds, true},
        PhaseCase{"FinishingAllRedirected", Phase::Finishing, Route::AllRedirected, kUntouched,
                  kWithLineEnds, true},
        PhaseCase{"DirectOnTheTerminal", Phase::Direct, Route::Terminal, kAsATeletype, "", false},
        PhaseCase{"DirectOutputRedirected", Phase::Direct, Route::OutputRedirected, kUntouched,
                  kPhaseText, false},
        PhaseCase{"DirectAllRedirected", Phase::Direct, Route::AllRedirected, kUntouched, kPhaseText,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Four phases by three routes make 12 rows. Comparing addresses also finds duplicates: the lookup
// returns one row for a pair, so a second row for it would not match itself.
TEST(ScreenChannelPhaseTest, EveryPhaseAndRouteHasOneRow) {
  EXPECT_EQ(std::size(kPhaseTable), 12u);
  for (const PhaseRow& row : kPhaseTable) {
    EXPECT_EQ(&PhaseRowFor(row.phase, row.route), &row);
  }
}

// The exception unwinds the scope, whose destructor must bring back Ordinary; otherwise later
// output would keep the finishing rules.
TEST(ScreenChannelPhaseTest, ThePhaseBeforeComesBackHoweverTheScopeEnds) {
  Output out;
  EXPECT_THROW(
      {
        const PhaseScope finishing(out.channel, Phase::Finishing);
        throw std::runtime_error("printer");
      },
      std::runtime_error);
  EXPECT_EQ(out.channel.phase(), Phase::Ordinary);
}

// The last-column rule's byte: on the screen wherever the phase writes
// it, and on paper only where the paper copies the screen.
struct OnScreenCase {
  const char* name;
  Phase phase;
  Route route;
  std::string row;
  bool copied;
};

class ScreenChannelOnScreenTest : public ::testing::TestWithParam<OnScreenCase> {};

// The tab has to appear as a character in its cell and must not go to standard output, whatever
// the route.
TEST_P(ScreenChannelOnScreenTest, Writes) {
  const OnScreenCase& c = GetParam();
  Output out;
  out.flags.output_redirected = c.route != Route::Terminal;
  out.flags.input_redirected = c.route == Route::AllRedirected;
  out.flags.printer_echo = true;
  const PhaseScope phase(out.channel, c.phase);
  out.channel.PutOnScreen('\t');
  EXPECT_EQ(out.Row(1), c.row);
  EXPECT_EQ(out.streams.output, "");
  EXPECT_EQ(out.tap.bytes, c.copied ? "\t" : "");
}

// Finishing with only the output redirected is the case to note: the byte is shown but not copied,
// although PutText is copied on that route.
INSTANTIATE_TEST_SUITE_P(
    ScreenChannel, ScreenChannelOnScreenTest,
    ::testing::Values(
        OnScreenCase{"EditingOnTheTerminal", Phase::Editing, Route::Terminal, "\t", false},
        OnScreenCase{"EditingOutputRedirected", Phase::Editing, Route::OutputRedirected, "\t", false},
        OnScreenCase{"EditingAllRedirected", Phase::Editing, Route::AllRedirected, "", false},
        OnScreenCase{"FinishingOnTheTerminal", Phase::Finishing, Route::Terminal, "\t", true},
        OnScreenCase{"FinishingOutputRedirected", Phase::Finishing, Route::OutputRedirected, "\t",
                     false},
        OnScreenCase{"FinishingAllRedirected", Phase::Finishing, Route::AllRedirected, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps through the four settings of the two flags without a new channel, so the answer has to
// follow the flags as they stand at the call.
TEST(ScreenChannelPhaseTest, EditingIsShownUnlessBothStreamsAreRedirected) {
  Output out;
  EXPECT_TRUE(out.channel.EditingShown());
  out.flags.input_redirected = true;
  EXPECT_TRUE(out.channel.EditingShown());
  out.flags.output_redirected = true;
  EXPECT_FALSE(out.channel.EditingShown());
  out.flags.input_redirected = false;
  EXPECT_TRUE(out.channel.EditingShown());
}

// The NUL and the control bytes reach the paper untranslated, unlike on standard output.
TEST(ScreenChannelEchoTest, BytesAreEchoedAsPassed) {
  Output out;
  out.flags.printer_echo = true;
  out.channel.PutText(std::string("a\t\a\f\0\r", 6));
  EXPECT_EQ(out.tap.bytes, std::string("a\t\a\f\0\r", 6));
}

// The screen breaks the line after 80 bytes, but the tap gets 81 x in a row and only the carriage
// return of the line's end.
TEST(ScreenChannelEchoTest, WrapAtTheRightEdgeIsNotEchoed) {
  Output out;
  out.flags.printer_echo = true;
  PrintLine(out.channel, std::string(81, 'x'));
  EXPECT_EQ(out.tap.bytes, std::string(81, 'x') + "\r");
}

TEST(ScreenChannelEchoTest, FitCheckLineEndIsEchoed) {
  Output out;
  out.flags.printer_echo = true;
  out.channel.PutText(std::string(59, '.'));
  // Drops the dots, so that only what PrintLine sends is compared: a carriage return first,
  // because 30 bytes from column 60 would end at 89.
  out.tap.bytes.clear();
  PrintLine(out.channel, "abc" + std::string(27, 'x'));
  EXPECT_EQ(out.tap.bytes, "\rabc" + std::string(27, 'x') + "\r");
}

// Copying is done by the channel, so calls made on the screen directly leave no trace on paper,
// not even a new line.
TEST(ScreenChannelEchoTest, ScreenOperationsOutsideTheChannelAreNotEchoed) {
  Output out;
  out.flags.printer_echo = true;
  out.screen.Clear();
  out.screen.SetFunctionKeyLine(true);
  out.screen.NewLine();
  EXPECT_EQ(out.tap.bytes, "");
}

// A printer failure at a copied byte stops the output there, on the
// screen or on standard output.
TEST(ScreenChannelEchoTest, OutputStopsAtTheByteTheTapFailedOn) {
  struct FailingTap : PaperTap {
    void CopyByte(std::uint8_t byte) override {
      if (byte == 'c') throw std::runtime_error("printer");
    }
  } tap;
  for (bool redirected : {false, true}) {
    Output out;
    out.flags.output_redirected = redirected;
    out.flags.input_redirected = redirected;
    out.flags.printer_echo = true;
    // Takes the place of the tap Output set. It is declared outside the loop and so outlives the
    // channel that points to it.
    out.channel.SetPaperTap(&tap);
    // Redirected, only a finishing reply is copied.
    const PhaseScope phase(out.channel, redirected ? Phase::Finishing : Phase::Ordinary);
    // The c arrives although its copy fails, so a byte is put out before it is copied, and d never
    // follows. Redirected text leaves in one write, yet the bytes up to c still have to be sent.
    EXPECT_THROW(out.channel.PutText("abcd"), std::runtime_error);
    EXPECT_EQ(redirected ? out.streams.output : out.Row(1), "abc") << redirected;
  }
}

// Echo may be on with no tap set; the text then goes to the screen alone.
TEST(ScreenChannelEchoTest, WithoutATapNothingFails) {
  Output out;
  out.flags.printer_echo = true;
  out.channel.SetPaperTap(nullptr);
  PrintLine(out.channel, "x");
  EXPECT_EQ(out.Row(1), "x");
}

// Random bytes through the channel, in turn ordinary and editing, redirected or not: the
// bottom row stays as the function-key line drew it.
TEST(ScreenChannelPropertyTest, RandomBytesNeverTouchTheBottomRow) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(77);
  for (bool redirected : {false, true}) {
    Output out;
    // Only the output is redirected, so the editing turns still write to the screen on the second
    // pass.
    out.flags.output_redirected = redirected;
    out.screen.SetFunctionKeyLine(true);
    const std::string bottom = out.Row(25);
    for (int step = 0; step < 5000; ++step) {
      // Switches at step 0 too, so the first 300 bytes are written in Editing and the next 300 in
      // Ordinary.
      if (step % 300 == 0) {
        out.channel.SetPhase(out.channel.phase() == Phase::Ordinary ? Phase::Editing
                                                                    : Phase::Ordinary);
      }
      out.channel.PutByte(static_cast<std::uint8_t>(random() % 256));
      const CursorRecord cursor = out.screen.cursor();
      ASSERT_GE(cursor.row, 1);
      ASSERT_LE(cursor.row, 25);
      ASSERT_GE(cursor.column, 1);
      // Column 81 is allowed: it is the wrap pending after a full row.
      ASSERT_LE(cursor.column, 81);
    }
    EXPECT_EQ(out.Row(25), bottom);
  }
}

}  // namespace
}  // namespace labels::console
