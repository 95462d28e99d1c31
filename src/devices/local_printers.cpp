#include "devices/local_printers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "devices/serial_line.h"
#include "system/linux_io.h"

namespace labels::devices {

namespace {

namespace fs = std::filesystem;

// From the kernel's USB printer class driver; no public header has it.
constexpr unsigned long DeviceIdRequest(unsigned length) {
  constexpr unsigned kGetDeviceId = 1;
  return _IOC(_IOC_READ, 'P', kGetDeviceId, length);
}
constexpr std::size_t kDeviceIdBytes = 1024;

// A parent of a USB serial adapter's tty that names the product.
constexpr int kLevelsToTheUsbDevice = 4;

// Names in the order a person counts them: ttyS2 before ttyS10.
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    const std::size_t a_digits = a.find_last_not_of("0123456789") + 1;
    const std::size_t b_digits = b.find_last_not_of("0123456789") + 1;
    const std::string_view a_stem(a.data(), a_digits);
    const std::string_view b_stem(b.data(), b_digits);
    if (a_stem != b_stem) return a_stem < b_stem;
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

// "lp" and a number.
bool IsNumbered(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && name.size() > prefix.size() &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The device nodes of dir named prefix and a number, in the order of the
// numbers.
std::vector<std::string> NumberedNodes(const fs::path& dir, std::string_view prefix) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (IsNumbered(entry.path().filename().string(), prefix) && !entry.is_directory(error)) {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end(), NameOrder());
  return paths;
}

// A node opened to ask the printer, or why it could not be.
struct Opened {
  system::FileDescriptor fd;
  std::string note;  // "in use", "no permission"
};

// Without waiting, and writing nothing. Nothing when no port or printer is
// behind the node.
std::optional<Opened> OpenToAsk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return Opened{system::FileDescriptor(fd), ""};
  switch (errno) {
    case ENXIO:
    case ENODEV:
    case ENOENT: return std::nullopt;
    case EBUSY: return Opened{system::FileDescriptor(), "in use"};
    case EACCES:
    case EPERM: return Opened{system::FileDescriptor(), "no permission"};
    default: return Opened{system::FileDescriptor(), std::strerror(errno)};
  }
}

std::string IdentityText(const DeviceIdentity& identity) {
  if (identity.maker.empty()) return identity.model;
  if (identity.model.empty() || identity.model.starts_with(identity.maker)) {
    return identity.model.empty() ? identity.maker : identity.model;
  }
  return identity.maker + " " + identity.model;
}

std::string UsbPrinterDetail(const Opened& printer) {
  if (!printer.fd.valid()) return printer.note;
  std::array<char, kDeviceIdBytes> answer{};
  if (::ioctl(printer.fd.get(), DeviceIdRequest(answer.size()), answer.data()) < 0) return {};
  return IdentityText(ParseDeviceId(DeviceIdOfAnswer({answer.data(), answer.size()})));
}

void AddUsbPrinters(const DeviceTree& tree, std::vector<FoundPrinter>& found) {
  for (const std::string& path : NumberedNodes(fs::path(tree.dev) / "usb", "lp")) {
    const std::optional<Opened> printer = OpenToAsk(path);
    if (printer) found.push_back({FoundPrinter::Kind::Usb, path, UsbPrinterDetail(*printer)});
  }
}

void AddParallelPorts(const DeviceTree& tree, std::vector<FoundPrinter>& found) {
  for (const std::string& path : NumberedNodes(tree.dev, "lp")) {
    const std::optional<Opened> port = OpenToAsk(path);
    if (port) found.push_back({FoundPrinter::Kind::Parallel, path, port->note});
  }
}

// "USB adapter, FTDI FT232R USB UART" from the USB device above the tty.
std::string UsbAdapterDetail(const fs::path& device) {
  fs::path at = device;
  for (int level = 0; level < kLevelsToTheUsbDevice && at.has_relative_path(); ++level) {
    const std::string product = FirstLine(at / "product");
    if (!product.empty()) {
      const std::string maker = FirstLine(at / "manufacturer");
      return "USB adapter, " + (maker.empty() ? product : maker + " " + product);
    }
    at = at.parent_path();
  }
  return "USB adapter";
}

// A serial core port without a UART (the placeholders ttyS1-ttyS31 that
// every PC kernel makes) has type 0.
std::optional<std::string> SerialDetail(const fs::path& tty) {
  std::error_code error;
  const fs::path device = fs::canonical(tty / "device", error);
  if (error) return std::nullopt;
  if (device.string().find("/usb") != std::string::npos) return UsbAdapterDetail(device);
  const std::string type = FirstLine(tty / "type");
  if (type.empty() || type == "0") return std::nullopt;
  return "UART";
}

void AddSerialLines(const DeviceTree& tree, std::vector<FoundPrinter>& found) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(tree.sys) / "class" / "tty", error)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end(), NameOrder());
  for (const std::string& name : names) {
    const fs::path node = fs::path(tree.dev) / name;
    if (!fs::exists(node, error)) continue;
    if (const std::optional<std::string> detail = SerialDetail(fs::path(tree.sys) / "class" / "tty" / name)) {
      found.push_back({FoundPrinter::Kind::Serial, std::string(kSerialScheme) + node.string(), *detail});
    }
  }
}

}  // namespace

std::vector<FoundPrinter> FindLocalPrinters(const DeviceTree& tree) {
  std::vector<FoundPrinter> found;
  AddUsbPrinters(tree, found);
  AddParallelPorts(tree, found);
  AddSerialLines(tree, found);
  return found;
}

}  // namespace labels::devices
