#include "options/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace labels::options {
namespace {


CommandLine Parse(std::initializer_list<const char*> arguments) {
  std::vector<std::string> words{"labels"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, NoArgumentsIsTheDialogue) {
  EXPECT_EQ(Parse({}).action, Action::Dialogue);
  EXPECT_EQ(Parse({"--"}).action, Action::Dialogue);
}

TEST(CommandLine, HelpAndVersionWinWhenMetFirst) {
  EXPECT_EQ(Parse({"-h"}).action, Action::Help);
  EXPECT_EQ(Parse({"--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"--hel"}).action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).action, Action::Version);
  EXPECT_EQ(Parse({"--version", "--nonsense"}).action, Action::Version);
  EXPECT_EQ(Parse({"--nonsense", "--help"}).action, Action::UsageError);
}

TEST(CommandLine, ListWithEveryOption) {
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
  EXPECT_EQ(ListCommand(line.list),
            "labels --list 'my list.csv' --csv --header --separator ';' --encoding ISO-8859-15 "
            "--line '{First} {Last}' --line '{Zip}' --keep-empty-lines --replace --copies 2");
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
  EXPECT_FALSE(line.list.blanks);
  EXPECT_EQ(line.list.copies, 1u);
  EXPECT_EQ(line.list.skip, 0u);
  EXPECT_EQ(line.list.destination, ListDestination::Printer);
}

TEST(CommandLine, AFileNamedLikeAnOptionIsTheListArgument) {
  const CommandLine line = Parse({"--list", "--csv"});
  ASSERT_EQ(line.action, Action::List);
  EXPECT_EQ(line.list.file, "--csv");
}

struct ErrorCase {
  std::initializer_list<const char*> arguments;
  const char* error;
};

TEST(CommandLine, UsageErrors) {
  const ErrorCase cases[] = {
      {{"--x"}, "unrecognized option '--x'"},
      {{"--x=1"}, "unrecognized option '--x=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, nullptr},  // help met first
      {{"-xh"}, "invalid option -- 'x'"},
      {{"--he"}, "option '--he' is ambiguous; possibilities: '--help' '--header'"},
      {{"--c", "--list", "a"}, "option '--c' is ambiguous; possibilities: '--csv' '--copies'"},
      {{"--list"}, "option '--list' requires an argument"},
      {{"--list", "a", "--copies"}, "option '--copies' requires an argument"},
      {{"--csv=yes", "--list", "a"}, "option '--csv' doesn't allow an argument"},
      {{"--help=me"}, "option '--help' doesn't allow an argument"},
      {{"ok.csv"}, "unexpected argument 'ok.csv' (to print the list in it: labels --list ok.csv)"},
      {{"--list", "a", "my list"},
       "unexpected argument 'my list' (to print the list in it: labels --list 'my list')"},
      {{"--", "--list", "a"}, "unexpected argument '--list'"},
      {{"--preview"}, "--preview needs --list FILE"},
      {{"--csv"}, "--csv needs --list FILE"},
      {{"--blanks", "3"}, "--blanks needs --list FILE"},
      {{"--list", "a", "--header"}, "--header needs --csv"},
      {{"--list", "a", "--copies", "0"}, "invalid number for --copies: '0'"},
      {{"--list", "a", "--copies", "-1"}, "invalid number for --copies: '-1'"},
      {{"--list", "a", "--blanks", "2x"}, "invalid number for --blanks: '2x'"},
      {{"--list", "a", "--blanks", ""}, "invalid number for --blanks: ''"},
      {{"--list", "a", "--blanks", "4294967296"}, "invalid number for --blanks: '4294967296'"},
      {{"--list", "a", "--skip", "+3"}, "invalid number for --skip: '+3'"},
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
  };
  for (const ErrorCase& c : cases) {
    const CommandLine line = Parse(c.arguments);
    if (c.error == nullptr) {
      EXPECT_NE(line.action, Action::UsageError) << *c.arguments.begin();
      continue;
    }
    EXPECT_EQ(line.action, Action::UsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLine, UsageErrorTextPointsAtHelp) {
  EXPECT_EQ(UsageErrorText("unrecognized option '--x'"),
            "labels: unrecognized option '--x'\nTry 'labels --help' for more information.\n");
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option : {"--list FILE", "--csv", "--header", "--blanks N", "--copies N",
                             "--skip K", "--preview", "-h, --help", "-V, --version",
                             "--separator C", "--vcard", "--line TEMPLATE", "--keep-empty-lines",
                             "--encoding NAME", "--replace", "--stream"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(help.starts_with("Usage: labels [OPTION]...\n  or:  labels --list FILE"));
  // A text, a CSV and a spooler example.
  const std::size_t examples = help.find("\nPrinting a list:\n");
  ASSERT_NE(examples, std::string::npos);
  for (const char* example : {"labels --list addresses.txt\n", "--csv --header\n",
                              "LABELS_PRINTER=cups:"}) {
    EXPECT_NE(help.find(example, examples), std::string::npos) << example;
  }
}

}  // namespace
}  // namespace labels::options
