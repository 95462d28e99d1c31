#pragma once

namespace labels::console {

// Run-wide flags of the console. The redirection flags are recorded once at
// start-up; PrinterEcho and the echo request change only by keys.
struct ConsoleFlags {
  bool input_redirected = false;
  bool output_redirected = false;
  bool printer_echo = false;
  bool echo_request = false;
};

}  // namespace labels::console
