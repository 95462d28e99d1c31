#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/label_list.h"
#include "options/list_request.h"
#include "devices/printer_device.h"

namespace labels::listing {

// A stream of text the run writes to: standard error for the progress
// and the closing line, standard output for a preview.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// The labels of a list that was read and checked whole, handed out one at
// a time, in order, as often as asked: a list of any size is printed
// without being held as labels.
class LabelSource {
 public:
  virtual ~LabelSource() = default;
  virtual std::uint64_t size() const = 0;
  virtual void ForEach(const std::function<void(const ListLabel& label)>& take) const = 0;
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A progress line kept up to date in place suits a terminal only.
enum class ProgressStyle { Live, AtEndOnly };

struct ListRunParts {
  const options::ListRequest& request;
  std::string_view printer_name;  // as the user named it, for the messages
  devices::PrinterDevice& printer;
  TextSink& messages;
  ProgressStyle progress = ProgressStyle::AtEndOnly;
  Clock clock = std::chrono::steady_clock::now;
};

// Prints the labels, each as the dialogue prints one, the blank labels
// first, then each label request.copies times, from label request.skip+1.
// Returns the exit status: 0, the error number of a printer fault, or
// 128+n after signal n; a fault or a signal leaves a line on messages
// telling how to go on.
int PrintList(const ListRunParts& parts, const LabelSource& labels);

// The same labels as a person sees them on the stock, as UTF-8 text; the
// printer is not touched.
void PreviewList(const options::ListRequest& request, const LabelSource& labels, TextSink& out);

}  // namespace labels::listing
