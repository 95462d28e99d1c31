#pragma once

// A CUPS scheduler of the test's own: its configuration, spool and socket
// in a temporary directory, and raw queues whose device is a capture
// backend that appends every job to a file. It needs the packages
// cups-daemon and cups-client, and root (cupsd runs the backend as root
// only when it is root itself).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace labels::fakes {

class PrivateCupsd {
 public:
  static constexpr const char* kDaemon = "/usr/sbin/cupsd";
  static constexpr const char* kExecHelper = "/usr/lib/cups/daemon/cups-exec";
  static constexpr const char* kAdmin = "/usr/sbin/lpadmin";

  // Why the scheduler cannot run here; nothing when it can.
  static std::optional<std::string> WhyNot() {
    if (geteuid() != 0) {
      return "needs root: cupsd runs a capture backend as root only when it is root";
    }
    for (const char* path : {kDaemon, kExecHelper}) {
      if (access(path, X_OK) != 0) return std::string(path) + " missing (package cups-daemon)";
    }
    if (access(kAdmin, X_OK) != 0) return std::string(kAdmin) + " missing (package cups-client)";
    return std::nullopt;
  }

  // queues: raw queues to create, each capturing to Capture(name).
  explicit PrivateCupsd(std::initializer_list<std::string> queues) {
    char name[] = "/tmp/labels-cupsd-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = name;
    ip_port_ = FreeLoopbackPort();
    WriteConfiguration();
    Start();
    for (const std::string& queue : queues) {
      Admin({"lpadmin", "-p", queue, "-E", "-v", "capture:" + Capture(queue)});
    }
  }

  ~PrivateCupsd() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  const std::string& root() const { return root_; }
  std::string Socket() const { return root_ + "/cups.sock"; }
  std::string Capture(const std::string& queue) const { return root_ + "/" + queue + ".prn"; }
  std::string QueueUri(const std::string& queue) const {
    return "ipp://127.0.0.1:" + std::to_string(ip_port_) + "/printers/" + queue;
  }
  pid_t pid() const { return pid_; }

  std::string Captured(const std::string& queue) const {
    std::ifstream in(Capture(queue), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // A raw queue whose backend fails every job with kBackendFailure; the
  // policy (printer-error-policy) decides what becomes of the job:
  // "abort-job", "retry-job", "stop-printer".
  void AddFailingQueue(const std::string& queue, const std::string& policy) const {
    Admin({"lpadmin", "-p", queue, "-E", "-v", "failing:/" + queue, "-o",
           "printer-error-policy=" + policy});
  }

  // The queue's backend now captures as the others do, and the printer
  // takes jobs again.
  void Repair(const std::string& queue) const {
    Admin({"lpadmin", "-p", queue, "-v", "capture:" + Capture(queue)});
    Admin({"cupsenable", queue});
  }

  // What the failing backend says, escape sequences and all, as a
  // printer's message might.
  static constexpr const char* kBackendFailure = "paper jam \033]2;owned\007\033[2J";

  // How many jobs the queue's backend has taken (each is noted before its
  // bytes are appended).
  std::size_t Jobs(const std::string& queue) const {
    std::ifstream in(Capture(queue) + ".jobs");
    std::size_t jobs = 0;
    for (std::string line; std::getline(in, line);) ++jobs;
    return jobs;
  }

  // Waits until the queue's capture holds the bytes; false if it does not
  // within the time. The backend runs a moment after the job arrived.
  bool WaitCaptured(const std::string& queue, const std::string& bytes,
                    int timeout_ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Captured(queue) != bytes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Runs one of the scheduler's client tools against it; its exit status.
  int Admin(const std::vector<std::string>& command) const {
    const pid_t child = fork();
    if (child == 0) {
      setenv("CUPS_SERVER", Socket().c_str(), 1);
      QuietStandardStreams();
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Stops the scheduler by its pid and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }

 private:
  static void QuietStandardStreams() {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }

  static int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
  }

  static void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
  }

  void WriteConfiguration() {
    namespace fs = std::filesystem;
    for (const char* folder : {"etc/ppd", "bin/backend", "bin/daemon", "bin/filter", "spool/tmp",
                               "cache", "state", "log"}) {
      fs::create_directories(root_ + "/" + folder);
    }
    fs::create_symlink(kExecHelper, root_ + "/bin/daemon/cups-exec");
    Write(root_ + "/etc/cupsd.conf",
          "Listen " + Socket() + "\n"
          "Listen 127.0.0.1:" + std::to_string(ip_port_) + "\n"
          "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    Write(root_ + "/etc/cups-files.conf",
          "ServerRoot " + root_ + "/etc\nServerBin " + root_ + "/bin\nDataDir /usr/share/cups\n"
          "RequestRoot " + root_ + "/spool\nTempDir " + root_ + "/spool/tmp\n"
          "CacheDir " + root_ + "/cache\nStateDir " + root_ + "/state\n"
          "ErrorLog " + root_ + "/log/error_log\nAccessLog " + root_ + "/log/access_log\n"
          "PageLog " + root_ + "/log/page_log\nPrintcap " + root_ + "/printcap\n"
          "Sandboxing Relaxed\nSystemGroup root\n");
    // Mode 0700: cupsd runs such a backend as root, who may write here.
    Write(root_ + "/bin/backend/capture",
          "#!/bin/sh\n"
          "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
          "path=${DEVICE_URI#capture:}\n"
          "echo \"$1\" >> \"$path.jobs\"\n"
          "if [ -n \"$6\" ]; then cat \"$6\" >> \"$path\"; else cat >> \"$path\"; fi\n",
          0700);
    Write(root_ + "/bin/backend/failing",
          "#!/bin/sh\n"
          "if [ $# -eq 0 ]; then echo 'direct failing \"Unknown\" \"Failing\"'; exit 0; fi\n"
          "printf 'ERROR: " + std::string(kBackendFailure) + "\\n' >&2\n"
          "exit 1\n",
          0700);
  }

  void Start() {
    pid_ = fork();
    if (pid_ == 0) {
      QuietStandardStreams();
      const std::string conf = root_ + "/etc/cupsd.conf";
      const std::string files = root_ + "/etc/cups-files.conf";
      execl(kDaemon, kDaemon, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork cupsd");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Answers()) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
        pid_ = -1;
        throw std::runtime_error("the private cupsd did not start; see " + root_ + "/log");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Its socket takes a connection.
  bool Answers() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Socket();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  std::string root_;
  int ip_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace labels::fakes
