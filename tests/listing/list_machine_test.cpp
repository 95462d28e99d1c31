/*
 * Runs the whole list command in memory and checks its exit status, its messages and whether it
 * makes a printer. ListMachineRun holds the request, the file's contents, a fake printer and the
 * collected output; Go wires them into a ListMachine as callbacks and calls RunListMachine. The
 * fields are set before Go and read after it, so each case uses a fresh ListMachineRun.
 */
#include "listing/list_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "fakes/fake_parts.h"

namespace labels::listing {
namespace {

// A printer the run may take, watched from the test after the run let go.
class BorrowedPrinter : public devices::PrinterDevice {
 public:
  // Holds a reference and owns nothing: the machine may destroy this wrapper while the
  // FakePrinter, which must outlive it, keeps its bytes for the test.
  explicit BorrowedPrinter(fakes::FakePrinter& printer) : printer_(printer) {}
  devices::DeviceStatus Open() override { return printer_.Open(); }
  devices::WriteResult Write(devices::Bytes bytes) override { return printer_.Write(bytes); }
  void Close() override { printer_.Close(); }
  devices::DeviceFailure Failure() const override { return printer_.Failure(); }

 private:
  fakes::FakePrinter& printer_;
};

// A list file in memory, read as often as asked, in one block; or the
// reason it cannot be opened.
class MemoryList : public system::BlockFile {
 public:
  explicit MemoryList(std::string bytes) : bytes_(std::move(bytes)) {}
  // The answer of take, which could ask to stop, does not matter with a single block. The empty
  // string returned means that reading met no error.
  std::string Read(const std::function<bool(std::string_view block)>& take) override {
    (void)take(bytes_);
    return {};
  }

 private:
  std::string bytes_;
};

// A list's bytes, or why it could not be read.
struct FileContents {
  std::string bytes;
  std::string error;
};

// The two halves exclude each other: a reason comes with a null file, a file with an empty reason.
system::OpenedBlockFile Opened(const FileContents& file) {
  if (!file.error.empty()) return {nullptr, file.error};
  return {std::make_unique<MemoryList>(file.bytes), {}};
}

struct ListMachineRun {
  options::ListRequest request;
  FileContents file{.bytes = "A\n\nB\n", .error = ""};
  // An errno value, with 0 for success.
  int output_error = 0;  // what each write to standard output meets
  fakes::FakePrinter printer;
  std::string output;
  std::string error;
  int printers_made = 0;

  int Go() {
    // The callbacks capture this, so the machine is kept local to Go and does not outlast the run
    // it refers to.
    const ListMachine machine{
        .request = request,
        .printer_name = "/dev/usb/lp9",
        .open_list = [this](const std::string&) { return Opened(file); },
        .read_list_in_pieces =
            [this](const std::string&, const std::function<void(std::string_view)>& take) {
              // As in Opened, an error wins over the bytes: take is not called and the reason is
              // returned, while a good read returns the empty error.
              if (file.error.empty()) take(file.bytes);
              return file.error;
            },
        .open_printer =
            [this] {
              // Counted when the machine asks for a printer, not when it opens one, so a printer
              // made without need shows up.
              ++printers_made;
              return std::make_unique<BorrowedPrinter>(printer);
            },
        .standard_output =
            [this](std::string_view text) {
              // A failing write leaves no text behind, as if nothing had reached the output.
              if (output_error == 0) output += text;
              return output_error;
            },
        .standard_error =
            [this](std::string_view text) {
              error += text;
              return 0;
            },
    };
    return RunListMachine(machine);
  }
};

options::ListRequest Request(std::string file, bool preview = false) {
  options::ListRequest request;
  request.file = std::move(file);
  if (preview) request.destination = options::ListDestination::Preview;
  return request;
}

// Each way to end is told apart by status and by the exact text on standard error. "-" is named as
// standard input in the message. EPIPE on a preview ends silently with 128 + SIGPIPE, as a program
// stopped by that signal would appear to a shell, while ENOSPC gets kOutputFailed and a line.
TEST(ListMachine, EachEndHasItsStatusAndLine) {
  struct Case {
    const char* name;
    options::ListRequest request;
    FileContents file;
    int output_error;
    int status;
    std::string error;
  } cases[] = {
      {"printed", Request("a.txt"), {"A\n\nB\n", ""}, 0, 0,
       "2 labels printed to /dev/usb/lp9\n"},
      {"unreadable", Request("a.txt"), {"", "No such file or directory"}, 0, kListUnreadable,
       "labels: a.txt: No such file or directory\n"},
      {"unreadable standard input", Request("-"), {"", "Is a directory"}, 0, kListUnreadable,
       "labels: standard input: Is a directory\n"},
      {"refused", Request("a.txt"), {"1\n2\n3\n4\n5\n", ""}, 0, kListRefused,
       "labels: a.txt:5: a label has at most 4 lines (an empty line ends a label)\n"},
      {"preview", Request("a.txt", true), {"A\n", ""}, 0, 0, ""},
      {"preview reader left", Request("a.txt", true), {"A\n", ""}, EPIPE, 128 + SIGPIPE, ""},
      {"preview disk full", Request("a.txt", true), {"A\n", ""}, ENOSPC, kOutputFailed,
       "labels: standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    ListMachineRun run;
    run.request = c.request;
    run.file = c.file;
    run.output_error = c.output_error;
    EXPECT_EQ(run.Go(), c.status) << c.name;
    EXPECT_EQ(run.error, c.error) << c.name;
  }
}

// A list refused at its fifth line and a preview must both leave the printer factory uncalled; a
// printed list calls it once.
TEST(ListMachine, ThePrinterIsMadeOnlyForAListThatPrints) {
  ListMachineRun refused;
  refused.file.bytes = "1\n2\n3\n4\n5\n";
  refused.request = Request("a.txt");
  refused.Go();
  EXPECT_EQ(refused.printers_made, 0);

  ListMachineRun preview;
  preview.request = Request("a.txt", true);
  preview.Go();
  EXPECT_EQ(preview.printers_made, 0);
  EXPECT_NE(preview.output.find("A"), std::string::npos);

  ListMachineRun printed;
  printed.request = Request("a.txt");
  printed.Go();
  EXPECT_EQ(printed.printers_made, 1);
  // Each label takes six lines: its one line of text and five empty ones bring the next label to
  // the same place.
  EXPECT_EQ(printed.printer.bytes, "A\r\n\r\n\r\n\r\n\r\n\r\nB\r\n\r\n\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace labels::listing
