#pragma once

#include <string>
#include <string_view>

namespace labels::text {

// Text from outside the program (a file or printer name, a host, an option
// value, a server's message) as a diagnostic or the screen shows it: as it
// is when every character in it only shows, else as $'...' with its
// controls as escapes, the way GNU tools quote such names, so that nothing
// in it reaches the terminal as a command. Controls: C0, DEL, C1, the
// bidirectional and line-separator controls, and bytes that are not UTF-8.
std::string Visible(std::string_view text);

// The same in single quotes, as a diagnostic quotes a value the user gave
// ("'abc'"); one with controls in it is $'...' alone.
std::string InQuotes(std::string_view text);

// One word for a POSIX shell, so that pasting it gives the same bytes back:
// as it is when nothing in it means anything to a shell, in '...' when
// something does, as $'...' when it holds a control.
std::string ShellWord(std::string_view word);

}  // namespace labels::text
