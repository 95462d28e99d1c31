/*
 * Turns the program's arguments into a checked CommandLine, and a ListRequest back into the
 * command that asks for it. Parser steps through getopt_long and stores each option in the request
 * at once, while Ask and Note record which run was asked for and which options depend on one.
 * Combinations are checked only after the scan, so options that belong together may come in either
 * order. The first error ends the scan and becomes the result. One table of names serves the scan,
 * ListCommand and many of the messages; the help text is written out by hand.
 */
#include "options/options.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "options/environment.h"
#include "text/quoting.h"
#include "options/line_template.h"
#include "text/one_byte_encoding.h"

#ifndef LABELS_VERSION
#error "LABELS_VERSION comes from the build"
#endif

namespace labels::options {

namespace {

// Long-only options have codes past every character.
enum OptionCode : int {
  // Help and version use their short letters as codes, so -h and --help reach Parse as the same
  // value.
  kHelp = 'h',
  kVersion = 'V',
  // The codes below count up from here, and OptionError takes everything from kList on as a
  // long-only option. A new one therefore goes after this line, never before it.
  kList = 256,
  kCsv,
  kHeader,
  kBlanks,
  kCopies,
  kSkip,
  kPreview,
  kCodePage,
  kPitch,
  kAcross,
  kWidth,
  kMargin,
  kAlign,
  kPrinters,
  kVcard,
  kLine,
  kKeepEmptyLines,
  kSeparator,
  kEncoding,
  kReplace,
  kStream,
};

// 23 options and the closing row of nulls that getopt_long needs to find the end. The null third
// field makes it return the code in the fourth. A new option needs the array size raised with it,
// or the closing row no longer fits.
constexpr std::array<option, 24> kLongOptions{{
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"list", required_argument, nullptr, kList},
    {"csv", no_argument, nullptr, kCsv},
    {"header", no_argument, nullptr, kHeader},
    {"blanks", required_argument, nullptr, kBlanks},
    {"copies", required_argument, nullptr, kCopies},
    {"skip", required_argument, nullptr, kSkip},
    {"preview", no_argument, nullptr, kPreview},
    {"codepage", required_argument, nullptr, kCodePage},
    {"pitch", required_argument, nullptr, kPitch},
    {"across", required_argument, nullptr, kAcross},
    {"width", required_argument, nullptr, kWidth},
    {"margin", required_argument, nullptr, kMargin},
    {"align", no_argument, nullptr, kAlign},
    {"printers", no_argument, nullptr, kPrinters},
    {"vcard", no_argument, nullptr, kVcard},
    {"line", required_argument, nullptr, kLine},
    {"keep-empty-lines", no_argument, nullptr, kKeepEmptyLines},
    {"separator", required_argument, nullptr, kSeparator},
    {"encoding", required_argument, nullptr, kEncoding},
    {"replace", no_argument, nullptr, kReplace},
    {"stream", no_argument, nullptr, kStream},
    {nullptr, 0, nullptr, 0},
}};

// A leading ':' makes a missing argument ':' instead of '?'.
constexpr const char* kShortOptions = ":hV";

// Searches the table by code and gives an empty name for a code it lacks. The views point at
// string literals, so they stay valid after the call.
std::string_view NameOf(int code) {
  for (const option& entry : kLongOptions) {
    if (entry.name != nullptr && entry.val == code) return entry.name;
  }
  return {};
}

std::string Quoted(std::string_view text) { return text::InQuotes(text); }

// The long options that the typed text could abbreviate.
std::vector<std::string_view> Matches(std::string_view typed) {
  // Needs the two leading dashes to be there; they are, since optopt is 0 only for a long option.
  // With the part from '=' on cut off too, --co=5 is looked up as "co" and finds copies and
  // codepage.
  typed.remove_prefix(2);
  typed = typed.substr(0, typed.find('='));
  std::vector<std::string_view> found;
  for (const option& entry : kLongOptions) {
    // The null test has to come first: a string_view cannot be built from the null name of the
    // closing row.
    if (entry.name != nullptr && std::string_view(entry.name).starts_with(typed)) {
      found.push_back(entry.name);
    }
  }
  return found;
}

// getopt_long reports an unknown and an ambiguous option the same way, so the matches are counted
// again here to tell them apart. --colour matches nothing and is unrecognized; --pr matches
// preview and printers and is ambiguous. A single match would have been accepted as an
// abbreviation.
std::string UnknownLongOption(std::string_view typed) {
  const std::vector<std::string_view> found = Matches(typed);
  if (found.size() < 2) return "unrecognized option " + Quoted(typed);
  std::string text = "option " + Quoted(typed.substr(0, typed.find('='))) +
                     " is ambiguous; possibilities:";
  for (std::string_view name : found) text += " '--" + std::string(name) + "'";
  return text;
}

// optopt is 0 for an unknown long option, the code of a known one given
// an argument it takes none of, or the unknown short letter.
std::string OptionError(int code, std::string_view typed) {
  if (code == 0) return UnknownLongOption(typed);
  // The letters h and V are known, so they come here only from --help=x or --version=x. Another
  // letter, such as x in -x, is below kList and gets the last message.
  if (code >= kList || code == kHelp || code == kVersion) {
    return "option '--" + std::string(NameOf(code)) + "' doesn't allow an argument";
  }
  return "invalid option -- " + Quoted(std::string(1, static_cast<char>(code)));
}

// The options that take an argument are all long-only, so naming the long form is right whenever
// getopt_long returns ':'.
std::string MissingArgument(int code) {
  return "option '--" + std::string(NameOf(code)) + "' requires an argument";
}

// The separators a spreadsheet saves with; a tab also by its name, as
// one is hard to type.
constexpr std::string_view kSeparators = ",;|\t";
constexpr std::string_view kTabName = "tab";

// Takes the word tab, or exactly one character out of kSeparators, a real tab included. Empty text
// and longer text such as ",;" give nothing.
std::optional<char> SeparatorNamed(std::string_view text) {
  if (text == kTabName) return '\t';
  if (text.size() == 1 && kSeparators.find(text[0]) != std::string_view::npos) return text[0];
  return std::nullopt;
}

// Reads decimal digits only, both bounds included. from_chars takes no blanks and no plus sign,
// and no minus for an unsigned type; a value past 64 bits comes back as an error rather than
// wrapped.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t lowest,
                                         std::uint64_t highest) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The stop test refuses trailing text: "12x" parses as 12 but stops at the x, short of the end.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

struct Range {
  std::uint32_t lowest;
  std::uint32_t highest;
};

// A printer line holds no more than a label line does.
constexpr std::uint32_t kWidestRow = 255;

// Each number is held to its own range here; whether they fit a printer line together is for
// StockTooWide. A margin of at most 254 leaves one column for a label. The help text repeats some
// of these limits and has to change with them.
constexpr struct {
  Range pitch{3, 66};  // a label of one text line at least; an 11-inch form at most
  Range across{1, 4};
  Range width{1, kWidestRow};
  Range margin{0, kWidestRow - 1};
} kStockLimits;

// Why the stock's labels do not fit on a printer line, or empty.
std::string StockTooWide(const StockRequest& stock) {
  // Counts the margin and the full width of every label across. A margin of 10 with 3 labels of 81
  // makes 253 columns and fits; with labels of 82 it makes 256 and is refused.
  const std::uint64_t columns = std::uint64_t{stock.margin} + std::uint64_t{stock.across} * stock.Width();
  if (columns <= kWidestRow) return {};
  return "--margin " + std::to_string(stock.margin) + " and --across " + std::to_string(stock.across) +
         " of --width " + std::to_string(stock.Width()) + " make " + std::to_string(columns) +
         " columns; a printer line holds at most " + std::to_string(kWidestRow);
}

// What the options ask to run, besides help and version.
enum class Run { Dialogue, List, Alignment, Printers };

// Good for one parse, as the request, the flags and the error gather in its fields. getopt_long
// keeps its own place in global variables (optind, optarg, optopt), so two parses must not run at
// the same time.
class Parser {
 public:
  Parser(int argc, char* argv[]) : argc_(argc), argv_(argv) {}

  CommandLine Parse() {
    opterr = 0;  // the messages are ours, with our program name
    optind = 0;  // a fresh scan, also on a second call
    int code = 0;
    // The action is tested before the next call, so an error set by Take ends the scan and no
    // later option can replace its message.
    while (result_.action != Action::UsageError &&
           (code = getopt_long(argc_, argv_, kShortOptions, kLongOptions.data(), nullptr)) != -1) {
      // Help and version return at once, with no check of combinations: --csv --help shows the
      // help although --csv alone would be an error.
      if (code == kHelp || code == kVersion) {
        result_.action = code == kHelp ? Action::Help : Action::Version;
        return result_;
      }
      Take(code);
    }
    if (result_.action == Action::UsageError) return result_;
    // getopt_long moves arguments that are not options to the end, so the first one left over is
    // at optind. It is reported only after the whole scan; a bad option typed behind it is
    // therefore named first.
    if (optind < argc_) return Error(UnexpectedArgument(argv_[optind]));
    CheckCombination();
    return result_;
  }

 private:
  // Stores one option. Checks that need only the option itself happen here; those that depend on
  // other options wait for CheckCombination. When an option is repeated the last value counts,
  // except --line, which adds a line each time.
  void Take(int code) {
    ListRequest& list = result_.list;
    switch (code) {
      case kList:
        Ask(Run::List, code);
        list.file = optarg;
        break;
      case kCsv: list.format = ListFormat::Csv; csv_given_ = true; Note(code); break;
      case kHeader: list.skip_header = true; Note(code); break;
      // emplace makes the optional hold a value before the number is read, which keeps --blanks 0
      // apart from no --blanks at all. If the number is refused a 0 stays behind, but the result
      // is then a usage error.
      case kBlanks: Count(code, 0, list.blanks.emplace()); break;
      case kCopies: Count(code, 1, list.copies); break;
      case kSkip: Count(code, 0, list.skip); break;
      case kPreview: list.destination = ListDestination::Preview; Note(code); break;
      case kCodePage: TakeCodePage(code, list.code_page); break;
      case kPitch: Within(code, kStockLimits.pitch, list.stock.pitch); break;
      case kAcross: Within(code, kStockLimits.across, list.stock.across); break;
      case kWidth: Within(code, kStockLimits.width, list.stock.width.emplace()); break;
      case kMargin: Within(code, kStockLimits.margin, list.stock.margin); break;
      case kAlign: Ask(Run::Alignment, code); break;
      case kPrinters: Ask(Run::Printers, code); break;
      case kVcard: list.format = ListFormat::Vcard; vcard_given_ = true; Note(code); break;
      case kLine: TakeTemplate(optarg); Note(code); break;
      case kKeepEmptyLines: list.keep_empty_lines = true; Note(code); break;
      case kSeparator: TakeSeparator(optarg); Note(code); break;
      case kEncoding: TakeEncoding(optarg); Note(code); break;
      case kReplace: list.replace = true; Note(code); break;
      case kStream: list.stream = true; Note(code); break;
      // optopt holds the code of the option whose argument is missing; optarg has nothing to read
      // in this case.
      case ':': Error(MissingArgument(optopt)); break;
      // getopt_long has already stepped past the argument it refuses, so the text as typed is one
      // before optind.
      default: Error(OptionError(optopt, argv_[optind - 1])); break;
    }
  }

  // The type of the target sets the upper bound, so a number too large for the field is refused
  // and the cast below cannot cut it short. The target keeps its value on an error.
  template <typename Number>
  void Count(int code, std::uint64_t lowest, Number& target) {
    Note(code);
    const std::optional<std::uint64_t> value =
        WholeNumber(optarg, lowest, std::numeric_limits<Number>::max());
    if (!value) {
      Error("invalid number for --" + std::string(NameOf(code)) + ": " + Quoted(optarg));
      return;
    }
    target = static_cast<Number>(*value);
  }

  // A number of the stock, with its range in the message.
  void Within(int code, Range range, std::uint32_t& target) {
    Note(code);
    const std::optional<std::uint64_t> value = WholeNumber(optarg, range.lowest, range.highest);
    if (!value) {
      Error("invalid number for --" + std::string(NameOf(code)) + ": " + Quoted(optarg) + " (" +
            std::to_string(range.lowest) + " to " + std::to_string(range.highest) + ")");
      return;
    }
    // Both bounds are 32-bit numbers, so the accepted value fits.
    target = static_cast<std::uint32_t>(*value);
  }

  void TakeCodePage(int code, text::CodePage& target) {
    Note(code);
    const std::optional<text::CodePage> page = text::CodePageOfNumber(optarg);
    if (!page) {
      // The known pages are collected from the table itself, so the message follows when a page is
      // added.
      std::string known;
      for (const text::CodePage each : text::kCodePages) known += " " + text::CodePageNumber(each);
      Error("unknown code page for --" + std::string(NameOf(code)) + ": " + Quoted(optarg) +
            " (known:" + known + ")");
      return;
    }
    target = *page;
  }

  // The stock and the preview serve the test labels as well as a list.
  static bool ForTestLabelsToo(int code) {
    return code == kPitch || code == kAcross || code == kWidth || code == kMargin || code == kPreview;
  }

  void TakeTemplate(const char* text) {
    // Parsed here only to find mistakes before anything runs. The request keeps the text as typed,
    // which is also what ListCommand writes out again.
    const TemplateParsing parsing = ParseLineTemplate(text);
    if (!parsing.error.empty()) {
      Error("--line " + parsing.error);
      return;
    }
    result_.list.lines.emplace_back(text);
  }

  void TakeSeparator(const char* text) {
    // Left empty when the text names no separator, which is what the next test looks at.
    result_.list.separator = SeparatorNamed(text);
    if (!result_.list.separator) {
      Error("invalid separator for --separator: " + Quoted(text) + " (one of , ; | or tab)");
    }
  }

  void TakeEncoding(const char* name) {
    result_.list.encoding = name;
    // The lookup only proves that the name is known; the request carries the name, not the
    // encoding found.
    if (!text::OneByteEncoding::Named(name)) {
      Error("unknown encoding for --encoding: " + Quoted(name) +
            " (a one-byte encoding such as WINDOWS-1252 or ISO-8859-15; UTF-8, and UTF-16 with "
            "its byte order mark, need none)");
    }
  }

  // A file named where an option was meant is most often the list.
  static std::string UnexpectedArgument(std::string_view argument) {
    const std::string said = "unexpected argument " + Quoted(argument);
    // A lone - and whatever follows -- also arrive here as plain arguments. For those that start
    // with a dash the hint about a list file is left out.
    if (argument.starts_with('-')) return said;
    return said + " (to print the list in it: labels --" + std::string(NameOf(kList)) + " " +
           text::ShellWord(argument) + ")";
  }

  // A list option without a list would be silently ignored.
  void Note(int code) {
    // Keeps only the first option of each kind, as one is enough for the message. No option has
    // the code 0, so 0 can stand for none given.
    int& first = ForTestLabelsToo(code) ? stock_only_ : list_only_;
    if (first == 0) first = code;
  }

  std::string Needs(int code, std::string_view what) {
    return "--" + std::string(NameOf(code)) + " needs " + std::string(what);
  }

  // One of --list, --align and --printers at most.
  void Ask(Run run, int code) {
    // The same run may be asked for twice, and --list a --list b prints b. A different one is
    // refused, naming both options: --align after --list gives "--align cannot go with --list".
    if (run_ != Run::Dialogue && run_ != run) {
      Error("--" + std::string(NameOf(code)) + " cannot go with --" + std::string(NameOf(run_code_)));
      return;
    }
    run_ = run;
    run_code_ = code;
  }

  void CheckCombination() {
    switch (run_) {
      case Run::Dialogue: CheckDialogue(); return;
      case Run::List: CheckList(); return;
      case Run::Alignment: CheckAlignment(); return;
      case Run::Printers: CheckPrinters(); return;
    }
  }

  void CheckDialogue() {
    // The options that only a list takes are looked at first, because --align would not help them.
    // With --pitch 8 --copies 2 the message names --copies. With neither kind given, the action
    // stays at Dialogue.
    if (list_only_ != 0) {
      Error(Needs(list_only_, "--list FILE"));
    } else if (stock_only_ != 0) {
      Error(Needs(stock_only_, "--list FILE or --align"));
    }
  }

  void CheckList() {
    const ListRequest& list = result_.list;
    // Both options write the same format field and the last one wins there, so only the two flags
    // can show that both were given.
    if (csv_given_ && vcard_given_) {
      Error("--csv and --vcard name two kinds of list; give one");
      return;
    }
    if (list.skip_header && list.format != ListFormat::Csv) {
      Error("--header needs --csv");
      return;
    }
    if (list.separator && list.format != ListFormat::Csv) {
      Error("--separator needs --csv");
      return;
    }
    if (list.stream && list.destination == ListDestination::Preview) {
      Error("--stream prints each label as it comes and --preview shows the whole list; give one");
      return;
    }
    if (list.stream && list.stock.across != 1) {
      Error("--stream prints each label as it comes, a row of its own; --across needs whole rows");
      return;
    }
    // Needs something that can leave a line out: a template, or the lines made from a vCard.
    if (list.keep_empty_lines && list.lines.empty() && list.format != ListFormat::Vcard) {
      Error("--keep-empty-lines needs --line or --vcard");
      return;
    }
    if (const std::string wide = StockTooWide(list.stock); !wide.empty()) {
      Error(wide);
      return;
    }
    // Set last, once every check has passed, so a list run is never handed out with a request that
    // was refused.
    result_.action = Action::List;
  }

  void CheckAlignment() {
    // The test labels take the stock options and --preview, which Note keeps apart from those in
    // list_only_.
    if (list_only_ != 0) {
      Error(Needs(list_only_, "--list FILE"));
    } else if (const std::string wide = StockTooWide(result_.list.stock); !wide.empty()) {
      Error(wide);
    } else {
      // The test labels travel as a List action with this flag set. Whoever handles the action has
      // to look at the flag first, as the request then names no file.
      result_.list.alignment = true;
      result_.action = Action::List;
    }
  }

  void CheckPrinters() {
    // --preview and the stock options are refused as well, which is why both fields are tested.
    if (list_only_ != 0 || stock_only_ != 0) {
      Error("--printers takes no other option");
    } else {
      result_.action = Action::Printers;
    }
  }

  // Returns the result so that Parse can end with it in one statement. The other callers drop the
  // copy and rely on the action, which stops the scan or is returned at the end of Parse.
  CommandLine Error(std::string text) {
    result_.action = Action::UsageError;
    result_.error = std::move(text);
    return result_;
  }

  int argc_;
  char** argv_;
  // Its action stays Dialogue during the scan unless an error, help or version turns up; the
  // checks at the end settle the rest.
  CommandLine result_;
  // Dialogue also means that no run has been asked for yet, which is how Ask knows the first
  // request.
  Run run_ = Run::Dialogue;
  int run_code_ = 0;    // the option that asked for run_
  int list_only_ = 0;   // the first option given that needs --list
  int stock_only_ = 0;  // the first that needs --list or --align
  bool csv_given_ = false;
  bool vcard_given_ = false;
};

}  // namespace

// A new Parser for each call, so nothing of an earlier command line is carried over.
CommandLine ParseCommandLine(int argc, char* argv[]) { return Parser(argc, argv).Parse(); }

// A raw string: the backslash and the double quote in it print as they stand. The text must not
// contain a closing parenthesis directly followed by a double quote, which would end it. Options,
// defaults and ranges are typed by hand here, so a change to kLongOptions or kStockLimits has to
// be made here too.
std::string HelpText() {
  return R"(Usage: labels [OPTION]...
  or:  labels --list FILE [--csv [--header] [--separator C] | --vcard]
                          [--line TEMPLATE]... [--keep-empty-lines]
                          [--encoding NAME] [--replace] [--stream]
                          [--blanks N] [--copies N] [--skip K] [--preview]
                          [--codepage N] [STOCK]
  or:  labels --align [STOCK] [--preview]
  or:  labels --printers
Print four-line labels on continuous tractor-feed label stock.

With no option, a dialogue at the terminal asks how many blank labels to
feed, then for the lines of each label and whether to print it.

      --list FILE   print one label per entry of FILE (- for standard input),
                    with no dialogue
      --csv         FILE is CSV: one record per label, 1 to 4 fields
      --header      with --csv: the first record names the columns
      --separator C with --csv: the field separator (, ; | or tab); by
                    default the most frequent of , ; and tab in the first
                    record
      --vcard       FILE holds vCards (2.1, 3.0, 4.0): a label per card
                    with an address
      --line TEMPLATE  a line of each label, once per line, top to bottom:
                    {Name} a column by its header name, {3} the third,
                    {{ and }} braces; a line whose fields are empty is
                    left out
      --keep-empty-lines  keep the lines whose fields are empty
      --encoding NAME  FILE is in a one-byte encoding (WINDOWS-1252, ...);
                    UTF-8 and UTF-16 with a byte order mark are found alone
      --replace     print a character the printer lacks as its nearest form
                    (Ł as L, “ as ", € as EUR, ? where there is none)
      --stream      print each label as soon as it is read (from a pipe)
      --blanks N    feed N blank labels first (default 0)
      --copies N    print each label N times in a row (default 1)
      --skip K      start at label K+1, to go on after a printer fault
      --preview     show the labels on standard output; print nothing
      --codepage N  the printer's character table: 437 (default), 850,
                    858 (850 with the euro sign), 852 or 866
      --align       print one row of test labels that shows each label's
                    edges, to set the stock in the tractor
      --printers    list the printers LABELS_PRINTER can name here, and the
                    one a run would use
  -h, --help        show this help and exit
  -V, --version     show the version and exit

STOCK, for a list or the test labels:
      --pitch LINES     printer lines from one label's top to the next
                        (default 6; a label holds LINES-2 lines of text)
      --across N        labels side by side, 1 to 4 (default 1)
      --width COLUMNS   one label's width with its gap (default 80 / N)
      --margin COLUMNS  blank columns before the first label (default 0)

The printer is LABELS_PRINTER: a path (default /dev/lp0),
serial:/dev/ttyS0?baud=9600+bits=8+parity=none+flow=soft,
socket://HOST[:PORT] or cups:QUEUE.

Printing a list:
  labels --list addresses.txt
      text: UTF-8, labels of 1 to 4 lines, an empty line between labels
  labels --list addresses.csv --csv --header
      CSV: one record per label, its first record naming the columns
  labels --list addresses.txt --across 3 --codepage 850 --preview
      three labels across, for a printer set to code page 850
  labels --list export.csv --csv --header --line '{First} {Last}' \
         --line '{Company}' --line '{Street}' --line '{Zip} {City}'
      a spreadsheet's columns put on the label's lines
  labels --list contacts.vcf --vcard --replace
      the name and address of each contact
  LABELS_PRINTER=cups:Labels labels --list addresses.csv --csv
      through a CUPS queue, the whole list as one job
The whole file is checked before anything is printed, and every problem
in it is named; a line wider than the label is refused. After a fault
the run says which --skip goes on from the first label (the first row)
that was cut short.

Exit status: 0 when done, 1 when --printers found none, 2 for a wrong
option or setting, 65 for a list that is refused, 66 for a list that
cannot be read, 74 for a preview that cannot be written, the error number
after a printer fault (24, 25, 27, 57, 68), 128+N after signal N.
See labels(1) for more.
)";
}

namespace {

// Those that differ from the default stock.
template <typename Count>
void StockOptions(const StockRequest& stock, const Count& count) {
  // Hands the code and value of each such option to count, which writes it. The width is optional
  // and is written whenever it was given, whatever its value.
  if (stock.pitch != StockRequest::kDefaultPitch) count(kPitch, stock.pitch);
  if (stock.across != 1) count(kAcross, stock.across);
  if (stock.width) count(kWidth, *stock.width);
  if (stock.margin != 0) count(kMargin, stock.margin);
}

}  // namespace

// The inverse of ParseCommandLine for a list or test-label run: an option is left out when the
// request holds its default, so copies 2 with skip 0 adds --copies alone. A new field in the
// request needs its line here, or the command would ask for a different run. Names come from the
// option table and values pass through ShellWord.
std::string ListCommand(const ListRequest& request, std::optional<std::string_view> printer) {
  std::string command;
  if (printer) command.append(kPrinterVariable).append("=").append(text::ShellWord(*printer)).append(" ");
  command.append("labels");
  const auto flag = [&](int code) { command.append(" --").append(NameOf(code)); };
  const auto with = [&](int code, std::string_view value) {
    flag(code);
    command.append(" ").append(text::ShellWord(value));
  };
  const auto count = [&](int code, std::uint64_t value) { with(code, std::to_string(value)); };
  // Returns early with the stock and the preview only, since CheckAlignment refuses every other
  // option beside --align.
  if (request.alignment) {
    flag(kAlign);
    StockOptions(request.stock, count);
    if (request.destination == ListDestination::Preview) flag(kPreview);
    return command;
  }
  with(kList, request.file);
  if (request.format == ListFormat::Csv) flag(kCsv);
  if (request.format == ListFormat::Vcard) flag(kVcard);
  if (request.skip_header) flag(kHeader);
  if (request.separator) {
    // The view below points at this character, so it has to live until with has added the text to
    // the command.
    const char separator = *request.separator;
    with(kSeparator, separator == '\t' ? kTabName : std::string_view(&separator, 1));
  }
  if (!request.encoding.empty()) with(kEncoding, request.encoding);
  // Written in the order held, because the order of the --line options is the order of the lines
  // on the label.
  for (const std::string& line : request.lines) with(kLine, line);
  if (request.keep_empty_lines) flag(kKeepEmptyLines);
  if (request.replace) flag(kReplace);
  if (request.stream) flag(kStream);
  if (request.copies != 1) count(kCopies, request.copies);
  // Tests whether a number was given, not whether it is above zero, so an explicit --blanks 0 is
  // written out again.
  if (request.blanks) count(kBlanks, *request.blanks);
  if (request.skip > 0) count(kSkip, request.skip);
  if (request.code_page != text::CodePage::Cp437) with(kCodePage, text::CodePageNumber(request.code_page));
  StockOptions(request.stock, count);
  if (request.destination == ListDestination::Preview) flag(kPreview);
  return command;
}

// The literals are joined at compile time, so LABELS_VERSION has to be defined as a quoted string.
std::string VersionText() { return "labels " LABELS_VERSION "\n"; }

std::string UsageErrorText(std::string_view error) {
  return "labels: " + std::string(error) + "\nTry 'labels --help' for more information.\n";
}

Answer AnswerFor(const CommandLine& line) {
  switch (line.action) {
    case Action::Help: return {HelpText(), true, 0};
    case Action::Version: return {VersionText(), true, 0};
    // Meant for UsageError, but the other actions land here too and would yield a message without
    // a reason. Call this only for help, version or a usage error.
    default: return {UsageErrorText(line.error), false, kUsageStatus};
  }
}

}  // namespace labels::options
