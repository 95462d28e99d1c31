/*
 * Checks that LinuxDisplay sends exactly the bytes a Renderer makes, each screen in a single
 * write. A second Renderer serves as the reference: it gets the same screens and window sizes in
 * the same order, and its output is compared with what arrives at the other end of a packet socket
 * or a pseudo-terminal. The last test hangs the terminal up and expects the run to end through
 * LinuxSignals rather than through an exception from the display.
 */
#include "terminal/linux_display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "terminal/linux_terminal.h"
#include "support/terminal_fixture.h"

namespace labels::terminal {
namespace {

using testing::Pty;

constexpr WindowSize kWindow{.rows = 4, .columns = 10};

// A small screen with some text and the cursor in it.
struct Screen {
  // The text is ten characters long and fills the first ten of the 40 cells. Its last two, 0x01
  // and 0xC9, are a control position and a high byte, so the charset conversion is exercised too.
  // The cast keeps 0xC9 at 201 where char is signed.
  Screen() : cells(4 * 10) {
    const std::string text = "Line 1: \x01\xc9";
    for (std::size_t i = 0; i < text.size(); ++i) cells[i].character = static_cast<std::uint8_t>(text[i]);
  }
  ScreenView View() const { return {4, 10, cells, 1, 11, CursorShape::Overwrite}; }
  std::vector<Cell> cells;
};

// Each write on a SOCK_SEQPACKET socket is one packet, so one receive
// shows exactly what one write carried.
struct PacketPair {
  PacketPair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) throw std::runtime_error("socketpair");
    display_end = system::FileDescriptor(ends[0]);
    reader = system::FileDescriptor(ends[1]);
  }
  // Never waits: with no packet there it returns nullopt, which is how the tests show that nothing
  // more was written. A packet longer than the buffer would be cut off at its end, so screens used
  // here must stay below 64 KB.
  std::optional<std::string> NextWrite() const {
    char bytes[65536];
    const ssize_t got = recv(reader.get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0) return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(got));
  }
  // The display is given just the descriptor's number, so the pair is declared before it in each
  // test and is destroyed after it.
  system::FileDescriptor display_end;
  system::FileDescriptor reader;
};

TEST(LinuxDisplay, ShowWritesTheRenderersBytesInOneWrite) {
  PacketPair packets;
  system::LinuxSignals signals(system::HandlerRecord(), [] {});
  LinuxDisplay display(packets.display_end.get(), text::TerminalCharset::Utf8(), signals, kWindow);
  Renderer reference(text::TerminalCharset::Utf8(), ShapeDialect::Any, kWindow);
  Screen screen;

  display.Show(screen.View());
  EXPECT_EQ(packets.NextWrite(), reference.Render(screen.View()));
  // A screen split over two writes would leave a second packet here.
  EXPECT_EQ(packets.NextWrite(), std::nullopt);

  screen.cells[20].character = 'Z';
  display.Show(screen.View());
  EXPECT_EQ(packets.NextWrite(), reference.Render(screen.View()));
  EXPECT_EQ(packets.NextWrite(), std::nullopt);
}

// A resize or a continue: the window's new size is taken at once and
// everything is drawn again, clipped to it.
TEST(LinuxDisplay, RedrawTakesTheWindowAndDrawsEverythingAgain) {
  PacketPair packets;
  system::LinuxSignals signals(system::HandlerRecord(), [] {});
  LinuxDisplay display(packets.display_end.get(), text::TerminalCharset::Ascii(), signals, kWindow);
  Renderer reference(text::TerminalCharset::Ascii(), ShapeDialect::Any, kWindow);
  Screen screen;
  EXPECT_EQ(display.Window(), kWindow);
  display.Show(screen.View());
  // Called for its effect on the reference, which must have seen this screen too before the two
  // can be compared again.
  reference.Render(screen.View());
  // Takes the first screen's packet away, so that the loop reads what comes after Redraw.
  packets.NextWrite();

  // The first pass keeps the size, as after a continue, and must still draw everything; the second
  // shrinks the window to 2 by 5. Redraw itself must write nothing, or NextWrite would return that
  // packet instead of the screen.
  for (const WindowSize window : {kWindow, WindowSize{.rows = 2, .columns = 5}}) {
    display.Redraw(window);
    reference.SetWindow(window);
    EXPECT_EQ(display.Window(), window);
    display.Show(screen.View());
    EXPECT_EQ(packets.NextWrite(), reference.Render(screen.View()));
  }
}

TEST(LinuxDisplay, BellSoundsAtOnce) {
  PacketPair packets;
  system::LinuxSignals signals(system::HandlerRecord(), [] {});
  LinuxDisplay display(packets.display_end.get(), text::TerminalCharset::Utf8(), signals, kWindow);
  display.Bell();
  EXPECT_EQ(packets.NextWrite(), "\a");
}

TEST(LinuxDisplay, ReachesATerminalByteForByte) {
  Pty pty;
  TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  // Reads away what the terminal has shown so far, so that the comparison sees the screen's bytes
  // alone.
  pty.ReadShown(50);
  system::LinuxSignals signals(system::HandlerRecord(), [] {});
  LinuxDisplay display(pty.terminal.get(), text::TerminalCharset::Utf8(), signals, kWindow);
  Screen screen;
  display.Show(screen.View());
  EXPECT_EQ(pty.ReadShown(), Renderer(text::TerminalCharset::Utf8(), ShapeDialect::Any, kWindow).Render(screen.View()));
}

// Show and Bell must both return normally on the dead terminal. The hang-up comes out later, at
// signals.Check(), as an EndSignal carrying SIGHUP, so the program leaves by the same path as for
// a signal.
TEST(LinuxDisplay, AHungUpTerminalEndsTheRunInsteadOfBeingWrittenForever) {
  Pty pty;
  system::LinuxSignals signals(system::HandlerRecord(), [] {});
  LinuxDisplay display(pty.terminal.get(), text::TerminalCharset::Utf8(), signals, kWindow);
  pty.HangUp();
  Screen screen;
  EXPECT_NO_THROW(display.Show(screen.View()));
  EXPECT_NO_THROW(display.Bell());
  try {
    signals.Check();
    ADD_FAILURE() << "the run goes on";
  } catch (const system::EndSignal& end) {
    EXPECT_EQ(end.number, SIGHUP);
  }
}

}  // namespace
}  // namespace labels::terminal
