/*
 * Prints a text as one line, on a fresh line if it would not fit.
 */
#include "runtime/print_channel.h"

namespace labels::runtime {

void PrintLine(PrintChannel& channel, std::string_view text) {
  const long long length = static_cast<long long>(text.size());
  const int width = channel.Width();
  const int used = channel.Column() - 1;
  // At width 80 with 60 used, 20 bytes stay and 21 start a new line.
  if (width != PrintChannel::kNoLimit && used > 0 && length > width - used) {
    channel.EndLine();
  }
  channel.PutText(text);
  channel.EndLine();
  channel.EndStatement();
}

}  // namespace labels::runtime
