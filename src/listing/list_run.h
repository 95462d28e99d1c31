#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// Labels held in memory, as a source.
class HeldLabels : public LabelSource {
 public:
  explicit HeldLabels(std::vector<ListLabel> labels) : labels_(std::move(labels)) {}
  std::uint64_t size() const override { return labels_.size(); }
  void ForEach(const std::function<void(const ListLabel& label)>& take) const override {
    for (const ListLabel& label : labels_) take(label);
  }

 private:
  std::vector<ListLabel> labels_;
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
  // What the reading adds to the closing line, asked at the end.
  std::function<std::string()> closing_notes = [] { return std::string(); };
};

// Prints the labels, each as the dialogue prints one, the blank labels
// first, then each label request.copies times, from label request.skip+1.
// Returns the exit status: 0, the error number of a printer fault, or
// 128+n after signal n; a fault or a signal leaves a line on messages
// telling how to go on.
int PrintList(const ListRunParts& parts, const LabelSource& labels);

// The labels as a list is read (--stream): feed hands each to take as
// soon as it is complete, and returns at the end of the list. Each is
// printed and flushed before the next is read; the blank labels go before
// the first, so that a list stopped before its first label prints
// nothing. Statuses and lines as PrintList's; feed's exceptions other
// than a printer fault or a signal pass through.
using LabelTake = std::function<void(const ListLabel& label)>;
using LabelFeed = std::function<void(const LabelTake& take)>;
int StreamList(const ListRunParts& parts, const LabelFeed& feed);

// The same labels as a person sees them on the stock, as UTF-8 text; the
// printer is not touched.
void PreviewList(const options::ListRequest& request, const LabelSource& labels, TextSink& out);

}  // namespace labels::listing
