#include "printer/label_layout.h"

#include <array>
#include <string>

namespace labels::printer {

void PrintBlankLabel(runtime::PrintChannel& channel, const LabelLayout& layout) {
  constexpr std::array<std::string_view, 0> kNoText{};
  PrintLabel(channel, layout, kNoText);
}

}  // namespace labels::printer
