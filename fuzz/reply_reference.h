#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/field_conversion.h"

namespace labels::fuzz {

// A second reading of a reply, written from the reply syntax alone.
struct ReferenceReply {
  enum class Outcome { Accepted, Rejected, Overflow, TypeMismatch };
  Outcome outcome = Outcome::Accepted;
  std::vector<std::variant<float, std::string>> values;
};

ReferenceReply ReadReferenceReply(std::string_view reply,
                                  std::span<const console::FieldKind> fields);

}  // namespace labels::fuzz
