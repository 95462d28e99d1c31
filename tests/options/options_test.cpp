/*
 * Checks the command line in both directions: ParseCommandLine turns arguments into an action with
 * its list request or an error, and ListCommand writes a request back as a command. The Parse
 * helper supplies the program name and the argv layout, so a test gives only the arguments. The
 * rest covers the usage error text and the help text. Tests check the action before the request,
 * since the request is of use only when the action is List.
 */
#include "options/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <vector>

namespace labels::options {
namespace {


CommandLine Parse(std::initializer_list<const char*> arguments) {
  // The words are complete before their pointers are taken, because a growing vector would move
  // the strings and leave argv dangling. The null after the last word is not part of the count.
  std::vector<std::string> words{"labels"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, NoArgumentsIsTheDialogue) {
  EXPECT_EQ(Parse({}).action, Action::Dialogue);
  // A lone -- ends the options and leaves no arguments, which is the same as giving none.
  EXPECT_EQ(Parse({"--"}).action, Action::Dialogue);
}

TEST(CommandLine, Printers) { EXPECT_EQ(Parse({"--printers"}).action, Action::Printers); }

// Arguments are taken from left to right and the first that settles the outcome wins, so an
// unknown option after --version is not reported but one before --help is. --hel works because a
// shortened name is accepted while it fits a single option.
TEST(CommandLine, HelpAndVersionWinWhenMetFirst) {
  EXPECT_EQ(Parse({"-h"}).action, Action::Help);
  EXPECT_EQ(Parse({"--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"--hel"}).action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).action, Action::Version);
  EXPECT_EQ(Parse({"--version", "--nonsense"}).action, Action::Version);
  EXPECT_EQ(Parse({"--nonsense", "--help"}).action, Action::UsageError);
}

TEST(CommandLine, ListWithEveryOption) {
  // A value may follow as its own word or be joined with an equals sign, as in --copies=3.
  const CommandLine line = Parse({"--list", "a.csv", "--csv", "--header", "--blanks", "2",
                                  "--copies=3", "--skip", "40", "--preview"});
  ASSERT_EQ(line.action, Action::List) << line.error;
  EXPECT_EQ(line.list.file, "a.csv");
  EXPECT_EQ(line.list.format, ListFormat::Csv);
  EXPECT_TRUE(line.list.skip_header);
  EXPECT_EQ(line.list.blanks, 2u);
  EXPECT_EQ(line.list.copies, 3u);
  EXPECT_EQ(line.list.skip, 40u);
  EXPECT_EQ(line.list.destination, ListDestination::Preview);
}

TEST(CommandLine, ListReadingOptions) {
  // --line may be repeated, and the templates keep the order in which they were given. The
  // separator can be spelled tab or be a literal tab character, as the loop at the end shows.
  const CommandLine line =
      Parse({"--list", "a.csv", "--csv", "--separator", "tab", "--encoding", "WINDOWS-1252",
             "--line", "{First} {Last}", "--line={Zip} {City}", "--keep-empty-lines",
             "--replace", "--stream"});
  ASSERT_EQ(line.action, Action::List) << line.error;
  EXPECT_EQ(line.list.separator, '\t');
  EXPECT_EQ(line.list.encoding, "WINDOWS-1252");
  EXPECT_EQ(line.list.lines, (std::vector<std::string>{"{First} {Last}", "{Zip} {City}"}));
  EXPECT_TRUE(line.list.keep_empty_lines);
  EXPECT_TRUE(line.list.replace);
  EXPECT_TRUE(line.list.stream);
  EXPECT_EQ(Parse({"--list", "a", "--vcard"}).list.format, ListFormat::Vcard);
  for (const char* separator : {",", ";", "|", "\t"}) {
    EXPECT_EQ(Parse({"--list", "a", "--csv", "--separator", separator}).list.separator,
              separator[0]);
  }
}

TEST(CommandLine, TheListCommandAsksForTheSameRun) {
  const CommandLine line =
      Parse({"--list", "my list.csv", "--csv", "--header", "--separator", ";", "--encoding",
             "ISO-8859-15", "--line", "{First} {Last}", "--line", "{Zip}", "--keep-empty-lines",
             "--replace", "--copies", "2"});
  ASSERT_EQ(line.action, Action::List) << line.error;
  // Only words with characters a shell could act on are quoted: the semicolon and the templates
  // are, ISO-8859-15 is not.
  EXPECT_EQ(ListCommand(line.list),
            "labels --list 'my list.csv' --csv --header --separator ';' --encoding ISO-8859-15 "
            "--line '{First} {Last}' --line '{Zip}' --keep-empty-lines --replace --copies 2");
  // Fields put back to their defaults must vanish from the command, while the tab is written as
  // the word tab, which survives pasting where a raw one might not.
  ListRequest tab = line.list;
  tab.separator = '\t';
  tab.lines.clear();
  tab.keep_empty_lines = tab.replace = false;
  tab.encoding.clear();
  EXPECT_EQ(ListCommand(tab), "labels --list 'my list.csv' --csv --header --separator tab --copies 2");
}

TEST(CommandLine, ListDefaults) {
  const CommandLine line = Parse({"--list=-"});
  ASSERT_EQ(line.action, Action::List);
  EXPECT_EQ(line.list.file, "-");
  EXPECT_EQ(line.list.format, ListFormat::Text);
  EXPECT_FALSE(line.list.skip_header);
  // No --blanks leaves the optional empty, which is not the same as asking for 0.
  EXPECT_FALSE(line.list.blanks);
  EXPECT_EQ(line.list.copies, 1u);
  EXPECT_EQ(line.list.skip, 0u);
  EXPECT_EQ(line.list.destination, ListDestination::Printer);
}

TEST(CommandLine, CodePages) {
  // Runs over the library's own table of pages, so a page added there is tried here as well. The
  // number is kept in a variable because Parse receives only a pointer to its text.
  for (const text::CodePage page : text::kCodePages) {
    const std::string number = text::CodePageNumber(page);
    const CommandLine line = Parse({"--list", "a", "--codepage", number.c_str()});
    ASSERT_EQ(line.action, Action::List) << line.error;
    EXPECT_EQ(line.list.code_page, page);
  }
  EXPECT_EQ(Parse({"--list", "a"}).list.code_page, text::CodePage::Cp437);
}

TEST(CommandLine, TheStock) {
  const CommandLine line =
      Parse({"--list", "a", "--pitch", "9", "--across", "3", "--width=27", "--margin", "2"});
  ASSERT_EQ(line.action, Action::List) << line.error;
  EXPECT_EQ(line.list.stock, (StockRequest{.pitch = 9, .across = 3, .width = 27, .margin = 2}));
  const StockRequest defaults = Parse({"--list", "a", "--across", "3"}).list.stock;
  EXPECT_EQ(defaults.pitch, 6u);
  // Without --width the 80 columns are divided among the labels across: 80 / 3 gives 26, the
  // remainder dropped.
  EXPECT_EQ(defaults.Width(), 26u) << "80 shared out";
  EXPECT_EQ(defaults.margin, 0u);
}

// Test labels are no action of their own but a List request with alignment set, so they share the
// stock and destination options and need no file.
TEST(CommandLine, TestLabelsTakeTheStockAndThePreview) {
  const CommandLine line = Parse({"--align", "--across", "3", "--pitch", "9", "--preview"});
  ASSERT_EQ(line.action, Action::List) << line.error;
  EXPECT_TRUE(line.list.alignment);
  EXPECT_EQ(line.list.stock.across, 3u);
  EXPECT_EQ(line.list.destination, ListDestination::Preview);
  // ListCommand writes options in its own order: --pitch comes before --across although it was
  // given after it.
  EXPECT_EQ(ListCommand(line.list), "labels --align --pitch 9 --across 3 --preview");
  EXPECT_FALSE(Parse({"--list", "a"}).list.alignment);
}

// Splits at white space and knows nothing of quotes, so it suits only commands in which no word
// needs quoting.
std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// What a hint prints is the command line of the same run.
TEST(CommandLine, ListCommandIsReadBackAsTheSameRequest) {
  // The values set here differ from the defaults, so an option missing from the command would show
  // as a difference after parsing. The file name has no blank, as Words requires.
  ListRequest request;
  request.file = "list.csv";
  request.format = ListFormat::Csv;
  request.copies = 2;
  request.blanks = 1;
  request.skip = 6;
  request.code_page = text::CodePage::Cp858;
  request.stock = {.pitch = 9, .across = 3, .width = 27, .margin = 2};
  std::vector<std::string> words = Words(ListCommand(request));
  ASSERT_EQ(words.front(), "labels");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const CommandLine line = ParseCommandLine(static_cast<int>(words.size()), argv.data());
  ASSERT_EQ(line.action, Action::List) << line.error;
  EXPECT_EQ(line.list.file, request.file);
  EXPECT_EQ(line.list.format, request.format);
  EXPECT_EQ(line.list.copies, request.copies);
  EXPECT_EQ(line.list.blanks, request.blanks);
  EXPECT_EQ(line.list.skip, request.skip);
  EXPECT_EQ(line.list.code_page, request.code_page);
  EXPECT_EQ(line.list.stock, request.stock);
  ListRequest defaults;
  defaults.file = "a";
  EXPECT_EQ(ListCommand(defaults), "labels --list a") << "nothing for the defaults";
}

// --list takes the next word whatever it looks like, so --csv is the file name here and not an
// option.
TEST(CommandLine, AFileNamedLikeAnOptionIsTheListArgument) {
  const CommandLine line = Parse({"--list", "--csv"});
  ASSERT_EQ(line.action, Action::List);
  EXPECT_EQ(line.list.file, "--csv");
}

// A null error marks arguments that must not end in a usage error.
struct ErrorCase {
  std::initializer_list<const char*> arguments;
  const char* error;
};

TEST(CommandLine, UsageErrors) {
  // Shortened names are refused when several options fit: --he could be --help or --header. In -hx
  // the help is met first and wins, in -xh the unknown letter does. 4294967296 is 2^32, one more
  // than a 32-bit count holds. A row is the margin plus across times width: 4 x 64 is 256 and 3 x
  // 86 is 258, both past the 255 columns a printer line holds, although each number alone is in
  // range.
  const ErrorCase cases[] = {
      {{"--x"}, "unrecognized option '--x'"},
      {{"--x=1"}, "unrecognized option '--x=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, nullptr},  // help met first
      {{"-xh"}, "invalid option -- 'x'"},
      {{"--he"}, "option '--he' is ambiguous; possibilities: '--help' '--header'"},
      {{"--c", "--list", "a"}, "option '--c' is ambiguous; possibilities: '--csv' '--copies' '--codepage'"},
      {{"--list"}, "option '--list' requires an argument"},
      {{"--list", "a", "--copies"}, "option '--copies' requires an argument"},
      {{"--csv=yes", "--list", "a"}, "option '--csv' doesn't allow an argument"},
      {{"--help=me"}, "option '--help' doesn't allow an argument"},
      {{"ok.csv"}, "unexpected argument 'ok.csv' (to print the list in it: labels --list ok.csv)"},
      {{"--list", "a", "my list"},
       "unexpected argument 'my list' (to print the list in it: labels --list 'my list')"},
      {{"--", "--list", "a"}, "unexpected argument '--list'"},
      {{"--preview"}, "--preview needs --list FILE or --align"},
      {{"--csv"}, "--csv needs --list FILE"},
      {{"--blanks", "3"}, "--blanks needs --list FILE"},
      {{"--list", "a", "--header"}, "--header needs --csv"},
      {{"--list", "a", "--copies", "0"}, "invalid number for --copies: '0'"},
      {{"--list", "a", "--copies", "-1"}, "invalid number for --copies: '-1'"},
      {{"--list", "a", "--blanks", "2x"}, "invalid number for --blanks: '2x'"},
      {{"--list", "a", "--blanks", ""}, "invalid number for --blanks: ''"},
      {{"--list", "a", "--blanks", "4294967296"}, "invalid number for --blanks: '4294967296'"},
      {{"--list", "a", "--skip", "+3"}, "invalid number for --skip: '+3'"},
      {{"--list", "a", "--codepage", "1252"},
       "unknown code page for --codepage: '1252' (known: 437 850 858 852 866)"},
      {{"--list", "a", "--codepage", "cp850"},
       "unknown code page for --codepage: 'cp850' (known: 437 850 858 852 866)"},
      {{"--codepage", "850"}, "--codepage needs --list FILE"},
      {{"--across", "2"}, "--across needs --list FILE or --align"},
      {{"--printers", "--list", "a"}, "--list cannot go with --printers"},
      {{"--printers", "--csv"}, "--printers takes no other option"},
      {{"--across", "2", "--printers"}, "--printers takes no other option"},
      {{"--align", "--list", "a"}, "--list cannot go with --align"},
      {{"--list", "a", "--align"}, "--align cannot go with --list"},
      {{"--align", "--copies", "2"}, "--copies needs --list FILE"},
      {{"--align", "--across", "4", "--width", "64"},
       "--margin 0 and --across 4 of --width 64 make 256 columns; a printer line holds at most 255"},
      {{"--list", "a", "--across", "5"}, "invalid number for --across: '5' (1 to 4)"},
      {{"--list", "a", "--across", "0"}, "invalid number for --across: '0' (1 to 4)"},
      {{"--list", "a", "--pitch", "2"}, "invalid number for --pitch: '2' (3 to 66)"},
      {{"--list", "a", "--width", "0"}, "invalid number for --width: '0' (1 to 255)"},
      {{"--list", "a", "--margin", "x"}, "invalid number for --margin: 'x' (0 to 254)"},
      {{"--list", "a", "--across", "3", "--width", "86"},
       "--margin 0 and --across 3 of --width 86 make 258 columns; a printer line holds at most 255"},
      {{"--list", "a", "--csv", "--vcard"}, "--csv and --vcard name two kinds of list; give one"},
      {{"--list", "a", "--separator", ";"}, "--separator needs --csv"},
      {{"--list", "a", "--csv", "--separator", ":"},
       "invalid separator for --separator: ':' (one of , ; | or tab)"},
      {{"--list", "a", "--keep-empty-lines"}, "--keep-empty-lines needs --line or --vcard"},
      {{"--list", "a", "--line", "{First"},
       "--line '{First': '{' without its '}' (a brace itself is written '{{')"},
      {{"--list", "a", "--encoding", "UTF-16"},
       "unknown encoding for --encoding: 'UTF-16' (a one-byte encoding such as WINDOWS-1252 or "
       "ISO-8859-15; UTF-8, and UTF-16 with its byte order mark, need none)"},
      {{"--line", "{1}"}, "--line needs --list FILE"},
      {{"--replace"}, "--replace needs --list FILE"},
      {{"--list", "a", "--stream", "--across", "2"},
       "--stream prints each label as it comes, a row of its own; --across needs whole rows"},
  };
  for (const ErrorCase& c : cases) {
    const CommandLine line = Parse(c.arguments);
    if (c.error == nullptr) {
      EXPECT_NE(line.action, Action::UsageError) << *c.arguments.begin();
      // Leaving here also keeps the null pointer out of the text comparison below.
      continue;
    }
    // The action is checked as well as the text, since a caller that goes by the action would
    // otherwise carry on with a faulty request.
    EXPECT_EQ(line.action, Action::UsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLine, UsageErrorTextPointsAtHelp) {
  // The message is wrapped, not changed: the program name goes in front, and a second line points
  // at --help.
  EXPECT_EQ(UsageErrorText("unrecognized option '--x'"),
            "labels: unrecognized option '--x'\nTry 'labels --help' for more information.\n");
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  // Entries include the name of the value, such as --copies N, so the help must show that an
  // option takes one and not merely mention it.
  for (const char* option : {"--list FILE", "--csv", "--header", "--blanks N", "--copies N",
                             "--skip K", "--preview", "--codepage N", "--align", "--printers",
                             "--pitch LINES", "--across N", "--width COLUMNS", "--margin COLUMNS",
                             "-h, --help", "-V, --version", "--separator C", "--vcard",
                             "--line TEMPLATE", "--keep-empty-lines", "--encoding NAME",
                             "--replace", "--stream"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Both forms of use must open the text, so a match further down does not count.
  EXPECT_TRUE(help.starts_with("Usage: labels [OPTION]...\n  or:  labels --list FILE"));
  // A text, a CSV and a spooler example.
  const std::size_t examples = help.find("\nPrinting a list:\n");
  // Stops here when the heading is missing, because the position is the starting point of the
  // searches below.
  ASSERT_NE(examples, std::string::npos);
  for (const char* example : {"labels --list addresses.txt\n", "--csv --header\n",
                              "LABELS_PRINTER=cups:"}) {
    // Searching from the heading onwards keeps a mention in the option list from passing for an
    // example.
    EXPECT_NE(help.find(example, examples), std::string::npos) << example;
  }
}

}  // namespace
}  // namespace labels::options
