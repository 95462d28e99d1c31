#pragma once

#include <cstdint>
#include <string_view>

namespace labels::runtime {

// A print channel: the five operations the line-output core works with.
class PrintChannel {
 public:
  static constexpr int kNoLimit = 255;
  virtual ~PrintChannel() = default;
  virtual int Column() const = 0;
  virtual int Width() const = 0;
  virtual void PutByte(std::uint8_t byte) = 0;
  virtual void PutText(std::string_view text) = 0;
  virtual void EndLine() = 0;
  // The print statement is over: a channel that gathers its bytes may
  // send them now.
  virtual void EndStatement() {}
};

// PrintLine, the line-output core: fit check, text, line end, all on the
// channel given; one print statement.
void PrintLine(PrintChannel& channel, std::string_view text);

}  // namespace labels::runtime
