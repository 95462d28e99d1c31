#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/printer_device.h"
#include "options/list_request.h"
#include "system/linux_file.h"

namespace labels::listing {

// sysexits.h: the list is wrong, or cannot be read; the preview cannot be
// written.
inline constexpr int kListRefused = 65;
inline constexpr int kListUnreadable = 66;
inline constexpr int kOutputFailed = 74;

// Writes all of a text; 0, or the system's error number.
using TextWriter = std::function<int(std::string_view text)>;

// What a list run is made of, built whole by the composition root, as the
// dialogue's frame::Machine is.
struct ListMachine {
  const options::ListRequest& request;
  std::string printer_name;  // as the user named it, for the messages
  // The file named, or standard input for "-", to be read in blocks.
  std::function<system::OpenedBlockFile(const std::string& file)> open_list;
  // The same, each piece as it comes, for --stream; the error, or empty.
  std::function<std::string(const std::string& file,
                            const std::function<void(std::string_view piece)>& take)>
      read_list_in_pieces;
  // The printer, made when the list is known to print.
  std::function<std::unique_ptr<devices::PrinterDevice>()> open_printer;
  TextWriter standard_output;
  TextWriter standard_error;
  bool standard_error_is_terminal = false;
};

// The list run from reading to its end: the exit status and every line
// it leaves on standard error are decided here.
int RunListMachine(const ListMachine& machine);

}  // namespace labels::listing
