// Address lists as people keep them: spreadsheet exports, contacts, a
// program that sends labels one at a time.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "e2e/harness.h"
#include "e2e/list_commands.h"

namespace labels::e2e {
namespace {

// Runs the built program on address lists and compares its exit status, the bytes in the printer
// file and its standard error with exact expectations. RunList makes a one-shot run with standard
// input closed and reads the captured streams once the program has ended. StreamedRun keeps a pipe
// to the program open instead, so a test can look at the printer file between two labels. Printer
// files are created empty beforehand, so reading "" from one means that nothing was printed.
RedirectedRun RunList(const std::vector<std::string>& arguments, const std::string& printer) {
  TempDir dir;
  const std::string out = dir.File("stdout");
  const std::string error = dir.File("stderr");
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int error_fd = open(error.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t child = fork();
  if (child == 0) {
    // dup2 gives copies without the close-on-exec flag, so the program keeps descriptors 1 and 2
    // while the originals close at exec. Status 126 marks a failed redirection and differs from
    // the statuses the tests expect.
    if (dup2(out_fd, 1) < 0 || dup2(error_fd, 2) < 0) _exit(126);
    close(0);
    ExecProgram({{"LABELS_PRINTER", printer}}, arguments);
  }
  close(out_fd);
  close(error_fd);
  const Exit exit = WaitProcess(child);
  // Both files have to be read here, after the program has ended and before dir's destructor
  // removes them.
  return {ReadFile(out), ReadFile(error), exit};
}

// Each template is an option and its value, one pair per label line. The exports also have a
// Country column, which no template names, so no country appears in the expected labels.
const std::vector<std::string> kTemplates{"--line", "{First} {Last}", "--line", "{Company}",
                                          "--line", "{Street}",       "--line", "{Zip} {City}"};

// The three addresses of every export, by the templates: the missing
// companies leave no gap, and what code page 437 lacks is replaced (Ø is
// the dialogue's too, by the glyph of 0xED).
const std::vector<Lines> kExportLabels{
    {"Anna M\x81ller", "Caf\x82 \"Zur Post\"", "Hauptstra\xE1" "e 5", "80331 M\x81nchen"},
    {"John O'Neil", "12 \"Old\" Road, Flat 3", "SW1A 1AA London", ""},
    {"Soren \xEDrsted", "Norregade 1", "1165 Kobenhavn K", ""},
};

TEST(AddressLists, ASpreadsheetExportInEachFormPrintsTheSameLabels) {
  struct Case {
    const char* file;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"export_comma.csv", {}},                              // UTF-8 with a BOM, commas
      {"export_semicolon.csv", {}},                          // semicolons, found
      {"export_semicolon.csv", {"--separator", ";"}},
      {"export_unicode.txt", {}},                            // UTF-16 LE with a BOM, tabs
      {"export_windows1252.csv", {"--encoding", "WINDOWS-1252"}},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that one case's labels cannot count for the next.
    TempDir dir;
    const std::string printer = dir.Printer();
    std::vector<std::string> arguments{"--list", kLists + "/" + c.file, "--csv", "--header",
                                       "--replace"};
    arguments.insert(arguments.end(), kTemplates.begin(), kTemplates.end());
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RedirectedRun run = RunList(arguments, printer);
    EXPECT_EQ(run.exit.code, 0) << c.file << ": " << run.error;
    EXPECT_EQ(ReadFile(printer), Stream(kExportLabels)) << c.file;
    // The five are the two curly quotes around Zur Post and the three ø of Søren, Nørregade and
    // København. The Ø of Ørsted has a glyph of its own, 0xED, and is not counted.
    EXPECT_EQ(run.error, "3 labels printed to " + printer +
                             " (2 empty records skipped, 5 characters replaced)\n")
        << c.file;
  }
}

TEST(AddressLists, WithoutReplaceEveryMissingCharacterIsNamedAndNothingPrinted) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const std::string file = kLists + "/export_comma.csv";
  std::vector<std::string> arguments{"--list", file, "--csv", "--header"};
  arguments.insert(arguments.end(), kTemplates.begin(), kTemplates.end());
  const RedirectedRun run = RunList(arguments, printer);
  EXPECT_EQ(run.exit.code, 65);
  const std::string where = "labels: " + file + ":";
  EXPECT_EQ(run.error, where + "2:18: '“' has no code page 437 character\n" +
                           where + "2:27: '”' has no code page 437 character\n" +
                           where + "4:2: 'ø' has no code page 437 character\n" +
                           where + "4:16: 'ø' has no code page 437 character\n" +
                           where + "4:33: 'ø' has no code page 437 character\n" +
                           "labels: --replace prints each character the printer lacks as its "
                           "nearest form\n");
  // A list from a file is all or nothing: John O'Neil's record has no refused character, yet it is
  // not printed either.
  EXPECT_EQ(ReadFile(printer), "");
}

TEST(AddressLists, TheUsualSlipsGetAHint) {
  TempDir dir;
  const std::string printer = dir.Printer();
  // Without --csv, the export is one text entry of six lines.
  const RedirectedRun text = RunList({"--list", kLists + "/export_semicolon.csv"}, printer);
  EXPECT_EQ(text.exit.code, 65);
  EXPECT_TRUE(text.error.ends_with("labels: to read " + kLists +
                                   "/export_semicolon.csv as CSV, one record per label, add --csv\n"))
      << text.error;
  const RedirectedRun misnamed =
      RunList({"--list", kLists + "/export_semicolon.csv", "--csv", "--header", "--line", "{Name}"},
              printer);
  EXPECT_EQ(misnamed.exit.code, 2);
  EXPECT_EQ(misnamed.error, "labels: " + kLists +
                                "/export_semicolon.csv: --line '{Name}': no column 'Name'; the "
                                "columns are: First, Last, Company, Street, Zip, City, Country\n");
  // Both runs were given this printer file, so one check covers them.
  EXPECT_EQ(ReadFile(printer), "");
}

TEST(AddressLists, ContactsOfEveryVcardVersion) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run = RunList({"--list", kLists + "/contacts.vcf", "--vcard"}, printer);
  EXPECT_EQ(run.exit.code, 0) << run.error;
  // Literals are split after \xE1 and \xA4 because a hex escape takes in every hex digit that
  // follows, and the next letter is an e or an a.
  EXPECT_EQ(ReadFile(printer),
            Stream({{"Anna M\x81ller", "Hauptstra\xE1" "e 5", "80331 M\x81nchen", "Deutschland"},
                    {"O'Neil, John", "12 \"Old\" Road, Flat 3", "SW1A 1AA London", "UK"},
                    {"Jos\x82 N\xA3\xA4" "ez", "Calle del Sol 2", "41001 Sevilla", "Espa\xA4" "a"}}));
  EXPECT_EQ(run.error, "labels: 1 card without an address, not printed: Nobody Home\n"
                       "3 labels printed to " + printer + "\n");
}

// The program's standard input a pipe the test writes a label at a time.
class StreamedRun {
 public:
  StreamedRun(const std::vector<std::string>& arguments, const std::string& printer) {
    int ends[2];
    // Close-on-exec matters for the write end: if the program inherited it, closing input_ would
    // never give it an end of input.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    input_ = ends[1];
    error_path_ = dir_.File("stderr");
    const int error = open(error_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    child_ = fork();
    if (child_ == 0) {
      if (dup2(ends[0], 0) < 0 || dup2(error, 2) < 0) _exit(126);
      ExecProgram({{"LABELS_PRINTER", printer}}, arguments);
    }
    close(ends[0]);
    close(error);
  }
  ~StreamedRun() {
    if (input_ >= 0) close(input_);
    // After Finish or a failed fork child_ is -1, and kill(-1) would signal every process the user
    // may signal.
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  StreamedRun(const StreamedRun&) = delete;
  StreamedRun& operator=(const StreamedRun&) = delete;

  void Send(const std::string& bytes) const {
    if (write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the program's input");
    }
  }
  // Closing the pipe must come first, since it is the end of input the program waits for. Call it
  // once; the -1 values then tell the destructor that nothing is left to clean up.
  Exit Finish() {
    close(input_);
    input_ = -1;
    const Exit exit = WaitProcess(child_);
    child_ = -1;
    return exit;
  }
  std::string Error() const { return ReadFile(error_path_); }

 private:
  TempDir dir_;
  std::string error_path_;
  int input_ = -1;
  pid_t child_ = -1;
};

// Whether the file holds exactly these bytes within the time.
bool WaitForBytes(const std::string& file, const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The whole file is compared, so callers pass everything printed so far, and surplus bytes fail
  // too.
  while (ReadFile(file) != bytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return true;
}

TEST(AddressLists, AStreamPrintsEachLabelBeforeTheNextIsSent) {
  TempDir dir;
  const std::string printer = dir.Printer();
  StreamedRun run({"--list", "-", "--stream", "--blanks", "1"}, printer);
  const std::string first = kBlankLabel + LabelBytes({"Ann Lee", "1 Main St", "", ""});
  run.Send("Ann Lee\n1 Main St\n\n");
  // Nothing further has been sent yet, so the label cannot depend on later input; the empty line
  // alone completed the entry.
  EXPECT_TRUE(WaitForBytes(printer, first)) << ReadFile(printer);
  run.Send("\xC5\x81ukasz\n\n");  // refused, named, and passed over
  run.Send("Bob Ray\n");
  const std::string second = first + LabelBytes({"Bob Ray", "", "", ""});
  run.Send("\n");
  EXPECT_TRUE(WaitForBytes(printer, second)) << ReadFile(printer);
  const Exit exit = run.Finish();
  // One refused entry sets the status, although both good labels were printed.
  EXPECT_EQ(exit.code, 65);
  EXPECT_EQ(ReadFile(printer), second);
  EXPECT_EQ(run.Error(), "labels: standard input:4:1: '\xC5\x81' has no code page 437 character\n"
                         "1 blank label and 2 labels printed to " + printer +
                             " (1 entry refused)\n");
}

TEST(AddressLists, AStreamWithATemplateTheHeaderLacksPrintsNothing) {
  TempDir dir;
  const std::string printer = dir.Printer();
  StreamedRun run({"--list", "-", "--stream", "--csv", "--header", "--blanks", "2", "--line",
                   "{Name}"},
                  printer);
  run.Send("First,Last\nAnn,Lee\n");
  const Exit exit = run.Finish();
  EXPECT_EQ(exit.code, 2);
  EXPECT_EQ(run.Error(),
            "labels: standard input: --line '{Name}': no column 'Name'; the columns are: First, "
            "Last\n");
  // Even the two blank labels asked for are held back when the header lacks a column.
  EXPECT_EQ(ReadFile(printer), "");
}

}  // namespace
}  // namespace labels::e2e
