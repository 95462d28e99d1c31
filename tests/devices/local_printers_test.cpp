/*
 * Runs the search for local printers against a made-up /dev and /sys in a temporary directory, so
 * the result does not hang on the machine's own hardware. SetUp makes an empty tree for each test,
 * the helpers add nodes, links and attribute files, and the two roots in tree_ go to
 * FindLocalPrinters. The answer is compared as a whole list, so order, kind, path and description
 * are checked together.
 */
#include "devices/local_printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace labels::devices {
namespace {

namespace fs = std::filesystem;

// A /dev and a /sys of our own: plain files stand for the device nodes,
// and the links and attributes are laid out as the kernel lays them out.
class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so it needs a string it may change.
    std::string name = (fs::temp_directory_path() / "labels-tree-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
    tree_ = {(root_ / "dev").string(), (root_ / "sys").string()};
    fs::create_directories(root_ / "dev" / "usb");
    fs::create_directories(root_ / "sys" / "class" / "tty");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Node(const fs::path& path) { Write(root_ / "dev" / path, ""); }

  static void Write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // /sys/class/tty/NAME, its device link to where the kernel keeps it.
  void Tty(const std::string& name, const fs::path& device, std::string_view type = "") {
    const fs::path tty = root_ / "sys" / "devices" / "virtual-ish" / name;
    fs::create_directories(tty);
    fs::create_directories(root_ / "sys" / device);
    // Two links in a row: class/tty/NAME leads to the tty's directory, and device there leads on
    // to the hardware, above which product and manufacturer may lie.
    fs::create_directory_symlink(root_ / "sys" / device, tty / "device");
    if (!type.empty()) Write(tty / "type", type);
    fs::create_directory_symlink(tty, root_ / "sys" / "class" / "tty" / name);
    Node(name);
  }

  fs::path root_;
  DeviceTree tree_;
};

TEST_F(FakeTree, FindsEachKindInNumberOrder) {
  // Made out of order on purpose: sorted as text, lp10 would come before lp2.
  Node("usb/lp10");
  Node("usb/lp2");
  Node("lp0");
  Node("lpx");  // not a printer's name
  Tty("ttyS0", "devices/pnp0/00:04/tty/ttyS0", "4\n");
  Tty("ttyS1", "devices/platform/serial8250/tty/ttyS1", "0\n");  // no UART behind it
  const fs::path usb_device = "devices/pci0000:00/usb1/1-2";
  Write(root_ / "sys" / usb_device / "product", "FT232R USB UART\n");
  Write(root_ / "sys" / usb_device / "manufacturer", "FTDI\n");
  Tty("ttyUSB0", usb_device / "1-2:1.0" / "ttyUSB0");
  // No product file lies above this one, so its description stays the bare "USB adapter".
  Tty("ttyACM0", "devices/pci0000:00/usb1/1-3/1-3:1.0/tty-no-product");
  fs::create_directories(root_ / "sys" / "class" / "tty" / "tty1");  // a console: no device
  Node("tty1");

  const std::vector<FoundPrinter> found = FindLocalPrinters(tree_);
  const std::string dev = tree_.dev;
  const std::vector<FoundPrinter> expected{
      {FoundPrinter::Kind::Usb, dev + "/usb/lp2", ""},
      {FoundPrinter::Kind::Usb, dev + "/usb/lp10", ""},
      {FoundPrinter::Kind::Parallel, dev + "/lp0", ""},
      {FoundPrinter::Kind::Serial, "serial:" + dev + "/ttyACM0", "USB adapter"},
      {FoundPrinter::Kind::Serial, "serial:" + dev + "/ttyS0", "UART"},
      {FoundPrinter::Kind::Serial, "serial:" + dev + "/ttyUSB0", "USB adapter, FTDI FT232R USB UART"},
  };
  EXPECT_EQ(found, expected);
}

TEST_F(FakeTree, NothingWhereNothingIs) {
  // First the folders exist but are empty, then the roots themselves are missing; both give an
  // empty list.
  EXPECT_TRUE(FindLocalPrinters(tree_).empty());
  EXPECT_TRUE(FindLocalPrinters({(root_ / "none").string(), (root_ / "none").string()}).empty());
}

}  // namespace
}  // namespace labels::devices
